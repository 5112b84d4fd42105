#include "kestrel/side_lookups.h"

#include <vector>

#include "records/record_file.h"
#include "records/units.h"
#include "rules/components.h"

namespace kestrel::deck {

namespace {

// A reader of its own on the regular file of `unit`; false when the unit
// is not open on one.
bool read_unit_file(int unit, records::RecordFile& in) {
    const std::optional<records::UnitFile> file = records::regular_unit_file(unit);
    if (!file) return false;
    in.read_by_position(file->fd);
    return true;
}

constexpr auto limit = static_cast<std::uint64_t>(catalogue::scan_limit);

}  // namespace

std::uint64_t components_right_after(int unit, std::uint64_t found_line, const TypedLine& typed) {
    records::RecordFile in;
    if (!read_unit_file(unit, in)) return 0;
    std::string_view record;
    while (in.line() < found_line) {
        if (!in.next(record)) return 0;
    }
    ComponentSearch search(typed);
    while (in.line() < limit && in.next(record)) {
        const std::uint64_t before = search.count();
        search.examine(record, in.line());
        if (search.count() == before) break;
    }
    return search.count();
}

std::optional<SlipFound> likely_slip(const TypedTexts& typed, float unit) {
    const std::vector<SlipCandidate> candidates = slip_candidates(typed);
    // Each candidate is looked up in its band: the candidates of one band
    // together, in one read of its file, each as its own scan would end.
    struct Lookup {
        int unit = 0;
        TypedLine line{};
        WavelengthWindow window;
        bool done = false;
        std::uint64_t found = 0;  // the line of the record found, or 0
    };
    std::vector<Lookup> lookups;
    lookups.reserve(candidates.size());
    for (const SlipCandidate& candidate : candidates) {
        const float band = catalogue::band_unit(candidate.wavelength, unit);
        lookups.push_back({band == 0.0f ? 0 : catalogue::truncate(band),
                           {candidate.wavelength, candidate.code},
                           WavelengthWindow(candidate.wavelength),
                           band == 0.0f,
                           0});
    }
    for (const catalogue::Band& band : catalogue::bands) {
        std::size_t open = 0;
        for (const Lookup& lookup : lookups) open += !lookup.done && lookup.unit == band.unit;
        if (open == 0) continue;
        records::RecordFile in;
        if (!read_unit_file(band.unit, in)) continue;
        catalogue::Line fields;
        std::string_view record;
        while (open > 0 && in.line() < limit && in.next(record)) {
            for (Lookup& lookup : lookups) {
                if (lookup.done || lookup.unit != band.unit) continue;
                const Examined examined = examine_record(record, lookup.window, lookup.line, fields);
                if (examined == Examined::no_match) continue;
                // An unreadable record would end that lookup with its report.
                if (examined == Examined::match) lookup.found = in.line();
                lookup.done = true;
                --open;
            }
        }
    }
    for (std::size_t i = 0; i < lookups.size(); ++i) {
        if (lookups[i].found == 0) continue;
        const std::optional<records::UnitFile> file = records::regular_unit_file(lookups[i].unit);
        return SlipFound{candidates[i], lookups[i].unit,
                         file ? std::string(file->path) : std::string(), lookups[i].found};
    }
    return std::nullopt;
}

}  // namespace kestrel::deck
