#include "session/line_entry.h"

#include "rules/catalogue_scan.h"
#include "session/deck_records.h"
#include "session/prompts.h"
#include "session/saved_lines.h"
#include "records/units.h"

namespace kestrel::deck {

using records::console;
using records::console_output;
using records::read_answer;
using records::write_record;

namespace {

// Reads the catalogue file of `unit` from where it stands until a record
// matches the typed line, which leaves every catalogue field holding that
// record; false at the end of the file or the scan limit. ILINE counts the
// records examined.
bool find_line(int unit, ProgramVariables& v) {
    const auto next_record = [unit](std::string_view& record) {
        return records::read_text_or_end(unit, record);
    };
    switch (scan_catalogue(next_record, {v.WLOBS, v.CODE1}, v, v.ILINE)) {
        case ScanEnd::found: return true;
        case ScanEnd::end_of_file:
        case ScanEnd::limit_reached: return false;
        case ScanEnd::unreadable: records::report_on_unit(records::Report::conversion_error, unit);
    }
    return false;
}

}  // namespace

bool enter_line(ProgramVariables& v) {
    // The entry's first values are saved as they are typed.
    v.CARD = "LINE";
    save_values<0, 1>(v);
    write_record(console_output, prompts::wavelength);
    read_answer(console(), v.WLOBS);
    save_values<1, 2>(v);
    write_record(console_output, prompts::equivalent_width);
    read_answer(console(), v.EW);
    save_values<2, saved::typed_values_end>(v);
    write_line_header_card(v);
    write_record(console_output, prompts::code);
    read_answer(console(), v.CODE1);

    v.UNIT = catalogue::band_unit(v.WLOBS, v.UNIT);
    // A wavelength that is not a number, typed before any band was chosen,
    // names no catalogue file: nothing can match it.
    if (v.UNIT == 0.0f) return false;
    const int unit = catalogue::truncate(v.UNIT);
    if (!find_line(unit, v)) return false;

    write_first_line_data_card(v);
    v.NELION = catalogue::species_index(v.CODE);
    write_second_line_data_card(v);
    save_values<saved::typed_values_end, saved::entry_length>(v);
    records::rewind_unit(unit);
    return true;
}

}  // namespace kestrel::deck
