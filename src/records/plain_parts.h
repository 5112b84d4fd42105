// The steps of the plain check (records/plain_fields.h), shared by the
// check of one record and the check of a block's lines in place
// (records/plain_lines.h): the rule on points, for any processor, and the
// rules on 32 columns at a time, for processors that have AVX2. Internal to
// the record layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/plain_fields.h"
#include "records/wide_instructions.h"

namespace kestrel::records::plain_parts {

// A field with two points: with a stop put in each field's last column,
// subtracting the fields' first columns clears the lowest point (or the
// stop) of every field and no other bit; a point still set is a second one.
// Only where a field runs over a word's end (`Across`) does a borrow pass
// from one word to the next.
template <std::size_t Words, bool Across = true>
__attribute__((always_inline)) inline bool second_point(const ColumnBits& points,
                                                        const PlainMasks& masks) {
    std::uint64_t second = 0;
    std::uint64_t borrow = 0;  // out of a field that runs into the next word
#pragma GCC unroll 4
    for (std::size_t w = 0; w < Words; ++w) {
        const std::uint64_t point = points[w] & masks.numeric[w];
        const std::uint64_t stopped = point | masks.ends[w];
        const std::uint64_t less_starts = stopped - masks.starts[w];
        if constexpr (Across) {
            const std::uint64_t cleared = less_starts - borrow;
            borrow = (stopped < masks.starts[w] || less_starts < borrow) ? 1 : 0;
            second |= point & cleared;
        } else {
            second |= point & less_starts;
        }
    }
    return second != 0;
}

#if defined(KESTREL_HAS_AVX2_PATH)
// The same rules, thirty-two columns at a time, on processors that have
// AVX2. Each character's class (blank, digit, point, sign or any other) is
// looked up by its two half-bytes, and every rule but the one on points is
// a rule on the pair of classes a column ends: the column's own and that of
// the column to its left in the same field (a blank at the field's start).
// One table says of each pair whether it may stand inside a field, whether
// it may end one, and whether it holds no point; the layout says what each
// column requires of its pair.
namespace avx2 {

// The classes; a line feed has one of its own, which no rule allows, so
// that the classes of a line's columns also tell whether a line feed is
// among them.
constexpr char blank = 1, digit = 2, point = 4, sign = 8, feed = 16;
static_assert(blank == class_blank && point == class_point);

__attribute__((target("avx2"), always_inline)) inline __m256i load(const void* at) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

// The points of 32 columns, one bit each, from their classes: the point's
// bit moved to the top of its byte (a 16-bit shift, but no byte's top bit
// comes from the other).
__attribute__((target("avx2"), always_inline)) inline std::uint64_t point_bits(__m256i classes) {
    static_assert(point == 4);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(classes, 5)));
}

// A table of sixteen bytes, in both halves of the register.
#define KESTREL_TABLE(...) _mm256_setr_epi8(__VA_ARGS__, __VA_ARGS__)

__attribute__((target("avx2"), always_inline)) inline __m256i classes(__m256i c) {
    // By the low half-byte; a character from 0x80 up has its top bit set,
    // which the lookup turns into 0, no class.
    const __m256i by_low = KESTREL_TABLE(blank | digit, digit, digit, digit, digit, digit, digit,
                                         digit, digit, digit, feed, sign, 0, sign, point, 0);
    // By the high half-byte: 0x00 to 0x0f, 0x20 to 0x2f, or 0x30 to 0x3f.
    const __m256i by_high =
        KESTREL_TABLE(feed, 0, blank | point | sign, digit, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), _mm256_set1_epi8(0x0f));
    return _mm256_and_si256(_mm256_shuffle_epi8(by_low, c), _mm256_shuffle_epi8(by_high, high));
}

// A pair's place in the pair table: four times the left class's number
// (blank 0, digit 1, point 2, sign 3) plus the column's own; any other
// character makes it 0x80, which the lookup turns into 0, no legal pair.
constexpr char other = static_cast<char>(0x80);
#define KESTREL_NUMBERS(b, d, p, s)                                                          \
    KESTREL_TABLE(other, b, d, other, p, other, other, other, s, other, other, other, other, \
                  other, other, other)

constexpr char pair = static_cast<char>(require_pair);
constexpr char end = static_cast<char>(require_end);
constexpr char no_point = static_cast<char>(require_no_point);

// The classes of the 32 columns before those of `classes`, whose column
// before the first is the last of `before` (a column -1 reads as no class:
// no mask lets it matter).
__attribute__((target("avx2"), always_inline)) inline __m256i shifted_in(__m256i before,
                                                                         __m256i classes) {
    return _mm256_alignr_epi8(classes, _mm256_permute2x128_si256(before, classes, 0x21), 15);
}

// The bad columns of the part of 32 columns from column `at`, given the classes
// of its characters and those of the column to the left of each.
__attribute__((target("avx2"), always_inline)) inline __m256i part_bad_columns(
    const PlainMasks& masks, std::size_t at, __m256i classes_here, __m256i classes_left) {
    const __m256i own_number = KESTREL_NUMBERS(0, 1, 2, 3);
    const __m256i left_number = KESTREL_NUMBERS(0, 4, 8, 12);
    // Indexed by left * 4 + own: a blank only after a blank, a sign only
    // first or after a blank, a point after neither a point nor a blank
    // that ends the field, and a field that ends in a digit, a blank (all
    // blank) or a point after a digit.
    const __m256i pairs = KESTREL_TABLE(
        // after a blank: blank, digit, point, sign
        pair | end | no_point, pair | end | no_point, pair, pair | no_point,
        // after a digit
        0, pair | end | no_point, pair | end, 0,
        // after a point
        0, pair | end | no_point, 0, 0,
        // after a sign
        0, pair | end | no_point, pair, 0);
    const __m256i same = load(masks.same_bytes.data() + at);
    const __m256i require = load(masks.require_bytes.data() + at);
    const __m256i left = _mm256_and_si256(_mm256_shuffle_epi8(left_number, classes_left), same);
    const __m256i own = _mm256_shuffle_epi8(own_number, classes_here);
    const __m256i found =
        _mm256_and_si256(_mm256_shuffle_epi8(pairs, _mm256_or_si256(left, own)), require);
    return _mm256_xor_si256(found, require);
}

// The check of a record's parts of 32 columns in their order from column
// 0: checks part `part` (columns from 32 * part), given its classes, after
// the part before, whose classes are `before` (zeros before the first):
// its bad columns are added to `bad`, its points to `points`, and `before`
// becomes its classes.
__attribute__((target("avx2"), always_inline)) inline void check_part(const PlainMasks& masks,
                                                                      std::size_t part,
                                                                      __m256i here, __m256i& before,
                                                                      __m256i& bad,
                                                                      ColumnBits& points) {
    bad = _mm256_or_si256(bad, part_bad_columns(masks, 32 * part, here, shifted_in(before, here)));
    before = here;
    points[part / 2] |= point_bits(here) << (32 * (part % 2));
}

}  // namespace avx2

#undef KESTREL_NUMBERS
#undef KESTREL_TABLE
#endif

}  // namespace kestrel::records::plain_parts
