#include "records/plain_fields.h"

#include <cstring>

#include "records/fields.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrel::records {

namespace {

void set_bits(std::array<std::uint64_t, ColumnClasses::words>& words, std::size_t column,
              std::uint64_t bits) {
    // `column` is a multiple of 16, so 16 bits never straddle two words.
    words[column / 64] |= bits << (column % 64);
}

#if defined(__SSE2__)
void classify_16(const char* chars, std::size_t column, ColumnClasses& classes) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
    auto bits = [](__m128i mask) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(mask)));
    };
    // Digits: '0' <= c <= '9', as a signed comparison of c - '0' + 128.
    const __m128i shifted = _mm_sub_epi8(c, _mm_set1_epi8('0' - 128));
    const __m128i digits = _mm_cmplt_epi8(shifted, _mm_set1_epi8(-128 + 10));
    set_bits(classes.digit, column, bits(digits));
    set_bits(classes.blank, column, bits(_mm_cmpeq_epi8(c, _mm_set1_epi8(' '))));
    set_bits(classes.point, column, bits(_mm_cmpeq_epi8(c, _mm_set1_epi8('.'))));
    set_bits(classes.sign, column,
             bits(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('-')),
                               _mm_cmpeq_epi8(c, _mm_set1_epi8('+')))));
}
#else
void classify_16(const char* chars, std::size_t column, ColumnClasses& classes) {
    std::uint64_t blank = 0, digit = 0, point = 0, sign = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        const char c = chars[i];
        blank |= std::uint64_t{c == ' '} << i;
        digit |= std::uint64_t{c >= '0' && c <= '9'} << i;
        point |= std::uint64_t{c == '.'} << i;
        sign |= std::uint64_t{c == '-' || c == '+'} << i;
    }
    set_bits(classes.blank, column, blank);
    set_bits(classes.digit, column, digit);
    set_bits(classes.point, column, point);
    set_bits(classes.sign, column, sign);
}
#endif

// Bits [start, start + width) of a class, width at most 64.
std::uint64_t field_bits(const std::array<std::uint64_t, ColumnClasses::words>& words,
                         std::size_t start, std::size_t width) {
    const std::size_t word = start / 64;
    const std::size_t shift = start % 64;
    std::uint64_t bits = words[word] >> shift;
    if (shift != 0 && word + 1 < ColumnClasses::words) bits |= words[word + 1] << (64 - shift);
    return width == 64 ? bits : bits & ((std::uint64_t{1} << width) - 1);
}

}  // namespace

void classify_columns(std::string_view record, std::size_t columns, ColumnClasses& classes) {
    std::size_t column = 0;
    for (; column + 16 <= columns; column += 16) classify_16(record.data() + column, column, classes);
    if (column < columns) {
        // The last few columns, through a copy, so nothing past the record is read.
        char tail[16];
        std::memset(tail, 0, sizeof tail);
        std::memcpy(tail, record.data() + column, columns - column);
        classify_16(tail, column, classes);
    }
}

bool is_plain(const ColumnClasses& classes, PlainField field) {
    const std::uint64_t all = field.width == 64 ? ~std::uint64_t{0}
                                                : (std::uint64_t{1} << field.width) - 1;
    const std::uint64_t filled = ~field_bits(classes.blank, field.start, field.width) & all;
    if (filled == 0) return true;  // an all-blank field is zero
    // Right-justified: blanks only before the first other character.
    const int first = std::countr_zero(filled);
    if (filled != (all & ~((std::uint64_t{1} << first) - 1))) return false;
    const std::uint64_t digits = field_bits(classes.digit, field.start, field.width) & filled;
    const std::uint64_t points = field_bits(classes.point, field.start, field.width) & filled;
    const std::uint64_t signs = field_bits(classes.sign, field.start, field.width) & filled;
    if ((filled & ~(digits | points | signs)) != 0) return false;
    if ((signs & ~(std::uint64_t{1} << first)) != 0) return false;  // a sign leads, or none
    if (std::popcount(points) > (field.real ? 1 : 0)) return false;
    return digits != 0;
}

float plain_real(std::string_view field, int decimals) {
    // Plain: leading blanks, an optional sign, digits and at most one point.
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    std::uint64_t digits = 0;
    int count = 0;
    int scale = decimals;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '.') {
            scale = static_cast<int>(field.size() - i - 1);
            continue;
        }
        digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
        ++count;
    }
    // An integer of at most 24 bits divided by an exact power of ten is
    // one correctly rounded operation; anything else takes the full way.
    static constexpr float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                       1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    if (count <= 19 && digits <= (std::uint64_t{1} << 24) && scale >= 0 && scale <= 10) {
        const float value = static_cast<float>(digits) / powers[scale];
        return negative ? -value : value;
    }
    float value = 0;
    read_real(field, decimals, value);
    return value;
}

}  // namespace kestrel::records
