#include "kestrel/side_lookups.h"

#include <cmath>
#include <vector>

#include "records/record_file.h"
#include "records/units.h"
#include "rules/slip_bands.h"

namespace kestrel::front {

using namespace rules;

namespace {

// A reader of its own on the regular file of `unit`; false when the unit
// is not open on one.
bool read_unit_file(int unit, records::RecordFile& in) {
    const std::optional<records::UnitFile> file = records::regular_unit_file(unit);
    if (!file) return false;
    in.read_by_position(file->fd);
    return true;
}

}  // namespace

std::uint64_t components_right_after(int unit, std::uint64_t found_line, const TypedLine& typed) {
    records::RecordFile in;
    if (!read_unit_file(unit, in)) return 0;
    std::string_view record;
    while (in.line() < found_line) {
        if (!in.next(record)) return 0;
    }
    return matches_right_after(in, found_line, typed);
}

WindowRightAfter window_right_after(int unit, std::uint64_t found_line, const TypedLine& typed,
                                    const line_catalogue::Line& found) {
    WindowRightAfter window;
    window.transitions.add(found_line, found);
    records::RecordFile in;
    if (!read_unit_file(unit, in)) return window;
    std::string_view record;
    while (in.line() < found_line) {
        if (!in.next(record)) return window;
    }
    line_catalogue::Line fields;
    window.more = each_match_right_after(in, found_line, typed,
                                         [&](const ReadyRecord& ready, std::uint64_t number) {
                                             if (line_catalogue::read_fields(ready.text, fields)) {
                                                 window.transitions.add(number, fields);
                                             }
                                         });
    return window;
}

std::optional<SlipFound> likely_slip(const TypedTexts& typed) {
    const std::vector<SlipCandidate> candidates = slip_candidates(typed);
    // The candidates of one band together, in one read of its file, each
    // as its own scan would end.
    SlipBands grouped;
    std::vector<LineLookup> lookups;
    for (const SlipCandidate& candidate : candidates) {
        grouped.add(lookups.size(), candidate.wavelength);
        lookups.push_back({{candidate.wavelength, candidate.code}});
    }
    std::vector<int> units(candidates.size(), 0);  // of the band file read
    std::vector<std::uint64_t> nearby(candidates.size(), 0);
    for (const SlipBands::Band& band : grouped.bands()) {
        records::RecordFile in;
        if (!read_unit_file(band.unit, in)) continue;
        std::vector<LineLookup> here;
        for (const std::size_t k : band.candidates)
            here.push_back(lookups[k]);
        // The whole file, for the records of each candidate's code in its
        // slip window.
        line_catalogue::Line fields{};
        read_band_for_lines(
            in, std::span(here), [](std::size_t, const ReadyRecord&) {},
            [](std::size_t, const ReadyRecord&, std::uint64_t) {},
            [&](const ReadyRecord& record, std::uint64_t) {
                if (record.plain) {
                    fields.WL = plain_record.real(record.columns, line_catalogue::wavelength_item);
                    fields.CODE = plain_record.real(record.columns, line_catalogue::code_item);
                } else if (!line_catalogue::read_fields(record.text, fields)) {
                    return;
                }
                for (std::size_t j = 0; j < here.size(); ++j) {
                    if (fields.CODE == here[j].typed.code &&
                        std::abs(fields.WL - here[j].typed.wavelength) <= slip_window_half_width) {
                        ++nearby[band.candidates[j]];
                    }
                }
            });
        for (std::size_t j = 0; j < here.size(); ++j) {
            lookups[band.candidates[j]] = here[j];
            units[band.candidates[j]] = band.unit;
        }
    }
    const std::vector<std::size_t> likely = likely_slips(
        candidates,
        [&](std::size_t k) { return units[k] != 0 && lookups[k].end == ScanEnd::found; },
        [&](std::size_t k) { return nearby[k]; });
    if (likely.empty()) return std::nullopt;
    const std::size_t k = likely.front();
    const std::optional<records::UnitFile> file = records::regular_unit_file(units[k]);
    return SlipFound{candidates[k], units[k], file ? std::string(file->path) : std::string(),
                     static_cast<std::uint64_t>(lookups[k].counter), slip_odds(nearby[k])};
}

}  // namespace kestrel::front
