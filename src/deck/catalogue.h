// The line catalogue: nine files, one per wavelength band, of 166-column
// records, one spectral line each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "deck/program_variables.h"
#include "deck/wavelength_window.h"
#include "records/layout.h"

namespace kestrel::deck {

namespace catalogue {
using namespace records;

inline constexpr auto record = layout(
    real(11, 4),  //   1-11   WL, nm
    real(7, 3),   //  12-18   GFLOG
    real(6, 2),   //  19-24   CODE
    real(12, 3),  //  25-36   E
    real(5, 1),   //  37-41   XJ
    blank(1),     //  42
    text(10),     //  43-52   LABEL
    real(12, 3),  //  53-64   EP
    real(5, 1),   //  65-69   XJP
    blank(1),     //  70
    text(10),     //  71-80   LABELP
    real(6, 2),   //  81-86   GAMMAR
    real(6, 2),   //  87-92   GAMMAS
    real(6, 2),   //  93-98   GAMMAW
    text(4),      //  99-102  REF
    integer(2),   // 103-104  NBLO
    integer(2),   // 105-106  NBUP
    integer(3),   // 107-109  ISO1
    real(6, 3),   // 110-115  X1
    integer(3),   // 116-118  ISO2
    real(6, 3),   // 119-124  X2
    text(10),     // 125-134  OTHER1
    text(10),     // 135-144  OTHER2
    integer(5),   // 145-149  LANDE
    integer(5),   // 150-154  LANDEG
    integer(6),   // 155-160  ISOSHIFT
    real(6, 3));  // 161-166  ALPHA

// The two fields a lookup converts in every record: WL and CODE, by their
// item in the layout.
inline constexpr std::size_t wavelength_item = 0;
inline constexpr std::size_t code_item = 2;

// A lookup examines at most this many records.
inline constexpr std::int32_t scan_limit = 50'000'000;
}  // namespace catalogue

// What the examination of one catalogue record found.
enum class Examined { unreadable, no_match, match };

// Examines a catalogue record for the typed line (WLOBS, CODE1). Every
// field of the record is checked by the input rules, but a record whose
// numeric fields are all plain has only WL, and CODE when WL is near,
// converted: after a match the caller reads the whole record.
Examined examine_record(std::string_view record, const WavelengthWindow& window,
                        ProgramVariables& v);

// Reads every field of a catalogue record into the catalogue fields; false
// when a field breaks the input rules.
bool read_catalogue_fields(std::string_view record, ProgramVariables& v);

// The catalogue unit of the band that `wavelength` falls in, as a real
// (10.0 to 18.0); a wavelength that is not a number falls in no band and
// leaves `unit` as it was.
float band_unit(float wavelength, float unit);

// True when a catalogue wavelength lies within 0.002 nm of the typed one,
// the difference computed in single precision (a NaN is never within).
bool within_tolerance(float wavelength, float typed_wavelength);

// True when a catalogue record with `wavelength` and `code` matches the
// typed line: within the tolerance, and exactly the typed code.
bool matches(float wavelength, float code, float typed_wavelength, float typed_code);

// The species index of a species code: 6 (Z - 1) + I + 1, Z the integer
// part, I the hundredths.
std::int32_t species_index(float code);

// Conversion of a real to an integer by truncation toward zero; outside the
// 32-bit range (and for a NaN) the machine gives the most negative integer.
std::int32_t truncate(float value);

}  // namespace kestrel::deck
