#include "records/plain_fields.h"

#include <algorithm>
#include <cstring>

#include "records/fields.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kestrel::records {

namespace {

#if defined(__SSE2__)
// The classes of 16 characters, as 16-bit masks.
struct Classes16 {
    std::uint64_t blank, digit, point, sign;
};

inline Classes16 classify_16(const char* chars) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
    auto bits = [](__m128i mask) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(mask)));
    };
    // Digits: '0' <= c <= '9', as a signed comparison of c - '0' - 128.
    const __m128i shifted = _mm_sub_epi8(c, _mm_set1_epi8('0' - 128));
    return {bits(_mm_cmpeq_epi8(c, _mm_set1_epi8(' '))),
            bits(_mm_cmplt_epi8(shifted, _mm_set1_epi8(-128 + 10))),
            bits(_mm_cmpeq_epi8(c, _mm_set1_epi8('.'))),
            bits(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('-')),
                              _mm_cmpeq_epi8(c, _mm_set1_epi8('+'))))};
}
#else
inline Classes16 classify_16(const char* chars) {
    Classes16 classes{0, 0, 0, 0};
    for (unsigned i = 0; i < 16; ++i) {
        const char c = chars[i];
        classes.blank |= std::uint64_t{c == ' '} << i;
        classes.digit |= std::uint64_t{c >= '0' && c <= '9'} << i;
        classes.point |= std::uint64_t{c == '.'} << i;
        classes.sign |= std::uint64_t{c == '-' || c == '+'} << i;
    }
    return classes;
}
#endif

// Classifies the 64 columns of word `w`; `chars` holds `available` of them
// (the rest read as blanks, through a copy, so that nothing past the
// record is read).
inline void classify_word(const char* chars, std::size_t available, std::size_t w,
                          ColumnClasses& classes) {
    std::uint64_t blank = 0, digit = 0, point = 0, sign = 0;
#pragma GCC unroll 4
    for (unsigned part = 0; part < 4; ++part) {
        const std::size_t from = 16 * part;
        Classes16 c{~std::uint64_t{0} & 0xffff, 0, 0, 0};
        if (from + 16 <= available) {
            c = classify_16(chars + from);
        } else if (from < available) {
            char tail[16];
            std::memset(tail, ' ', sizeof tail);
            std::memcpy(tail, chars + from, available - from);
            c = classify_16(tail);
        }
        blank |= c.blank << from;
        digit |= c.digit << from;
        point |= c.point << from;
        sign |= c.sign << from;
    }
    classes.blank[w] = blank;
    classes.digit[w] = digit;
    classes.point[w] = point;
    classes.sign[w] = sign;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KESTREL_HAS_AVX2_PATH 1
// The same classification thirty-two columns at a time, on processors that
// have AVX2; `available` (at most 256) columns of `chars` are read.
__attribute__((target("avx2"))) void classify_avx2(const char* chars, std::size_t available,
                                                   ColumnClasses& classes) {
    const __m256i blank = _mm256_set1_epi8(' ');
    const __m256i point = _mm256_set1_epi8('.');
    const __m256i minus = _mm256_set1_epi8('-');
    const __m256i plus = _mm256_set1_epi8('+');
    const __m256i zero_less_128 = _mm256_set1_epi8('0' - 128);
    const __m256i ten_less_128 = _mm256_set1_epi8(-128 + 10);
    struct Masks {
        std::uint64_t blank, digit, point, sign;
    };
    // The masks of the 32 columns from `from`; blanks past `available`.
    auto classify_32 = [&](std::size_t from) __attribute__((target("avx2"))) {
        __m256i c = blank;
        if (from + 32 <= available) {
            c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars + from));
        } else if (from < available) {
            char tail[32];
            std::memset(tail, ' ', sizeof tail);
            std::memcpy(tail, chars + from, available - from);
            c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tail));
        }
        auto bits = [](__m256i mask) __attribute__((target("avx2"))) {
            return static_cast<std::uint64_t>(
                static_cast<std::uint32_t>(_mm256_movemask_epi8(mask)));
        };
        const __m256i shifted = _mm256_sub_epi8(c, zero_less_128);
        return Masks{
            bits(_mm256_cmpeq_epi8(c, blank)), bits(_mm256_cmpgt_epi8(ten_less_128, shifted)),
            bits(_mm256_cmpeq_epi8(c, point)),
            bits(_mm256_or_si256(_mm256_cmpeq_epi8(c, minus), _mm256_cmpeq_epi8(c, plus)))};
    };
    for (std::size_t w = 0; 64 * w < available; ++w) {
        const Masks low = classify_32(64 * w);
        const Masks high = classify_32(64 * w + 32);
        classes.blank[w] = low.blank | high.blank << 32;
        classes.digit[w] = low.digit | high.digit << 32;
        classes.point[w] = low.point | high.point << 32;
        classes.sign[w] = low.sign | high.sign << 32;
    }
}

const bool has_avx2 = __builtin_cpu_supports("avx2");
#endif

