#include "records/fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "records/exact_decimal.h"

namespace kestrel::records {

namespace {

void fill(char* out, int count, char c) {
    std::memset(out, c, static_cast<std::size_t>(count));
}

// Right-justifies `text` in `width` columns (the caller has checked it fits).
void right_justify(char* out, int width, std::string_view text) {
    const int pad = width - static_cast<int>(text.size());
    fill(out, pad, ' ');
    std::memcpy(out + pad, text.data(), text.size());
}

}  // namespace

void write_real(char* out, int width, int decimals, float value) {
    if (std::isnan(value)) {
        if (width >= 3) {
            right_justify(out, width, "NaN");
        } else {
            fill(out, width, '*');
        }
        return;
    }
    const bool negative = std::signbit(value) && value != 0.0f;  // an exact zero has no sign
    if (std::isinf(value)) {
        const int sign = negative ? 1 : 0;
        const std::string_view word = width >= 8 + sign ? "Infinity" : "Inf";
        const int needed = sign + static_cast<int>(word.size());
        if (needed > width) {
            fill(out, width, '*');
            return;
        }
        fill(out, width - needed, ' ');
        if (negative) out[width - needed] = '-';
        std::memcpy(out + width - static_cast<int>(word.size()), word.data(), word.size());
        return;
    }
    // The point and the fraction digits alone need decimals + 1 columns.
    if (decimals < 0 || decimals + 1 > width) {
        fill(out, width, '*');
        return;
    }
    // std::to_chars with a precision rounds the exact binary value, ties to
    // even; the digits of the largest float fit in 39 places.
    char digits[48 + max_field_width];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, std::fabs(value),
                                         std::chars_format::fixed, decimals);
    if (ec != std::errc{}) {
        fill(out, width, '*');
        return;
    }
    std::string_view text(digits, static_cast<std::size_t>(end - digits));
    // to_chars gives "I.FFF" (or "I" with no decimals); the field always has
    // the point, and a zero integer part has no digits of its own.
    const std::size_t point = text.find('.');
    std::string_view integer_part = text.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (integer_part == "0") integer_part = {};
    const int sign = negative ? 1 : 0;
    int needed = sign + static_cast<int>(integer_part.size()) + 1 + decimals;
    if (needed > width) {
        fill(out, width, '*');
        return;
    }
    const bool leading_zero = integer_part.empty() && needed < width;
    if (leading_zero) ++needed;
    char* p = out;
    fill(p, width - needed, ' ');
    p += width - needed;
    if (negative) *p++ = '-';
    if (leading_zero) *p++ = '0';
    // Either part may be empty, with no data behind it: copy, never memcpy.
    p = std::copy(integer_part.begin(), integer_part.end(), p);
    *p++ = '.';
    std::copy(fraction.begin(), fraction.end(), p);
}

void write_integer(char* out, int width, std::int32_t value) {
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<int>(end - digits);
    if (ec != std::errc{} || length > width) {
        fill(out, width, '*');
        return;
    }
    right_justify(out, width, {digits, static_cast<std::size_t>(length)});
}

void write_text(char* out, int width, std::string_view text) {
    const auto length = static_cast<int>(text.size());
    if (width > length) {
        right_justify(out, width, text);
    } else {
        std::memcpy(out, text.data(), static_cast<std::size_t>(width));
    }
}

