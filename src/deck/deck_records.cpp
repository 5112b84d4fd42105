/*
 * Each function writes one deck card from the values ProgramVariables holds at that moment, so
 * callers set the fields first and the order of their calls is the order of the deck. enter_line
 * and replay_saved_lines share the line cards.
 */
#include "deck/deck_records.h"

#include "deck/files.h"
#include "records/units.h"

namespace kestrel::deck {

using records::write_record;

void write_section_card(const ProgramVariables& v) {
    write_record(deck_file, cards::section, v.CARD);
}

// CARD comes here from a four-column read in replay_saved_lines, so it holds the keyword alone.
void write_replayed_aver_card(const ProgramVariables& v) {
    write_record(deck_file, cards::replayed_aver, v.CARD);
}

// NVT picks the layout: with NVT = 2 the card carries 2, VTS[0] and VTS[1].
void write_velocity_card(const ProgramVariables& v) {
    switch (v.NVT) {
        case 1: write_record(deck_file, cards::velocities_1, v.NVT, v.VTS[0]); break;
        case 2: write_record(deck_file, cards::velocities_2, v.NVT, v.VTS[0], v.VTS[1]); break;
        case 3:
            write_record(deck_file, cards::velocities_3, v.NVT, v.VTS[0], v.VTS[1], v.VTS[2]);
            break;
        default: write_record(deck_file, cards::velocities_0, v.NVT); break;  // 0 or below
    }
}

void write_curv_parameter_card(const ProgramVariables& v) {
    write_record(deck_file, cards::curv_parameters, v.NABLOG, v.FMINLOG, v.DABLOG);
}

void write_line_header_card(const ProgramVariables& v) {
    write_record(deck_file, cards::line_header, v.CARD, v.EW, v.WLOBS, v.STAR);
}

void write_first_line_data_card(const ProgramVariables& v) {
    write_record(deck_file, cards::first_line_data, v.WL, v.GFLOG, v.XJ, v.E, v.XJP, v.EP,
                 v.CODE, v.LABEL, v.LABELP);
}

// NELION must already be set: enter_line derives it from CODE (26.01 gives 6 * 25 + 1 + 1 = 152),
// a replay reads it back.
void write_second_line_data_card(const ProgramVariables& v) {
    write_record(deck_file, cards::second_line_data, v.WL, v.NELION, v.GAMMAR, v.GAMMAS,
                 v.GAMMAW, v.REF, v.NBLO, v.NBUP, v.ISO1, v.X1, v.ISO2, v.X2, v.OTHER1, v.OTHER2,
                 v.ALPHA);
}

void write_model_record(const ProgramVariables& v) {
    write_record(deck_file, cards::model_record, v.C);
}

void write_closing_card(const Text<80>& card) { write_record(deck_file, cards::closing, card); }

}  // namespace kestrel::deck