// Each column takes the bit of the column `by` places to its left. When no
// field runs over a word's end, no bit needs to cross into the next word:
// every use of a shifted bit is masked by "in the same field".
template <std::size_t Words, bool Across>
inline ColumnBits shifted(const ColumnBits& bits, unsigned by) {
    ColumnBits result{};
#pragma GCC unroll 4
    for (std::size_t w = 0; w < Words; ++w) {
        result[w] = bits[w] << by;
        if (Across && w > 0) result[w] |= bits[w - 1] >> (64 - by);
    }
    return result;
}

template <std::size_t Words>
void classify(std::string_view record, std::size_t columns, ColumnClasses& classes) {
    const std::size_t available = std::min(record.size(), columns);
#if defined(KESTREL_HAS_AVX2_PATH)
    if (has_avx2) {
        classify_avx2(record.data(), available, classes);
        return;
    }
#endif
#pragma GCC unroll 4
    for (std::size_t w = 0; w < Words; ++w) {
        const std::size_t from = 64 * w;
        if (from >= available) break;  // columns never looked at
        classify_word(record.data() + from, std::min<std::size_t>(available - from, 64), w,
                      classes);
    }
}

template <std::size_t Words, bool Across>
bool all_plain_in(std::string_view record, const PlainMasks& masks) {
    ColumnClasses c;
    classify<Words>(record, masks.columns, c);
    const ColumnBits& same = masks.same;  // the column to the left is in the same field

    const ColumnBits blank_before = shifted<Words, Across>(c.blank, 1);
    const ColumnBits digit_before = shifted<Words, Across>(c.digit, 1);

    std::uint64_t bad = 0;
    std::uint64_t borrow = 0;  // out of a field that runs into the next word
#pragma GCC unroll 4
    for (std::size_t w = 0; w < Words; ++w) {
        const std::uint64_t numeric = masks.numeric[w];
        const std::uint64_t blank = c.blank[w];
        const std::uint64_t digit = c.digit[w];
        const std::uint64_t point = c.point[w];
        const std::uint64_t sign = c.sign[w];
        const std::uint64_t left = same[w];
        // Nothing but blanks, digits, points and signs.
        bad |= numeric & ~(blank | digit | point | sign);
        // Right-justified: a blank only after a blank.
        bad |= blank & left & ~blank_before[w];
        // A sign only first, at the field's start or after a blank.
        bad |= sign & numeric & ~(masks.starts[w] | (blank_before[w] & left));
        // No point in an integer field.
        bad |= point & masks.integers[w];
        // At most one point in a real field: with a stop put in each
        // field's last column, subtracting the fields' first columns
        // clears the lowest point (or the stop) of every field and no
        // other bit; a point still set is a second one.
        const std::uint64_t points = (point & numeric) | masks.ends[w];
        const std::uint64_t less_starts = points - masks.starts[w];
        const std::uint64_t cleared = less_starts - borrow;
        borrow = (points < masks.starts[w] || less_starts < borrow) ? 1 : 0;
        bad |= point & numeric & points & cleared;
        // A filled field ends in a digit, or in a point after a digit.
        bad |= masks.ends[w] & ~blank & ~(digit | (point & digit_before[w] & left));
    }
    return bad == 0;
}

}  // namespace

void classify_columns(std::string_view record, std::size_t columns, ColumnClasses& classes) {
    classify<plain_words>(record, columns, classes);
}

bool all_plain(std::string_view record, const PlainMasks& masks) {
    if (!masks.checkable || record.size() < masks.columns) return false;
    // The number of words and whether a field runs over a word's end are
    // fixed per layout; each combination has its own unrolled check.
    if (masks.across_words) {
        switch (masks.words) {
            case 0: return true;
            case 1: return all_plain_in<1, true>(record, masks);
            case 2: return all_plain_in<2, true>(record, masks);
            case 3: return all_plain_in<3, true>(record, masks);
            default: return all_plain_in<4, true>(record, masks);
        }
    }
    switch (masks.words) {
        case 0: return true;
        case 1: return all_plain_in<1, false>(record, masks);
        case 2: return all_plain_in<2, false>(record, masks);
        case 3: return all_plain_in<3, false>(record, masks);
        default: return all_plain_in<4, false>(record, masks);
    }
}

float plain_real(std::string_view field, int decimals) {
    // Plain: leading blanks, an optional sign, digits and at most one point.
    bool negative = false;
    bool point = false;
    std::uint64_t digits = 0;
    int count = 0;
    int scale = decimals;
    for (const char c : field) {
        if (c >= '0') {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            ++count;
            if (point) ++scale;
        } else if (c == '.') {
            point = true;
            scale = 0;
        } else if (c == '-') {
            negative = true;
        }
    }
    // An integer of at most 24 bits divided by an exact power of ten is one
    // correctly rounded operation; anything else takes the full way.
    static constexpr float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                       1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    if (count <= 19 && digits <= (std::uint64_t{1} << 24) && scale <= 10) {
        const float value = static_cast<float>(digits) / powers[scale];
        return negative ? -value : value;
    }
    float value = 0;
    read_real(field, decimals, value);
    return value;
}

}  // namespace kestrel::records
