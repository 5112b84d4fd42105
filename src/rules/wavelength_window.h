// The wavelength window of one lookup: which catalogue wavelengths, as
// they are written, can lie within the tolerance of the typed wavelength.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "rules/catalogue.h"

namespace kestrel::rules {

// The columns of WL of a plain record, read as text. A WL written the usual
// way (no sign, the point in its column, all its decimals) compares like
// its value once its blanks are read as zeros: its columns, big-endian,
// are then a number that orders as the wavelengths do.
namespace wavelength_text {
inline constexpr auto width = static_cast<std::size_t>(line_catalogue::wavelength_field.width);
inline constexpr int decimals = line_catalogue::wavelength_field.decimals;
// The point's column in a usual WL, with all its decimals after it.
inline constexpr std::size_t point = width - static_cast<std::size_t>(decimals) - 1;
// A WL is read as two words: its first 8 columns and the rest.
static_assert(width > 8 && width <= 16 && point < 8);
// 10 to the power n.
constexpr double power_of_ten(int n) {
    return n == 0 ? 1.0 : 10.0 * power_of_ten(n - 1);
}
// The units of the last decimal of WL in one nm.
inline constexpr double units_per_nm = power_of_ten(decimals);
// The most units a usual WL can hold: every column but the point a digit.
inline constexpr std::int64_t most_units =
    static_cast<std::int64_t>(power_of_ten(static_cast<int>(width) - 1)) - 1;
inline constexpr std::uint64_t ones = 0x0101010101010101;

// The columns of WL after its first 8 as the low bytes of a word, the rest
// zeros: read at once with the columns before them, which the shift drops
// (a copy of those few alone into a word would be stores that the load of
// the word waits for).
inline std::uint64_t columns_after_eight(const char* field) {
    std::uint64_t last = 0;
    std::memcpy(&last, field + width - 8, 8);
    return last >> (8 * (16 - width));
}

// Bytes with a blank read as "0" (' ' | 0x10 is '0'; digits stay what they are).
inline std::uint64_t blanks_as_zeros(const char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, count);
    return word | 0x10 * ones;
}
}  // namespace wavelength_text

// A usual WL as its ordering number.
struct WavelengthText {
    std::uint64_t high = 0;  // columns 1-8
    std::uint64_t low = 0;   // the rest
    friend constexpr auto operator<=>(const WavelengthText&, const WavelengthText&) = default;
};

// True when `field` (the columns of WL of a plain record) is written the
// usual way: no sign in front of its digits (a sign, read like a blank, is
// ';' or '=', above '9') and the point in its column (read like a blank, '>').
inline bool usual_wavelength(std::string_view field) {
    using namespace wavelength_text;
    const std::uint64_t first = blanks_as_zeros(field.data(), 8);
    const bool has_point = ((first >> (8 * point)) & 0xff) == ('.' | 0x10);
    const bool has_sign = ((first + 0x46 * ones) & 0x0000'8080'8080'8080) != 0;
    return has_point && !has_sign;
}

// The ordering number of a usual WL field: its first 8 columns, then the
// rest, each read as zeros where they are blanks and the rest of the
// second word as 0x10 bytes (a blank read as zero in columns it lacks).
inline WavelengthText wavelength_text_of(std::string_view field) {
    using namespace wavelength_text;
    return {__builtin_bswap64(blanks_as_zeros(field.data(), 8)),
            __builtin_bswap64(columns_after_eight(field.data()) | 0x10 * ones)};
}

// The usual WL text of `units` of the last decimal of WL (ten-thousandths
// of a nanometre; at most every column but the point a digit): the integer
// part right-justified, the point, the decimals.
std::string usual_wavelength_text(std::int64_t units);

// The usual WL text `units` of its last decimal away from `nm`, held within
// what a usual text can hold, in units of its last decimal (the value a
// usual text orders by); below or above every one for an infinity.
std::int64_t usual_units_near(float nm, std::int64_t units);

// The wavelengths within the tolerance of a typed wavelength, as catalogue
// text. A WL field written the usual way (no sign, the point in its column,
// all its decimals) compares like its value once its blanks are read as
// zeros, and the texts whose values lie within the tolerance form one range
// of such texts: a record outside it cannot match, and its WL need not be
// converted at all.
class WavelengthWindow {
public:
    // The columns of WL.
    static constexpr std::size_t width = wavelength_text::width;

    explicit WavelengthWindow(float typed_wavelength);
    // False when `field` (the columns of WL of a plain record) certainly
    // lies outside the tolerance; true when it may lie within. Asked of
    // every record a lookup reads, so it is inline.
    bool may_match(std::string_view field) const {
        if (!usable_ || !usual_wavelength(field)) return true;
        const WavelengthText text = wavelength_text_of(field);
        return text >= low_ && text <= high_;
    }

    // False when the window cannot tell, and every WL may match; else the
    // usual texts that may match run from low() to high() (none when low()
    // is the greater).
    bool bounded() const { return usable_; }
    const WavelengthText& low() const { return low_; }
    const WavelengthText& high() const { return high_; }

private:
    bool usable_ = false;  // false: every WL is converted and compared
    WavelengthText low_;   // the range's ends, as usual texts
    WavelengthText high_;
};

}  // namespace kestrel::rules
