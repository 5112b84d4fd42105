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
// Which numeric fields of a catalogue record are plain.
inline constexpr auto plain_record = records::plain_check(catalogue::record);
}  // namespace

bool read_catalogue_fields(std::string_view record, ProgramVariables& v) {
    return records::parse_record(record, catalogue::record, v.WL, v.GFLOG, v.CODE, v.E, v.XJ,
                                 v.LABEL, v.EP, v.XJP, v.LABELP, v.GAMMAR, v.GAMMAS, v.GAMMAW,
                                 v.REF, v.NBLO, v.NBUP, v.ISO1, v.X1, v.ISO2, v.X2, v.OTHER1,
                                 v.OTHER2, v.LANDE, v.LANDEG, v.ISOSHIFT, v.ALPHA);
}

Examined examine_record(std::string_view record, const WavelengthWindow& window,
                        ProgramVariables& v) {
    if (!plain_record.plain(record)) {
        // The full rules give the verdict on every field.
        if (!read_catalogue_fields(record, v)) return Examined::unreadable;
        return matches(v.WL, v.CODE, v.WLOBS, v.CODE1) ? Examined::match : Examined::no_match;
    }
    // Every field converts; the others wait until a record matches.
    if (!window.may_match(record.substr(0, WavelengthWindow::width))) return Examined::no_match;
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
