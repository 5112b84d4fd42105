// The line catalogue: nine files, one per wavelength band, of 166-column
// records, one spectral line each. Everything both kestrel and its checker
// know of a catalogue record lives here: its fields and columns, how it is
// opened, which file holds which band, and when a record matches a typed
// line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <tuple>

#include "records/layout.h"
#include "records/text.h"
#include "records/units.h"

namespace kestrel::deck::catalogue {

using namespace records;

// NOLINTBEGIN(readability-identifier-naming): the fields keep the names the
// catalogue's users know them by.
// The fields of one catalogue record, in the order of its columns.
struct Line {
    float WL = 0;
    float GFLOG = 0;
    float CODE = 0;
    float E = 0;
    float XJ = 0;
    Text<10> LABEL;
    float EP = 0;
    float XJP = 0;
    Text<10> LABELP;
    float GAMMAR = 0;
    float GAMMAS = 0;
    float GAMMAW = 0;
    Text<4> REF;
    std::int32_t NBLO = 0;
    std::int32_t NBUP = 0;
    std::int32_t ISO1 = 0;
    float X1 = 0;
    std::int32_t ISO2 = 0;
    float X2 = 0;
    Text<10> OTHER1;
    Text<10> OTHER2;
    std::int32_t LANDE = 0;
    std::int32_t LANDEG = 0;
    std::int32_t ISOSHIFT = 0;
    float ALPHA = 0;
};
// NOLINTEND(readability-identifier-naming)

// The two fields a lookup converts in every record.
inline constexpr RealField wavelength_field = real(11, 4);  // WL, nm
inline constexpr RealField code_field = real(6, 2);         // CODE

inline constexpr auto record = layout(wavelength_field,  //   1-11   WL, nm
                                      real(7, 3),        //  12-18   GFLOG
                                      code_field,        //  19-24   CODE
                                      real(12, 3),       //  25-36   E
                                      real(5, 1),        //  37-41   XJ
                                      blank(1),          //  42
                                      text(10),          //  43-52   LABEL
                                      real(12, 3),       //  53-64   EP
                                      real(5, 1),        //  65-69   XJP
                                      blank(1),          //  70
                                      text(10),          //  71-80   LABELP
                                      real(6, 2),        //  81-86   GAMMAR
                                      real(6, 2),        //  87-92   GAMMAS
                                      real(6, 2),        //  93-98   GAMMAW
                                      text(4),           //  99-102  REF
                                      integer(2),        // 103-104  NBLO
                                      integer(2),        // 105-106  NBUP
                                      integer(3),        // 107-109  ISO1
                                      real(6, 3),        // 110-115  X1
                                      integer(3),        // 116-118  ISO2
                                      real(6, 3),        // 119-124  X2
                                      text(10),          // 125-134  OTHER1
                                      text(10),          // 135-144  OTHER2
                                      integer(5),        // 145-149  LANDE
                                      integer(5),        // 150-154  LANDEG
                                      integer(6),        // 155-160  ISOSHIFT
                                      real(6, 3));       // 161-166  ALPHA

// The variables of a record's fields, in layout order: `line`'s members as
// references, for reading or writing a whole record.
template <class AnyLine>  // Line or const Line
constexpr auto fields_of(AnyLine& l) {
    return std::tie(l.WL, l.GFLOG, l.CODE, l.E, l.XJ, l.LABEL, l.EP, l.XJP, l.LABELP, l.GAMMAR,
                    l.GAMMAS, l.GAMMAW, l.REF, l.NBLO, l.NBUP, l.ISO1, l.X1, l.ISO2, l.X2, l.OTHER1,
                    l.OTHER2, l.LANDE, l.LANDEG, l.ISOSHIFT, l.ALPHA);
}

// Where each item of the layout stands, and the names of its fields (a
// blank run has none), for telling which field of a record is at fault.
inline constexpr auto spans = item_spans(record);
inline constexpr std::string_view item_names[] = {
    "WL", "GFLOG",  "CODE",   "E",      "XJ",     "",      "LABEL",  "EP",       "XJP",
    "",   "LABELP", "GAMMAR", "GAMMAS", "GAMMAW", "REF",   "NBLO",   "NBUP",     "ISO1",
    "X1", "ISO2",   "X2",     "OTHER1", "OTHER2", "LANDE", "LANDEG", "ISOSHIFT", "ALPHA"};
// What each field holds, in the words of the catalogue's column table.
inline constexpr std::string_view item_meanings[] = {"catalogue wavelength",
                                                     "log gf",
                                                     "species code",
                                                     "lower-level energy",
                                                     "lower-level J",
                                                     "",
                                                     "lower-level label",
                                                     "upper-level energy",
                                                     "upper-level J",
                                                     "",
                                                     "upper-level label",
                                                     "radiative damping",
                                                     "Stark damping",
                                                     "van der Waals damping",
                                                     "reference",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     ""};
static_assert(std::size(item_names) == spans.size() && std::size(item_meanings) == spans.size());

// WL and CODE by their item in the layout, and where they stand.
inline constexpr std::size_t wavelength_item = 0;
inline constexpr std::size_t code_item = 2;
inline constexpr std::size_t wavelength_column = spans[wavelength_item].column;
inline constexpr std::size_t code_column = spans[code_item].column;

// A catalogue file is opened old, for reading only, with a shared lock.
inline constexpr OpenSettings open_settings{.read_only = true, .lock = Lock::shared};

// A lookup examines at most this many records.
inline constexpr std::int32_t scan_limit = 50'000'000;

// A catalogue wavelength matches a typed one within this many nm, the
// difference computed in single precision.
inline constexpr float tolerance = 0.002f;

// The catalogue files: units 10 to 18, one per wavelength band. A band
// runs from its lowest wavelength (which belongs to it) up to the next
// band's.
struct Band {
    std::int32_t unit;
    float lowest;  // nm
};
inline constexpr Band bands[] = {
    {10, -std::numeric_limits<float>::infinity()},
    {11, 100.0f},
    {12, 150.0f},
    {13, 200.0f},
    {14, 300.0f},
    {15, 400.0f},
    {16, 500.0f},
    {17, 600.0f},
    {18, 800.0f},
};
inline constexpr int first_unit = bands[0].unit;
inline constexpr int last_unit = bands[std::size(bands) - 1].unit;

// Reads every field of a catalogue record; false when a field breaks the
// input rules (the fields read before it keep their new values).
bool read_fields(std::string_view record, Line& line);

// The catalogue unit of the band that `wavelength` falls in, as a real
// (10.0 to 18.0); a wavelength that is not a number falls in no band and
// leaves `unit` as it was.
float band_unit(float wavelength, float unit);

// True when a catalogue wavelength lies within the tolerance of the typed
// one (a NaN is never within).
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

}  // namespace kestrel::deck::catalogue
