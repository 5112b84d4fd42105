// The deck file's writers, one per record kind, each to unit 1 (the card
// layouts are rules/cards.h).
#pragma once

#include "rules/cards.h"
#include "rules/program_variables.h"

namespace kestrel::deck {

// The writers, one per record kind, each to the deck file.
void write_section_card(const ProgramVariables& v);
void write_replayed_aver_card(const ProgramVariables& v);
void write_velocity_card(const ProgramVariables& v);
void write_curv_parameter_card(const ProgramVariables& v);
void write_line_header_card(const ProgramVariables& v);
void write_first_line_data_card(const ProgramVariables& v);
void write_second_line_data_card(const ProgramVariables& v);
void write_model_record(const ProgramVariables& v);
void write_closing_card(const Text<80>& card);

}  // namespace kestrel::deck
