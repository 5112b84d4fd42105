#include "session/deck_records.h"

#include "rules/files.h"

namespace kestrel::session {

using namespace rules;

namespace {
// Writes a card's variables by its layout to the deck file.
auto to_deck(SessionFiles& files) {
    // Holds a reference to files, so the writer must not outlive it; the functions below use it
    // within a single call.
    return [&files](const auto& layout, const auto&... variables) {
        write_to(files, deck_file, layout, variables...);
    };
}
}  // namespace

void write_section_card(SessionFiles& files, const ProgramVariables& v) {
    write_to(files, deck_file, cards::section, v.CARD);
}

// Takes CARD like the section card, but under its own layout.
void write_replayed_aver_card(SessionFiles& files, const ProgramVariables& v) {
    write_to(files, deck_file, cards::replayed_aver, v.CARD);
}

void write_velocity_card(SessionFiles& files, const ProgramVariables& v) {
    velocity_card(v, to_deck(files));
}

void write_curv_parameter_card(SessionFiles& files, const ProgramVariables& v) {
    curv_parameter_card(v, to_deck(files));
}

void write_line_header_card(SessionFiles& files, const ProgramVariables& v) {
    line_header_card(v, to_deck(files));
}

void write_first_line_data_card(SessionFiles& files, const ProgramVariables& v) {
    first_line_data_card(v, to_deck(files));
}

void write_second_line_data_card(SessionFiles& files, const ProgramVariables& v) {
    second_line_data_card(v, to_deck(files));
}

void write_model_record(SessionFiles& files, const ProgramVariables& v) {
    write_to(files, deck_file, cards::model_record, v.C);
}

void write_closing_card(SessionFiles& files, const Text<80>& card) {
    write_to(files, deck_file, cards::closing, card);
}

}  // namespace kestrel::session