namespace {

// A real field after its syntax has been checked: a NaN, an infinity, or
// sign * digits * 10^exponent, where digits holds the significant digits
// (no leading zeros) of the typed number.
struct Decimal {
    enum class Kind { number, nan, infinity } kind = Kind::number;
    bool negative = false;
    // Enough significant digits to decide every rounding of a float or a
    // double: the exact midpoint between two doubles has at most 767
    // significant digits. Digits beyond are folded into one sticky digit.
    static constexpr int max_digits = 780;
    char digits[max_digits + 1];
    int count = 0;
    bool sticky = false;        // a non-zero digit was dropped beyond max_digits
    std::int64_t exponent = 0;  // power of ten of the last digit kept
    std::uint64_t leading = 0;  // the first (up to 19) digits as an integer
};

constexpr bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
constexpr int lower(int c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Blanks, and before the first other character also tab, line feed,
// vertical tab, form feed and carriage return, are skipped.
constexpr bool is_leading_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the words NaN, Inf and Infinity (blanks ignored, any case).
bool scan_word(std::string_view rest, bool signed_, Decimal& number) {
    char word[9];
    std::size_t length = 0;
    for (char c : rest) {
        if (c == ' ') continue;
        if (length == sizeof word - 1) return false;
        word[length++] = static_cast<char>(lower(static_cast<unsigned char>(c)));
    }
    const std::string_view text(word, length);
    if (text == "inf" || text == "infinity") {
        number.kind = Decimal::Kind::infinity;
        return true;
    }
    if (text == "nan" && !signed_) {
        number.kind = Decimal::Kind::nan;
        return true;
    }
    return false;
}

bool scan_real(std::string_view field, int decimals, Decimal& number) {
    const std::size_t n = field.size();
    std::size_t i = 0;
    while (i < n && is_leading_space(field[i]))
        ++i;
    // The next character that is not a blank, or -1 at the end of the field.
    auto peek = [&]() -> int {
        while (i < n && field[i] == ' ')
            ++i;
        return i < n ? static_cast<unsigned char>(field[i]) : -1;
    };

    int c = peek();
    bool signed_ = false;
    if (c == '+' || c == '-') {
        number.negative = c == '-';
        signed_ = true;
        ++i;
        c = peek();
    }
    if (c == -1) {  // an empty or sign-only field is zero
        number.negative = false;
        return true;
    }
    if (lower(c) == 'i' || lower(c) == 'n') return scan_word(field.substr(i), signed_, number);

    bool point = false;
    bool any_digit = false;
    std::int64_t fraction_digits = 0;
    std::int64_t dropped = 0;  // significant digits beyond max_digits
    for (;; ++i) {
        c = peek();
        if (is_digit(c)) {
            any_digit = true;
            if (point) ++fraction_digits;
            if (number.count == 0 && c == '0') continue;  // a leading zero
            if (number.count < Decimal::max_digits) {
                if (number.count < 19) {
                    number.leading = number.leading * 10 + static_cast<std::uint64_t>(c - '0');
                }
                number.digits[number.count++] = static_cast<char>(c);
            } else {
                ++dropped;
                number.sticky |= c != '0';
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any_digit) return false;

    std::int64_t exponent = 0;
    bool has_exponent = false;
    const int letter = lower(c);
    if (letter == 'e' || letter == 'd' || letter == 'q') {
        ++i;
        c = peek();
        has_exponent = true;
    } else if (c == '+' || c == '-') {
        has_exponent = true;  // the sign-only form: 1.5-3
    }
    if (has_exponent) {
        bool exponent_negative = false;
        if (c == '+' || c == '-') {
            exponent_negative = c == '-';
            ++i;
            c = peek();
        }
        if (!is_digit(c)) return false;
        for (; is_digit(c); ++i, c = peek()) {
            // Saturates far beyond any representable value.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
        }
        if (exponent_negative) exponent = -exponent;
    }
    if (c != -1) return false;

    const std::int64_t scale = point ? fraction_digits : decimals;
    number.exponent = exponent - scale + dropped;
    return true;
}

template <class Real>
Real signed_value(bool negative, Real magnitude) {
    return negative ? -magnitude : magnitude;
}

// The nearest Real to the scanned decimal, ties to even.
template <class Real>
Real to_nearest(Decimal& number) {
    constexpr Real infinity = std::numeric_limits<Real>::infinity();
    if (number.kind == Decimal::Kind::nan) return std::numeric_limits<Real>::quiet_NaN();
    if (number.kind == Decimal::Kind::infinity) return signed_value(number.negative, infinity);
    if (number.count == 0) return signed_value(number.negative, Real{0});

    // The fast way (records/exact_decimal.h), for at most 19 digits kept
    // whole.
    if (Real v{}; number.count <= 19 && !number.sticky &&
                  exact_decimal<Real>(number.leading, number.exponent, v)) {
        return signed_value(number.negative, v);
    }

    // The value lies in [10^(position-1), 10^position).
    const std::int64_t position = number.count + number.exponent;
    if (position > 400) return signed_value(number.negative, infinity);
    if (position < -400) return signed_value(number.negative, Real{0});

    char text[Decimal::max_digits + 32];
    std::memcpy(text, number.digits, static_cast<std::size_t>(number.count));
    int length = number.count;
    std::int64_t exponent = number.exponent;
    if (number.sticky) {  // lies strictly above the digits kept, far below the next
        text[length++] = '1';
        --exponent;
    }
    text[length++] = 'e';
    const auto [end, ec] = std::to_chars(text + length, text + sizeof text, exponent);
    (void)ec;  // a 64-bit integer always fits
    Real magnitude{};
    const auto result = std::from_chars(text, end, magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        magnitude = position > 0 ? infinity : Real{0};
    }
    return signed_value(number.negative, magnitude);
}

}  // namespace

bool read_real(std::string_view field, int decimals, float& value) {
    Decimal number;
    if (!scan_real(field, decimals, number)) return false;
    value = to_nearest<float>(number);
    return true;
}

bool read_double(std::string_view field, int decimals, double& value) {
    Decimal number;
    if (!scan_real(field, decimals, number)) return false;
    value = to_nearest<double>(number);
    return true;
}

bool read_integer(std::string_view field, std::int32_t& value) {
    std::size_t i = 0;
    const std::size_t n = field.size();
    while (i < n && field[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    // Accumulates the magnitude; anything past 2^31 is out of range anyway.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; i < n; ++i) {
        const char c = field[i];
        if (c == ' ') continue;
        if (!is_digit(c)) return false;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) return false;
    }
    if (!negative && magnitude == limit) return false;
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

void read_text(std::string_view present, std::size_t width, char* variable, std::size_t length) {
    // The field is `present` followed by blanks up to `width` columns. A
    // narrower field fills the variable from the left; a wider one gives it
    // its rightmost `length` columns.
    const std::size_t skip = width > length ? width - length : 0;
    const std::size_t from = std::min(present.size(), skip);
    const std::size_t n = std::min(present.size() - from, length);
    std::copy_n(present.data() + from, n, variable);  // a missing field has no data at all
    std::memset(variable + n, ' ', length - n);
}

}  // namespace kestrel::records
