// Editing of one fixed-column field, in both directions.
//
// Output functions write exactly `width` characters at `out`. Input
// functions read the characters of one field (a record's columns, already
// cut to the field; columns missing at the end of a short record are simply
// absent, which reads the same as blanks) and return false when the text
// breaks the input rules; the caller turns that into the conversion report.
//
// None of these allocate, consult a locale or touch a stream: the real and
// integer readers run for every field of every catalogue record examined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrel::records {

// The widest numeric field kestrel's layouts may declare. Output of a real
// needs a scratch area of about width + 45 characters, kept on the stack.
inline constexpr int max_field_width = 256;

// Real, fixed point: exact rounding of the stored value to `decimals`
// digits, ties to even; "-" for a negative value (also one that rounds to
// zero), never for an exact zero; "0" before the point only if a column is
// free; NaN, Infinity/Inf; asterisks when the value does not fit.
// Requires 0 < width <= max_field_width and 0 <= decimals.
void write_real(char* out, int width, int decimals, float value);

// Integer: right-justified digits with "-" when negative; asterisks when
// they do not fit. Requires 0 < width <= max_field_width.
void write_integer(char* out, int width, std::int32_t value);

// Text of `width` columns from a variable of `text.size()` characters:
// blanks then the whole text when the field is wider, else its first
// `width` characters.
void write_text(char* out, int width, std::string_view text);

// Real input with `decimals` implied decimals (used only when the digits
// have no decimal point). Blanks are ignored anywhere; an empty or sign-only
// field is zero. Accepts an exponent after E, D or Q (either case) or a
// bare signed exponent (1.5-3), and NaN, Inf, Infinity in any case. The
// result is the nearest single-precision value, ties to even; a value beyond
// the range is an infinity of its sign, one below it the nearest value
// (possibly zero).
bool read_real(std::string_view field, int decimals, float& value);

// The same syntax and rules, rounded to double precision instead. The
// console reader uses it for a real-like answer given to an integer item.
bool read_double(std::string_view field, int decimals, double& value);

// Integer input: blanks ignored anywhere, an optional leading sign, digits;
// empty or sign-only is zero; the 32-bit signed range is checked.
bool read_integer(std::string_view field, std::int32_t& value);

// Text input: a field of `width` columns, of which `present` (at most
// `width`) are in the record and the rest are blanks, into a variable of
// `length` characters: when the field is narrower, its characters then
// blanks; otherwise the rightmost `length` characters of the field.
void read_text(std::string_view present, std::size_t width, char* variable, std::size_t length);

}  // namespace kestrel::records
