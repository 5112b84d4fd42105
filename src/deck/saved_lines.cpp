/*
 * Writes found lines to the saved line file and replays them into the deck without a catalogue
 * lookup. enter_line saves the keyword, WLOBS and EW as they are entered and the rest after a
 * match; replay_saved_lines reads them back in the same order through the same layouts, so a
 * change to either sequence must be made in both.
 */
#include "deck/saved_lines.h"

#include "deck/deck_records.h"
#include "deck/files.h"
#include "records/units.h"

namespace kestrel::deck {

using records::read_record;
using records::read_record_or_end;
using records::write_record;

void save_ten_column(float value) { write_record(saved_line_file, saved::ten_column, value); }

void save_line_keyword(ProgramVariables& v) {
    v.CARD = "LINE";
    write_record(saved_line_file, saved::keyword, v.CARD);
}

// NELION must be set from CODE before this call. The catalogue's WL is not saved, so a replay has
// only WLOBS to put in its place.
void save_line_data(const ProgramVariables& v) {
    save_ten_column(v.GFLOG);
    write_record(saved_line_file, saved::reference, v.REF);
    save_ten_column(v.XJ);
    write_record(saved_line_file, saved::twelve_column, v.E);
    save_ten_column(v.XJP);
    write_record(saved_line_file, saved::twelve_column, v.EP);
    save_ten_column(v.CODE);
    write_record(saved_line_file, saved::integer_value, v.NELION);
    save_ten_column(v.GAMMAR);
    save_ten_column(v.GAMMAS);
    save_ten_column(v.GAMMAW);
    write_record(saved_line_file, saved::six_column, v.ALPHA);
}

void save_section_card(const ProgramVariables& v) {
    write_record(saved_line_file, saved::section, v.CARD);
}

void replay_saved_lines(ProgramVariables& v) {
    // The keyword layout takes four columns, so an 80-column section card is recognised by its
    // first four characters. The end of the file ends the loop only here, between entries.
    while (read_record_or_end(saved_line_file, saved::keyword, v.CARD)) {
        if (v.CARD == "AVER") {
            write_replayed_aver_card(v);
            continue;
        }
        if (!(v.CARD == "LINE")) return;  // a PROF or CURV card, or anything else

        read_record(saved_line_file, saved::ten_column, v.WLOBS);
        read_record(saved_line_file, saved::ten_column, v.EW);
        // CARD still holds LINE from the loop's read and supplies this card's keyword.
        write_line_header_card(v);

        read_record(saved_line_file, saved::ten_column, v.GFLOG);
        read_record(saved_line_file, saved::reference, v.REF);
        read_record(saved_line_file, saved::ten_column, v.XJ);
        read_record(saved_line_file, saved::twelve_column, v.E);
        read_record(saved_line_file, saved::ten_column, v.XJP);
        read_record(saved_line_file, saved::twelve_column, v.EP);
        read_record(saved_line_file, saved::ten_column, v.CODE);
        // The deck carries the observed wavelength where a lookup puts the
        // catalogue's; the other line fields are whatever they hold now.
        v.WL = v.WLOBS;
        write_first_line_data_card(v);

        read_record(saved_line_file, saved::integer_value, v.NELION);
        read_record(saved_line_file, saved::ten_column, v.GAMMAR);
        read_record(saved_line_file, saved::ten_column, v.GAMMAS);
        read_record(saved_line_file, saved::ten_column, v.GAMMAW);
        read_record(saved_line_file, saved::six_column, v.ALPHA);
        write_second_line_data_card(v);
    }
}

}  // namespace kestrel::deck
