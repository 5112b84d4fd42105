// The line catalogue: one file per wavelength band (rules/bands.h), of
// 166-column records, one spectral line each. Everything both kestrel and
// its checker know of a catalogue record lives here: its fields and
// columns, how it is opened, and when a record matches a typed line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <tuple>

#include "records/field_table.h"
#include "records/layout.h"
#include "records/text.h"
#include "records/units.h"
#include "rules/bands.h"

namespace kestrel::rules::line_catalogue {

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

// The catalogue record, field by field in the order of its columns: its
// name, columns, kind and decimals, what it holds (in the words of the
// catalogue's column table, for findings), and the member of Line it fills.
// Everything else about the record derives from this table.
inline constexpr auto record_fields = std::tuple{
    field("WL", real(11, 4), &Line::WL, "catalogue wavelength"),          //   1-11, nm
    field("GFLOG", real(7, 3), &Line::GFLOG, "log gf"),                   //  12-18
    field("CODE", real(6, 2), &Line::CODE, "species code"),               //  19-24
    field("E", real(12, 3), &Line::E, "lower-level energy"),              //  25-36
    field("XJ", real(5, 1), &Line::XJ, "lower-level J"),                  //  37-41
    gap(blank(1)),                                                        //  42
    field("LABEL", text(10), &Line::LABEL, "lower-level label"),          //  43-52
    field("EP", real(12, 3), &Line::EP, "upper-level energy"),            //  53-64
    field("XJP", real(5, 1), &Line::XJP, "upper-level J"),                //  65-69
    gap(blank(1)),                                                        //  70
    field("LABELP", text(10), &Line::LABELP, "upper-level label"),        //  71-80
    field("GAMMAR", real(6, 2), &Line::GAMMAR, "radiative damping"),      //  81-86
    field("GAMMAS", real(6, 2), &Line::GAMMAS, "Stark damping"),          //  87-92
    field("GAMMAW", real(6, 2), &Line::GAMMAW, "van der Waals damping"),  //  93-98
    field("REF", text(4), &Line::REF, "reference"),                       //  99-102
    field("NBLO", integer(2), &Line::NBLO),                               // 103-104
    field("NBUP", integer(2), &Line::NBUP),                               // 105-106
    field("ISO1", integer(3), &Line::ISO1),                               // 107-109
    field("X1", real(6, 3), &Line::X1),                                   // 110-115
    field("ISO2", integer(3), &Line::ISO2),                               // 116-118
    field("X2", real(6, 3), &Line::X2),                                   // 119-124
    field("OTHER1", text(10), &Line::OTHER1),                             // 125-134
    field("OTHER2", text(10), &Line::OTHER2),                             // 135-144
    field("LANDE", integer(5), &Line::LANDE),                             // 145-149
    field("LANDEG", integer(5), &Line::LANDEG),                           // 150-154
    field("ISOSHIFT", integer(6), &Line::ISOSHIFT),                       // 155-160
    field("ALPHA", real(6, 3), &Line::ALPHA),                             // 161-166
};

inline constexpr auto record = layout_of(record_fields);

// The variables of a record's fields, in layout order: `line`'s members as
// references, for reading or writing a whole record.
template <class AnyLine>  // Line or const Line
constexpr auto fields_of(AnyLine& l) {
    return variables_of(record_fields, l);
}

// Where each item of the layout stands, and the names of its fields (a
// blank run has none), for telling which field of a record is at fault.
inline constexpr auto spans = item_spans(record);
// The columns of a whole record.
inline constexpr std::size_t record_width = spans.back().column + spans.back().width;
inline constexpr auto item_names = names_of(record_fields);
// What each field holds, in the words of the catalogue's column table.
inline constexpr auto item_meanings = meanings_of(record_fields);

// The two fields a lookup converts in every record: WL, nm, and CODE.
inline constexpr std::size_t wavelength_item = index_of(record_fields, "WL");
inline constexpr std::size_t code_item = index_of(record_fields, "CODE");
inline constexpr RealField wavelength_field = std::get<wavelength_item>(record_fields).item;
inline constexpr RealField code_field = std::get<code_item>(record_fields).item;

// Where WL and CODE stand.
inline constexpr std::size_t wavelength_column = spans[wavelength_item].column;
inline constexpr std::size_t code_column = spans[code_item].column;

// A catalogue file is opened old, for reading only, with a shared lock.
inline constexpr OpenSettings open_settings{.read_only = true, .lock = Lock::shared};

// A lookup examines at most this many records.
inline constexpr std::int32_t scan_limit = 50'000'000;

// A catalogue wavelength matches a typed one within this many nm, the
// difference computed in single precision.
inline constexpr float tolerance = 0.002f;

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

}  // namespace kestrel::rules::line_catalogue
