// The scan of a lookup: the records of one catalogue file read from where
// it stands until one matches the typed line, at most the scan limit of
// them. kestrel scans a unit; its checker scans a file the same way.
#pragma once

#include <cstdint>
#include <string_view>

#include "rules/catalogue.h"
#include "rules/wavelength_window.h"
#include "records/plain_fields.h"

namespace kestrel::deck {

// The line a lookup looks for.
struct TypedLine {
    float wavelength;  // WLOBS
    float code;        // CODE1
};

// Which numeric fields of a catalogue record are plain: a record whose
// numeric fields all are converts, field by field, when it is needed.
inline constexpr auto plain_record = records::plain_check(catalogue::record);

// What the examination of one catalogue record found.
enum class Examined { unreadable, no_match, match };

// Examines a catalogue record for the typed line. Every field of the
// record is checked by the input rules, but a record whose numeric fields
// are all plain has only WL, and CODE when WL is near, converted into
// `line`: after a match the caller reads the whole record.
Examined examine_record(std::string_view record, const WavelengthWindow& window,
                        const TypedLine& typed, catalogue::Line& line);

// How a scan ended.
enum class ScanEnd {
    found,          // `line` holds the matching record
    unreadable,     // a record breaks the input rules: report 64
    end_of_file,    // no record matched
    limit_reached,  // the scan limit was reached first
};

// Scans with `next_record(record)`, which gives the next record and false
// at the end of the file. `counter` counts the records as the lookup does:
// from 1, the number of the record examined last (one past the limit when
// the limit ends the scan).
template <class NextRecord>
ScanEnd scan_catalogue(NextRecord&& next_record, const TypedLine& typed, catalogue::Line& line,
                       std::int32_t& counter) {
    const WavelengthWindow window(typed.wavelength);
    std::string_view record;
    for (counter = 1; counter <= catalogue::scan_limit; ++counter) {
        if (!next_record(record)) return ScanEnd::end_of_file;
        switch (examine_record(record, window, typed, line)) {
            case Examined::unreadable: return ScanEnd::unreadable;
            case Examined::no_match: break;
            case Examined::match: catalogue::read_fields(record, line); return ScanEnd::found;
        }
    }
    return ScanEnd::limit_reached;
}

}  // namespace kestrel::deck
