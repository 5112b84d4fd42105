// The deck file's writers, one per record kind, each to the deck of a
// session's files (the card layouts are rules/cards.h).
#pragma once

#include "rules/cards.h"
#include "rules/program_variables.h"
#include "session/session_files.h"

namespace kestrel::session {

using namespace rules;

void write_section_card(SessionFiles& files, const ProgramVariables& v);
void write_replayed_aver_card(SessionFiles& files, const ProgramVariables& v);
void write_velocity_card(SessionFiles& files, const ProgramVariables& v);
void write_curv_parameter_card(SessionFiles& files, const ProgramVariables& v);
void write_line_header_card(SessionFiles& files, const ProgramVariables& v);
void write_first_line_data_card(SessionFiles& files, const ProgramVariables& v);
void write_second_line_data_card(SessionFiles& files, const ProgramVariables& v);
void write_model_record(SessionFiles& files, const ProgramVariables& v);
void write_closing_card(SessionFiles& files, const Text<80>& card);

}  // namespace kestrel::session
