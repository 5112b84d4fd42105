#include "deck/wavelength_window.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

#include "records/fields.h"

namespace kestrel::deck {

namespace {

constexpr std::size_t wl_width = WavelengthWindow::width;
constexpr int wl_decimals = catalogue::wavelength_field.decimals;
// The point's column in a usual WL, with all its decimals after it.
constexpr std::size_t wl_point = wl_width - static_cast<std::size_t>(wl_decimals) - 1;
// A WL is read as two words: its first 8 columns and the rest.
static_assert(wl_width > 8 && wl_width <= 16 && wl_point < 8);
constexpr std::uint64_t ones = 0x0101010101010101;

// 10 to the power n, and the units of the last decimal of WL in one nm.
constexpr double power_of_ten(int n) {
    return n == 0 ? 1.0 : 10.0 * power_of_ten(n - 1);
}
constexpr double units_per_nm = power_of_ten(wl_decimals);
// The largest number of units a usual WL can hold: every column but the
// point a digit.
constexpr double most_units = power_of_ten(static_cast<int>(wl_width) - 1) - 1;

// Columns of WL read as two numbers: bytes 0-7 and 8-10, big-endian, with
// a blank read as "0" (' ' | 0x10 is '0'; digits stay what they are).
struct WavelengthText {
    std::uint64_t high;
    std::uint64_t low;
};

std::uint64_t blanks_as_zeros(const char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, count);
    return word | 0x10 * ones;
}

WavelengthText as_text(std::string_view field) {
    return {__builtin_bswap64(blanks_as_zeros(field.data(), 8)),
            __builtin_bswap64(blanks_as_zeros(field.data() + 8, wl_width - 8))};
}

// A plain WL written the usual way: no sign in front of its digits (a
// sign, read like a blank, is ';' or '=', above '9') and the point in its
// column (read like a blank, '>').
bool usual(std::string_view field) {
    const std::uint64_t first = blanks_as_zeros(field.data(), 8);
    const bool point = ((first >> (8 * wl_point)) & 0xff) == ('.' | 0x10);
    const bool signed_ = ((first + 0x46 * ones) & 0x0000'8080'8080'8080) != 0;
    return point && !signed_;
}

bool text_before(const WavelengthText& a, const std::uint64_t b[2]) {
    return a.high < b[0] || (a.high == b[0] && a.low < b[1]);
}

bool text_after(const WavelengthText& a, const std::uint64_t b[2]) {
    return a.high > b[0] || (a.high == b[0] && a.low > b[1]);
}

// The usual WL text of `units` of the last decimal of WL (ten-thousandths of
// a nanometre): the integer part right-justified, the point, the decimals.
std::string usual_text(std::int64_t units) {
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

bool passes(std::int64_t units, float typed_wavelength) {
    float value = 0;
    records::read_real(usual_text(units), wl_decimals, value);
    return catalogue::within_tolerance(value, typed_wavelength);
}

}  // namespace

WavelengthWindow::WavelengthWindow(float typed_wavelength) {
    // A NaN or an infinity is within the tolerance of nothing: an empty range.
    if (!std::isfinite(typed_wavelength)) {
        low_[0] = ~std::uint64_t{0};
        usable_ = true;
        return;
    }
    // The candidates: every usual text from a little below to a little
    // above the tolerance, wide enough for the rounding of any float; the
    // ones that pass form one range, checked to end inside the candidates.
    const float next = std::nextafter(typed_wavelength, std::numeric_limits<float>::infinity());
    const double spacing = static_cast<double>(next) - static_cast<double>(typed_wavelength);
    const double spread = catalogue::tolerance + 0.0001 + 4.0 * spacing;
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
        low_[0] = ~std::uint64_t{0};  // no usual text passes
    } else {
        if (low == static_cast<std::int64_t>(first) || high == static_cast<std::int64_t>(last)) {
            return;  // the range may go on beyond the candidates
        }
        const WavelengthText a = as_text(usual_text(low));
        const WavelengthText b = as_text(usual_text(high));
        low_[0] = a.high;
        low_[1] = a.low;
        high_[0] = b.high;
        high_[1] = b.low;
    }
    usable_ = true;
}

bool WavelengthWindow::may_match(std::string_view field) const {
    if (!usable_) return true;
    if (!usual(field)) return true;
    const WavelengthText text = as_text(field);
    return !text_before(text, low_) && !text_after(text, high_);
}

}  // namespace kestrel::deck
