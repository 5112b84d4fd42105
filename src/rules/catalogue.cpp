#include "rules/catalogue.h"

#include <cmath>
#include <limits>

namespace kestrel::rules::line_catalogue {

bool read_fields(std::string_view text, Line& line) {
    return std::apply(
        [text](auto&... fields) { return records::parse_record(text, record, fields...); },
        fields_of(line));
}

float band_unit(float wavelength, float unit) {
    // The comparisons are single precision, and a NaN passes none of them.
    if (std::isnan(wavelength)) return unit;
    float found = unit;
    for (const Band& band : bands) {
        if (wavelength >= band.lowest) found = static_cast<float>(band.unit);
    }
    return found;
}

bool within_tolerance(float wavelength, float typed_wavelength) {
    const float difference = wavelength - typed_wavelength;  // single precision
    return std::fabs(difference) <= tolerance;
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

}  // namespace kestrel::rules::line_catalogue
