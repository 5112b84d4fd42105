#include "session/line_entry.h"

#include "rules/catalogue_scan.h"
#include "session/deck_records.h"
#include "session/prompts.h"
#include "session/saved_lines.h"

namespace kestrel::session {

using namespace rules;

LineEntryEnd enter_line(Session& session) {
    ProgramVariables& v = session.v;
    SessionFiles& files = session.files;
    // The entry's first values are saved as they are typed.
    v.CARD = "LINE";
    save_values<0, 1>(files, v);
    // The first write to the saved line file may be this one.
    if (auto failure = files.take_failure()) {
        session.fail(*failure);
        return LineEntryEnd::ended;
    }
    if (!session.ask(prompts::wavelength, Question::wavelength, v.WLOBS))
        return LineEntryEnd::ended;
    save_values<1, 2>(files, v);
    if (!session.ask(prompts::equivalent_width, Question::equivalent_width, v.EW)) {
        return LineEntryEnd::ended;
    }
    save_values<2, saved::typed_values_end>(files, v);
    write_line_header_card(files, v);
    if (!session.ask(prompts::code, Question::code, v.CODE1)) return LineEntryEnd::ended;

    LookupDone lookup;
    lookup.code_answer = session.last_answer;
    lookup.typed = {v.WLOBS, v.CODE1};
    v.UNIT = line_catalogue::band_unit(v.WLOBS, v.UNIT);
    // A wavelength that is not a number, typed before any band was chosen,
    // names no catalogue file: nothing can match it.
    if (v.UNIT == 0.0f) {
        session.observer.looked_up(lookup);
        return LineEntryEnd::not_found;
    }
    const int unit = line_catalogue::truncate(v.UNIT);
    lookup.unit = unit;
    // The lookup counts the records it examines in the LINE answer's own
    // variable, ILINE: the count stays there until the LINE question is
    // answered again (a null answer keeps it).
    std::int32_t& records_examined = v.ILINE;
    lookup.end = files.look_up(unit, lookup.typed, v, records_examined);
    lookup.records_read = records_examined;
    if (auto failure = files.take_failure()) {
        session.fail(*failure);
        return LineEntryEnd::ended;
    }
    if (lookup.end == ScanEnd::found) lookup.line = &v;
    session.observer.looked_up(lookup);
    switch (lookup.end) {
        case ScanEnd::found: break;
        case ScanEnd::end_of_file:
        case ScanEnd::limit_reached: return LineEntryEnd::not_found;
        case ScanEnd::unreadable:
            session.fail({records::Report::conversion_error,
                          unit,
                          0,
                          {},
                          records::Verdict::Cause::unreadable_record});
            return LineEntryEnd::ended;
    }

    write_first_line_data_card(files, v);
    v.NELION = line_catalogue::species_index(v.CODE);
    write_second_line_data_card(files, v);
    save_values<saved::typed_values_end, saved::entry_length>(files, v);
    files.rewind(unit);
    return LineEntryEnd::found;
}

}  // namespace kestrel::session
