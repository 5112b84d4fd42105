#include "records/plain_fields.h"

#include <algorithm>
#include <cstring>

#include "records/exact_decimal.h"
#include "records/fields.h"
#include "records/plain_parts.h"
#include "records/wide_instructions.h"

namespace kestrel::records {

namespace {

using plain_parts::second_point;

// The classes of 16 characters, as 16-bit masks.
struct Classes16 {
    std::uint64_t blank, digit, point, sign;
};

#if defined(KESTREL_HAS_SSE2_PATH)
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

// The rules of a plain field, for every numeric field at once.
template <std::size_t Words, bool Across>
__attribute__((always_inline)) inline bool check_plain(const ColumnClasses& c,
                                                       const PlainMasks& masks) {
    const ColumnBits& same = masks.same;  // the column to the left is in the same field
    const ColumnBits blank_before = shifted<Words, Across>(c.blank, 1);
    const ColumnBits digit_before = shifted<Words, Across>(c.digit, 1);

    std::uint64_t bad = 0;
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
        // A filled field ends in a digit, or in a point after a digit.
        bad |= masks.ends[w] & ~blank & ~(digit | (point & digit_before[w] & left));
    }
    return bad == 0 && !second_point<Words>(c.point, masks);
}

template <std::size_t Words>
void classify(std::string_view record, std::size_t columns, ColumnClasses& classes) {
    const std::size_t available = std::min(record.size(), columns);
#pragma GCC unroll 4
    for (std::size_t w = 0; w < Words; ++w) {
        const std::size_t from = 64 * w;
        if (from >= available) break;  // columns never looked at
        classify_word(record.data() + from, std::min<std::size_t>(available - from, 64), w,
                      classes);
    }
}

template <std::size_t Words, bool Across>
bool plain_portable(std::string_view record, const PlainMasks& masks) {
    ColumnClasses c;
    classify<Words>(record, masks.columns, c);
    return check_plain<Words, Across>(c, masks);
}

#if defined(KESTREL_HAS_AVX2_PATH)
namespace avx2 {

using namespace plain_parts::avx2;

// The columns of `Parts` parts of 32 (the layout's columns, at least 32,
// rounded up), the last part moved back to end at the last column
// (overlapping the one before); `points` gets the points. The classes of
// the column to the left of each part's come from the part before, but for
// a last part moved back, which reads its own.
template <std::size_t Parts>
__attribute__((target("avx2"))) inline bool plain(const char* chars, const PlainMasks& masks,
                                                  ColumnBits& points) {
    const std::size_t last_at = masks.columns - 32;  // the record has every column
    // Every part in its place but a last one moved back (one part alone
    // is in its place).
    constexpr std::size_t in_place = Parts >= 2 ? Parts - 1 : 1;
    __m256i before = _mm256_setzero_si256();
    __m256i bad = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (std::size_t part = 0; part < in_place; ++part)
        check_part(masks, part, classes(load(chars + 32 * part)), before, bad, points);
    if constexpr (Parts >= 2) {
        constexpr std::size_t from = 32 * (Parts - 1);
        const __m256i here = classes(load(chars + last_at));
        const __m256i left =
            last_at == from ? shifted_in(before, here) : classes(load(chars + last_at - 1));
        bad = _mm256_or_si256(bad, part_bad_columns(masks, last_at, here, left));
        points[from / 64] |= (point_bits(here) >> (from - last_at)) << (from % 64);
    }
    return _mm256_testz_si256(bad, bad);
}

}  // namespace avx2

template <std::size_t Parts>
__attribute__((target("avx2"))) bool plain_avx2(std::string_view record, const PlainMasks& masks) {
    constexpr std::size_t words = (Parts + 1) / 2;
    ColumnBits points{};
    if (!avx2::plain<Parts>(record.data(), masks, points)) return false;
    return !second_point<words>(points, masks);
}
#endif

template <bool Across>
bool portable_by_words(std::string_view record, const PlainMasks& masks) {
    // The number of words is fixed per layout; each has its own unrolled check.
    switch (masks.words) {
        case 1: return plain_portable<1, Across>(record, masks);
        case 2: return plain_portable<2, Across>(record, masks);
        case 3: return plain_portable<3, Across>(record, masks);
        default: return plain_portable<4, Across>(record, masks);
    }
}

}  // namespace

void classify_columns(std::string_view record, std::size_t columns, ColumnClasses& classes) {
    classify<plain_words>(record, columns, classes);
}

bool all_plain(std::string_view record, const PlainMasks& masks) {
    if (!masks.checkable || record.size() < masks.columns) return false;
    if (masks.words == 0) return true;
#if defined(KESTREL_HAS_AVX2_PATH)
    if (has_avx2 && masks.columns >= 32) {
        // The number of parts of 32 columns is fixed per layout; each has
        // its own check, unrolled.
        switch ((masks.columns + 31) / 32) {
            case 1: return plain_avx2<1>(record, masks);
            case 2: return plain_avx2<2>(record, masks);
            case 3: return plain_avx2<3>(record, masks);
            case 4: return plain_avx2<4>(record, masks);
            case 5: return plain_avx2<5>(record, masks);
            case 6: return plain_avx2<6>(record, masks);
            case 7: return plain_avx2<7>(record, masks);
            default: return plain_avx2<8>(record, masks);
        }
    }
#endif
    return detail::all_plain_portable(record, masks);
}

bool detail::all_plain_portable(std::string_view record, const PlainMasks& masks) {
    if (!masks.checkable || record.size() < masks.columns) return false;
    if (masks.words == 0) return true;
    return masks.across_words ? portable_by_words<true>(record, masks)
                              : portable_by_words<false>(record, masks);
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
    // The fast way (records/exact_decimal.h); anything else takes the full way.
    float value = 0;
    if (count <= 19 && exact_decimal(digits, -std::int64_t{scale}, value)) {
        return negative ? -value : value;
    }
    read_real(field, decimals, value);
    return value;
}

}  // namespace kestrel::records
