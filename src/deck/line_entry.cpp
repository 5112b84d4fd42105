#include "deck/line_entry.h"

#include "deck/catalogue.h"
#include "deck/deck_records.h"
#include "deck/prompts.h"
#include "deck/saved_lines.h"
#include "records/units.h"

namespace kestrel::deck {

using records::console;
using records::console_output;
using records::read_answer;
using records::write_record;

namespace {

// Reads the catalogue file of `unit` from where it stands until a record
// matches the typed line, which leaves every catalogue field holding that
// record; false at the end of the file or the scan limit.
bool find_line(int unit, ProgramVariables& v) {
    const WavelengthWindow window(v.WLOBS);
    std::string_view record;
    for (v.ILINE = 1; v.ILINE <= catalogue::scan_limit; ++v.ILINE) {
        if (!records::read_text_or_end(unit, record)) return false;
        switch (examine_record(record, window, v)) {
            case Examined::unreadable: records::conversion_failed(unit);
            case Examined::no_match: break;
            case Examined::match: read_catalogue_fields(record, v); return true;
        }
    }
    return false;
}

}  // namespace

bool enter_line(ProgramVariables& v) {
    save_line_keyword(v);
    write_record(console_output, prompts::wavelength);
    read_answer(console(), v.WLOBS);
    save_ten_column(v.WLOBS);
    write_record(console_output, prompts::equivalent_width);
    read_answer(console(), v.EW);
    save_ten_column(v.EW);
    v.CARD = "LINE";
    write_line_header_card(v);
    write_record(console_output, prompts::code);
    read_answer(console(), v.CODE1);

    v.UNIT = band_unit(v.WLOBS, v.UNIT);
    // A wavelength that is not a number, typed before any band was chosen,
    // names no catalogue file: nothing can match it.
    if (v.UNIT == 0.0f) return false;
    const int unit = truncate(v.UNIT);
    if (!find_line(unit, v)) return false;

    write_first_line_data_card(v);
    v.NELION = species_index(v.CODE);
    write_second_line_data_card(v);
    save_line_data(v);
    records::rewind_unit(unit);
    return true;
}

}  // namespace kestrel::deck
