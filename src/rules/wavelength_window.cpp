#include "rules/wavelength_window.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

#include "records/fields.h"

namespace kestrel::rules {

namespace {

constexpr std::size_t wl_width = wavelength_text::width;
constexpr int wl_decimals = wavelength_text::decimals;
using wavelength_text::units_per_nm;
constexpr auto most_units = static_cast<double>(wavelength_text::most_units);

bool passes(std::int64_t units, float typed_wavelength) {
    float value = 0;
    records::read_real(usual_wavelength_text(units), wl_decimals, value);
    return line_catalogue::within_tolerance(value, typed_wavelength);
}

}  // namespace

std::string usual_wavelength_text(std::int64_t units) {
    std::string text(wl_width, ' ');
    std::size_t at = wl_width;
    for (int digit = 0; digit < wl_decimals; ++digit, units /= 10) {
        text[--at] = static_cast<char>('0' + units % 10);
    }
    text[--at] = '.';
    do {
        text[--at] = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units > 0 && at > 0);
    return text;
}

std::int64_t usual_units_near(float nm, std::int64_t units) {
    if (std::isinf(nm)) {
        return nm < 0 ? std::numeric_limits<std::int64_t>::min()
                      : std::numeric_limits<std::int64_t>::max();
    }
    return std::clamp<std::int64_t>(
        static_cast<std::int64_t>(static_cast<double>(nm) * units_per_nm) + units, 0,
        wavelength_text::most_units);
}

WavelengthWindow::WavelengthWindow(float typed_wavelength) {
    // A NaN or an infinity is within the tolerance of nothing: an empty range.
    if (!std::isfinite(typed_wavelength)) {
        low_.high = ~std::uint64_t{0};
        usable_ = true;
        return;
    }
    // The candidates: every usual text from a little below to a little
    // above the tolerance, wide enough for the rounding of any float; the
    // ones that pass form one range, checked to end inside the candidates.
    const float next = std::nextafter(typed_wavelength, std::numeric_limits<float>::infinity());
    const double spacing = static_cast<double>(next) - static_cast<double>(typed_wavelength);
    const double spread = line_catalogue::tolerance + 0.0001 + 4.0 * spacing;
    const double first = std::floor((typed_wavelength - spread) * units_per_nm);
    const double last = std::ceil((typed_wavelength + spread) * units_per_nm);
    if (first < 1.0 || last > most_units || last - first > 100'000.0) return;
    std::int64_t low = 0;
    std::int64_t high = -1;
    for (auto units = static_cast<std::int64_t>(first); units <= static_cast<std::int64_t>(last);
         ++units) {
        if (!passes(units, typed_wavelength)) continue;
        if (high < low) low = units;
        high = units;
    }
    if (high < low) {
        low_.high = ~std::uint64_t{0};  // no usual text passes
    } else {
        if (low == static_cast<std::int64_t>(first) || high == static_cast<std::int64_t>(last)) {
            return;  // the range may go on beyond the candidates
        }
        low_ = wavelength_text_of(usual_wavelength_text(low));
        high_ = wavelength_text_of(usual_wavelength_text(high));
    }
    usable_ = true;
}

}  // namespace kestrel::rules
