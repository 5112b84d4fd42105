#include "session/deck_records.h"

#include "rules/files.h"
#include "records/units.h"

namespace kestrel::deck {

using records::write_record;

namespace {
// Writes a card's variables by its layout to the deck file.
constexpr auto to_deck = [](const auto& layout, const auto&... variables) {
    write_record(deck_file, layout, variables...);
};
}  // namespace

void write_section_card(const ProgramVariables& v) {
    write_record(deck_file, cards::section, v.CARD);
}

void write_replayed_aver_card(const ProgramVariables& v) {
    write_record(deck_file, cards::replayed_aver, v.CARD);
}

void write_velocity_card(const ProgramVariables& v) {
    velocity_card(v, to_deck);
}

void write_curv_parameter_card(const ProgramVariables& v) {
    curv_parameter_card(v, to_deck);
}

void write_line_header_card(const ProgramVariables& v) {
    line_header_card(v, to_deck);
}

void write_first_line_data_card(const ProgramVariables& v) {
    first_line_data_card(v, to_deck);
}

void write_second_line_data_card(const ProgramVariables& v) {
    second_line_data_card(v, to_deck);
}

void write_model_record(const ProgramVariables& v) {
    write_record(deck_file, cards::model_record, v.C);
}

void write_closing_card(const Text<80>& card) {
    write_record(deck_file, cards::closing, card);
}

}  // namespace kestrel::deck
