#include "deck/catalogue.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "records/fields.h"
#include "records/plain_fields.h"
#include "records/units.h"

namespace kestrel::deck {

namespace {
// Which fields of a catalogue record are plain, checked sixteen columns at a time.
inline constexpr auto plain_record = records::plain_check(catalogue::record);
}  // namespace

bool read_catalogue_fields(std::string_view record, ProgramVariables& v) {
    return records::parse_record(record, catalogue::record, v.WL, v.GFLOG, v.CODE, v.E, v.XJ,
                                 v.LABEL, v.EP, v.XJP, v.LABELP, v.GAMMAR, v.GAMMAS, v.GAMMAW,
                                 v.REF, v.NBLO, v.NBUP, v.ISO1, v.X1, v.ISO2, v.X2, v.OTHER1,
                                 v.OTHER2, v.LANDE, v.LANDEG, v.ISOSHIFT, v.ALPHA);
}

namespace {

constexpr std::size_t wl_width = 11;  // WL: 11 columns
constexpr std::size_t wl_point = 6;   // the point's column in a usual WL, with 4 decimals
constexpr std::uint64_t ones = 0x0101010101010101;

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

// The usual WL text of `units` (at most 9,999,999,999) ten-thousandths of
// a nanometre: the integer part right-justified, the point, 4 decimals.
std::string usual_text(std::int64_t units) {
    std::string text(wl_width, ' ');
    std::size_t at = wl_width;
    for (int digit = 0; digit < 4; ++digit, units /= 10) {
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
    records::read_real(usual_text(units), 4, value);
    return within_tolerance(value, typed_wavelength);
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
    const double spread = 0.0021 + 4.0 * spacing;
    const double first = std::floor((typed_wavelength - spread) * 10000.0);
    const double last = std::ceil((typed_wavelength + spread) * 10000.0);
    if (first < 1.0 || last > 9'999'999'999.0 || last - first > 100'000.0) return;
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

Examined examine_record(std::string_view record, const WavelengthWindow& window,
                        ProgramVariables& v) {
    if (!plain_record.plain(record)) {
        // The full rules give the verdict on every field.
        if (!read_catalogue_fields(record, v)) return Examined::unreadable;
        return matches(v.WL, v.CODE, v.WLOBS, v.CODE1) ? Examined::match : Examined::no_match;
    }
    // Every field converts; the others wait until a record matches.
    if (!window.may_match(record.substr(0, wl_width))) return Examined::no_match;
    v.WL = plain_record.real(record, catalogue::wavelength_item);
    if (!within_tolerance(v.WL, v.WLOBS)) return Examined::no_match;
    v.CODE = plain_record.real(record, catalogue::code_item);
    return matches(v.WL, v.CODE, v.WLOBS, v.CODE1) ? Examined::match : Examined::no_match;
}

float band_unit(float wavelength, float unit) {
    // Each lower bound belongs to its band; the comparisons are single
    // precision, and a NaN passes none of them.
    if (wavelength < 100.0f) return 10.0f;
    if (wavelength >= 100.0f && wavelength < 150.0f) return 11.0f;
    if (wavelength >= 150.0f && wavelength < 200.0f) return 12.0f;
    if (wavelength >= 200.0f && wavelength < 300.0f) return 13.0f;
    if (wavelength >= 300.0f && wavelength < 400.0f) return 14.0f;
    if (wavelength >= 400.0f && wavelength < 500.0f) return 15.0f;
    if (wavelength >= 500.0f && wavelength < 600.0f) return 16.0f;
    if (wavelength >= 600.0f && wavelength < 800.0f) return 17.0f;
    if (wavelength >= 800.0f) return 18.0f;
    return unit;
}

bool within_tolerance(float wavelength, float typed_wavelength) {
    const float difference = wavelength - typed_wavelength;  // single precision
    return std::fabs(difference) <= 0.002f;
}

bool matches(float wavelength, float code, float typed_wavelength, float typed_code) {
    return within_tolerance(wavelength, typed_wavelength) && code == typed_code;
}

std::int32_t truncate(float value) {
    if (value > -2147483649.0f && value < 2147483648.0f) return static_cast<std::int32_t>(value);
    return std::numeric_limits<std::int32_t>::min();
}

std::int32_t species_index(float code) {
    const std::int32_t z = truncate(code);
    const float fraction = code - static_cast<float>(z);
    // 100 F + 0.1 in single precision: a code whose hundredths are held a
    // little low (8.03 is 8.0299997) still gives its hundredths.
    const float hundredths = 100.0f * fraction + 0.1f;
    const std::int32_t i = truncate(hundredths);
    // The machine's integer arithmetic wraps; so does this.
    const auto index = 6 * (static_cast<std::int64_t>(z) - 1) + i + 1;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(index & 0xffffffff));
}

}  // namespace kestrel::deck
