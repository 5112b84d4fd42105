// A catalogue record's columns read as numbers straight from their text,
// as the directory check reads every record: CODE as a key, a usual WL in
// units of its last decimal, a level energy written the usual way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"
#include "rules/wavelength_window.h"

namespace kestrel::rules {

// The value of eight digits in the bytes of `chars`, the first in the
// lowest byte; a byte whose low half is 0 (a blank read as a zero, or a
// byte cleared) is a zero.
inline std::uint64_t eight_digits(std::uint64_t chars) {
    std::uint64_t x = chars & 0x0f0f0f0f0f0f0f0fu;
    x = (x * 10 + (x >> 8)) & 0x00ff00ff00ff00ffu;
    x = (x * 100 + (x >> 16)) & 0x0000ffff0000ffffu;
    return (x * 10000 + (x >> 32)) & 0xffffffffu;
}

// The CODE text of a record as a number, equal for equal texts, from the
// record's lookup columns: the 8 columns that end with CODE read at once,
// CODE's the top ones (a copy of CODE's 6 alone into a word would be two
// stores that the load of the word waits for).
inline constexpr std::size_t code_width =
    static_cast<std::size_t>(rules::line_catalogue::code_field.width);
static_assert(code_width <= sizeof(std::uint64_t) &&
              rules::line_catalogue::code_column + code_width >= sizeof(std::uint64_t) &&
              rules::line_catalogue::code_column + code_width <= rules::lookup_columns);
inline std::uint64_t code_key(const char* columns) {
    std::uint64_t key = 0;
    std::memcpy(&key, columns + rules::line_catalogue::code_column + code_width - sizeof key,
                sizeof key);
    return key >> (8 * (sizeof key - code_width));
}
inline std::uint64_t code_key(std::string_view columns) {
    return code_key(columns.data());
}

// A usual WL text in units of its last decimal: its digits, the point
// skipped, blanks read as zeros. The digits before the point and those
// after it are each read as one word.
inline std::int64_t usual_units(const char* wl_field) {
    using namespace rules::wavelength_text;
    constexpr std::size_t after = width - point - 1;  // the decimals
    static_assert(point <= 8 && after <= 8 && width >= 8);
    std::uint64_t before_point = 0;
    std::uint64_t after_point = 0;
    std::memcpy(&before_point, wl_field, sizeof before_point);
    std::memcpy(&after_point, wl_field + width - 8, sizeof after_point);
    // The columns before the point at the high end, zeros before them; the
    // decimals at the high end, the columns before them cleared.
    before_point = point == 0 ? 0 : before_point << (8 * (8 - point));
    after_point = after == 0 ? 0 : after_point & (~std::uint64_t{0} << (8 * (8 - after)));
    return static_cast<std::int64_t>(eight_digits(before_point) *
                                         static_cast<std::uint64_t>(units_per_nm) +
                                     eight_digits(after_point));
}
inline std::int64_t usual_units(std::string_view wl_field) {
    return usual_units(wl_field.data());
}

// The level energies' fields, 12 columns with 3 decimals ("%12.3f").
inline constexpr std::size_t e_item = records::index_of(rules::line_catalogue::record_fields, "E");
inline constexpr std::size_t ep_item =
    records::index_of(rules::line_catalogue::record_fields, "EP");
inline constexpr records::ItemSpan e_span = rules::line_catalogue::spans[e_item];
inline constexpr records::ItemSpan ep_span = rules::line_catalogue::spans[ep_item];
static_assert(e_span.decimals == 3 && ep_span.decimals == 3 && e_span.width == 12 &&
              ep_span.width == 12);

// A level energy of a plain field written "%12.3f", in thousandths of
// cm⁻¹, its magnitude (a minus sign marks a predicted level); false when
// the point is not in its place. A plain field holds blanks, a sign,
// digits and one point: only the digits have 0x10 set, and every other
// byte reads as a zero.
inline bool usual_energy(const char* field, std::int64_t& thousandths) {
    constexpr std::size_t width = 12;
    constexpr std::size_t point = 8;
    if (field[point] != '.') return false;
    std::uint64_t before = 0;
    std::uint64_t after = 0;
    std::memcpy(&before, field, sizeof before);
    std::memcpy(&after, field + width - 8, sizeof after);
    before &= ((before >> 4) & 0x0101010101010101u) * 0x0f;
    after &= ~std::uint64_t{0} << (8 * (8 - (width - point - 1)));
    thousandths = static_cast<std::int64_t>(eight_digits(before) * 1000 + eight_digits(after));
    return true;
}

}  // namespace kestrel::rules
