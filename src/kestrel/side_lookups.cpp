#include "kestrel/side_lookups.h"

#include <cmath>
#include <vector>

#include "records/record_file.h"
#include "records/units.h"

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

std::optional<SlipFound> likely_slip(const TypedTexts& typed, float unit) {
    const std::vector<SlipCandidate> candidates = slip_candidates(typed);
    // Each candidate is looked up in its band: the candidates of one band
    // together, in one read of its file, each as its own scan would end.
    std::vector<int> units;
    std::vector<LineLookup> lookups;
    std::vector<std::uint64_t> nearby(candidates.size(), 0);
    for (const SlipCandidate& candidate : candidates) {
        const float band = line_catalogue::band_unit(candidate.wavelength, unit);
        units.push_back(band == 0.0f ? 0 : line_catalogue::truncate(band));
        lookups.push_back({{candidate.wavelength, candidate.code}});
    }
    for (const line_catalogue::Band& band : line_catalogue::bands) {
        std::vector<LineLookup> here;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < lookups.size(); ++i) {
            if (units[i] != band.unit) continue;
            here.push_back(lookups[i]);
            which.push_back(i);
        }
        records::RecordFile in;
        if (here.empty() || !read_unit_file(band.unit, in)) continue;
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
                for (std::size_t k = 0; k < here.size(); ++k) {
                    if (fields.CODE == here[k].typed.code &&
                        std::abs(fields.WL - here[k].typed.wavelength) <= slip_window_half_width) {
                        ++nearby[which[k]];
                    }
                }
            });
        for (std::size_t k = 0; k < here.size(); ++k)
            lookups[which[k]] = here[k];
    }
    for (std::size_t i = 0; i < lookups.size(); ++i) {
        if (units[i] == 0 || lookups[i].end != ScanEnd::found) continue;
        const double odds = slip_odds(nearby[i]);
        if (!slip_named(odds)) continue;
        const std::optional<records::UnitFile> file = records::regular_unit_file(units[i]);
        return SlipFound{candidates[i], units[i], file ? std::string(file->path) : std::string(),
                         static_cast<std::uint64_t>(lookups[i].counter), odds};
    }
    return std::nullopt;
}

}  // namespace kestrel::front
