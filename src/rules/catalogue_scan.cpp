#include "rules/catalogue_scan.h"

#include <algorithm>
#include <cmath>

namespace kestrel::rules {

Examined examine_record_closely(const ReadyRecord& record, const TypedLine& typed,
                                line_catalogue::Line& line) {
    if (!record.plain) {
        // The full rules give the verdict on every field.
        if (!line_catalogue::read_fields(record.text, line)) return Examined::unreadable;
        return line_catalogue::matches(line.WL, line.CODE, typed.wavelength, typed.code)
                   ? Examined::match
                   : Examined::no_match;
    }
    // Every field converts; the others wait until a record matches.
    line.WL = plain_record.real(record.columns, line_catalogue::wavelength_item);
    if (!line_catalogue::within_tolerance(line.WL, typed.wavelength)) return Examined::no_match;
    line.CODE = plain_record.real(record.columns, line_catalogue::code_item);
    return line_catalogue::matches(line.WL, line.CODE, typed.wavelength, typed.code)
               ? Examined::match
               : Examined::no_match;
}

LineIndex::LineIndex(std::span<LineLookup> lines, Matches matches)
    : lines_(lines),
      matches_wanted_(matches),
      finished_(lines.size(), false),
      looking_(lines.size()) {
    // Room for every line at once: no vector grows by half again its size.
    typed_.reserve(lines.size());
    windows_.reserve(lines.size());
    for (std::uint32_t i = 0; i < lines.size(); ++i) {
        const TypedLine& typed = lines[i].typed;
        // A NaN is within the tolerance of nothing: such a line only ever
        // ends at an unreadable record, the limit or the end of the file.
        if (std::isnan(typed.wavelength)) continue;
        typed_.push_back({typed.wavelength, i});
        const WavelengthWindow window(typed.wavelength);
        if (!window.bounded()) {
            any_wl_.push_back(i);
        } else if (window.low() <= window.high()) {
            windows_.push_back({window.low(), window.high(), i});
        }
    }
    std::sort(windows_.begin(), windows_.end(),
              [](const Window& a, const Window& b) { return a.low < b.low; });
    WavelengthText reach{0, 0};
    reach_.reserve(windows_.size());
    for (const Window& window : windows_) {
        reach = std::max(reach, window.high);
        reach_.push_back(reach);
    }
    std::sort(typed_.begin(), typed_.end(),
              [](const Typed& a, const Typed& b) { return a.wavelength < b.wavelength; });
}

bool LineIndex::collect(const ReadyRecord& record) {
    if (!record.plain) {
        if (!line_catalogue::read_fields(record.text, line_)) return false;
        collect_by_value(line_.WL, line_.CODE);
        return true;
    }
    const std::string_view field = record.wavelength_columns();
    if (!usual_wavelength(field)) {
        // Only the value can tell.
        collect_by_value(plain_record.real(record.columns, line_catalogue::wavelength_item),
                         plain_record.real(record.columns, line_catalogue::code_item));
        return true;
    }
    // The windows that hold the text: those that begin at or below it (the
    // first gap_ of them, found again only when the text leaves the gap the
    // record before fell in: real lists are in wavelength order) and end at
    // or above it; reach_ tells when none of the earlier ones can.
    const WavelengthText text = wavelength_text_of(field);
    const bool same_gap = (gap_ == 0 || windows_[gap_ - 1].low <= text) &&
                          (gap_ == windows_.size() || text < windows_[gap_].low);
    if (!same_gap) {
        gap_ = static_cast<std::size_t>(
            std::upper_bound(windows_.begin(), windows_.end(), text,
                             [](const WavelengthText& t, const Window& w) { return t < w.low; }) -
            windows_.begin());
    }
    bool converted = false;
    float wavelength = 0;
    float code = 0;
    const auto try_line = [&](std::uint32_t i) {
        if (!open(i)) return;
        if (!converted) {
            wavelength = plain_record.real(record.columns, line_catalogue::wavelength_item);
            code = plain_record.real(record.columns, line_catalogue::code_item);
            converted = true;
        }
        if (line_catalogue::matches(wavelength, code, lines_[i].typed.wavelength,
                                    lines_[i].typed.code)) {
            matches_.push_back(i);
        }
    };
    for (std::size_t w = gap_; w > 0 && reach_[w - 1] >= text; --w) {
        if (windows_[w - 1].high >= text) try_line(windows_[w - 1].line);
    }
    for (const std::uint32_t i : any_wl_)
        try_line(i);
    return true;
}

void LineIndex::collect_by_value(float wavelength, float code) {
    // The difference wavelength - typed, rounded to single precision, falls
    // as the typed wavelength rises: the typed wavelengths within the
    // tolerance are one run of the sorted ones.
    const auto first = std::partition_point(typed_.begin(), typed_.end(), [&](const Typed& t) {
        return !(wavelength - t.wavelength <= line_catalogue::tolerance);
    });
    for (auto t = first;
         t != typed_.end() && wavelength - t->wavelength >= -line_catalogue::tolerance; ++t) {
        if (open(t->line) &&
            line_catalogue::matches(wavelength, code, t->wavelength, lines_[t->line].typed.code)) {
            matches_.push_back(t->line);
        }
    }
}

}  // namespace kestrel::rules
