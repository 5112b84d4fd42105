#include "records/plain_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "records/line_feed.h"
#include "records/plain_parts.h"
#include "records/read_block.h"
#include "records/wide_instructions.h"

namespace kestrel::records {

namespace {

// Takes the line at `at` of `text`, of `length` columns, the slow way.
BlockLine line_at(std::string_view text, std::size_t at, std::size_t length,
                  const PlainMasks& masks) {
    const std::string_view record = without_carriage_return(text.substr(at, length));
    return {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(record.size()),
            static_cast<std::uint32_t>(length + 1), plain_as_padded(record, masks), false};
}

#if defined(KESTREL_HAS_AVX2_PATH)
// The most parts of 32 columns a line is read in: the masks' byte tables
// hold 256 columns.
constexpr std::size_t most_parts = sizeof(ColumnBytes) / 32;
// A line's parts are read from its start, past its end up to the last
// part's end: never further than the widest read, most_parts parts, past
// the text, which the block's padding must cover.
static_assert(most_parts * 32 <= read_slack,
              "a block's padding must cover the widest read of a line");

// The shape of lines of `line` columns, the last of them a carriage
// return when `carriage_return`. Every part but the last holds only
// columns of the record; the last may hold columns past the record (the
// line's end among them), and as many parts are read as the record, or its
// check, needs.
void reshape(LineShape& shape, std::size_t line, bool carriage_return, const PlainMasks& masks) {
    shape.line = line;
    shape.record = line - (carriage_return ? 1 : 0);
    shape.parts = 0;
    if (shape.record == 0 || !masks.checkable || masks.words == 0) return;
    const std::size_t record = shape.record;
    // The record's columns the check needs, and one more past a record
    // that ends inside a field at a part's end (the blank there is a
    // bad column when the field is not all blank).
    std::size_t checked = (std::min(record, masks.columns) + 31) / 32;
    if (record < masks.columns && record % 32 == 0 && masks.same_bytes[record] != 0) ++checked;
    const std::size_t parts = std::max((record + 31) / 32, checked);
    if (parts > most_parts) return;
    shape.parts = parts;
    const std::size_t from = 32 * (parts - 1);
    for (std::size_t i = 0; i < 32; ++i)
        shape.past_record[i] = from + i >= record ? 0xff : 0;
}

namespace avx2 {

using namespace plain_parts::avx2;

// Takes lines of `shape` from `at` while the next is one: a line feed
// right after its columns and none among them, and a carriage return
// before it exactly when the shape has one. The columns past the record
// read as blanks, the line's end among them, so that a line feed in what
// the classes see is one among the record's columns.
template <std::size_t Parts, bool Across, bool Asks>
__attribute__((target("avx2"))) std::size_t take(std::string_view text, std::size_t& at,
                                                 const PlainMasks& masks, const LineShape& shape,
                                                 BlockLine* out, std::size_t room) {
    constexpr std::size_t words = (Parts + 1) / 2;
    const std::size_t line = shape.line;
    const std::size_t record = shape.record;
    const bool carriage_return = record != line;
    const __m256i past_record = load(shape.past_record.data());
    std::size_t taken = 0;
    while (taken < room && text.size() - at > line && text[at + line] == '\n' &&
           (text[at + line - 1] == '\r') == carriage_return) {
        const char* chars = text.data() + at;
        __m256i seen = _mm256_setzero_si256();  // every class of the record's columns
        __m256i before = _mm256_setzero_si256();
        __m256i bad = _mm256_setzero_si256();
        __m256i missed = _mm256_setzero_si256();  // columns without what is asked
        ColumnBits points{};
#pragma GCC unroll 8
        for (std::size_t part = 0; part < Parts; ++part) {
            __m256i c = load(chars + 32 * part);
            if (part + 1 == Parts) c = _mm256_blendv_epi8(c, _mm256_set1_epi8(' '), past_record);
            const __m256i here = classes(c);
            seen = _mm256_or_si256(seen, here);
            check_part(masks, part, here, before, bad, points);
            if constexpr (Asks) {
                const __m256i asked = load(masks.ask_bytes.data() + 32 * part);
                const __m256i unasked = load(masks.unasked_bytes.data() + 32 * part);
                missed = _mm256_or_si256(missed,
                                         _mm256_cmpeq_epi8(_mm256_and_si256(here, asked), unasked));
            }
        }
        if (!_mm256_testz_si256(seen, _mm256_set1_epi8(feed))) break;  // a shorter line
        const bool plain = _mm256_testz_si256(bad, bad) &&
                           !plain_parts::second_point<words, Across>(points, masks);
        out[taken++] = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(record),
                        static_cast<std::uint32_t>(line + 1), plain,
                        Asks && plain && _mm256_testz_si256(missed, missed)};
        at += line + 1;
    }
    return taken;
}

}  // namespace avx2

template <bool Across, bool Asks>
std::size_t take_in_parts(std::string_view text, std::size_t& at, const PlainMasks& masks,
                          const LineShape& shape, BlockLine* out, std::size_t room) {
    switch (shape.parts) {
        case 1: return avx2::take<1, Across, Asks>(text, at, masks, shape, out, room);
        case 2: return avx2::take<2, Across, Asks>(text, at, masks, shape, out, room);
        case 3: return avx2::take<3, Across, Asks>(text, at, masks, shape, out, room);
        case 4: return avx2::take<4, Across, Asks>(text, at, masks, shape, out, room);
        case 5: return avx2::take<5, Across, Asks>(text, at, masks, shape, out, room);
        case 6: return avx2::take<6, Across, Asks>(text, at, masks, shape, out, room);
        case 7: return avx2::take<7, Across, Asks>(text, at, masks, shape, out, room);
        case 8: return avx2::take<8, Across, Asks>(text, at, masks, shape, out, room);
        default: return 0;
    }
}
#endif

}  // namespace

bool plain_as_padded(std::string_view record, const PlainMasks& masks) {
    if (!masks.checkable) return false;
    if (record.size() >= masks.columns) return all_plain(record, masks);
    std::array<char, sizeof(ColumnBytes)> padded;
    padded.fill(' ');
    std::memcpy(padded.data(), record.data(), record.size());
    return all_plain({padded.data(), masks.columns}, masks);
}

std::size_t take_lines(std::string_view text, const PlainMasks& masks, LineShape& shape,
                       std::span<BlockLine> out) {
    if (text.empty()) return 0;  // perhaps no text at all, of no address
    // A line's place is held in 32 bits.
    text = text.substr(0, std::min<std::size_t>(text.size(), UINT32_MAX));
#if defined(KESTREL_HAS_AVX2_PATH)
    if (!has_avx2) return detail::take_lines_one_by_one(text, masks, out);
    std::size_t taken = 0;
    std::size_t at = 0;
    while (taken < out.size()) {
        if (shape.parts > 0) {
            BlockLine* const to = out.data() + taken;
            const std::size_t room = out.size() - taken;
            if (masks.asks) {
                taken += masks.across_words
                             ? take_in_parts<true, true>(text, at, masks, shape, to, room)
                             : take_in_parts<false, true>(text, at, masks, shape, to, room);
            } else {
                taken += masks.across_words
                             ? take_in_parts<true, false>(text, at, masks, shape, to, room)
                             : take_in_parts<false, false>(text, at, masks, shape, to, room);
            }
            if (taken == out.size()) break;
        }
        // A line of another length, or the first: found by its line feed,
        // and the lines after it tried at its length.
        const char* from = text.data() + at;
        const char* feed = find_line_feed(from, text.size() - at);
        if (feed == nullptr) break;
        const auto length = static_cast<std::size_t>(feed - from);
        if (length > longest_taken_line) break;
        reshape(shape, length, length > 0 && from[length - 1] == '\r', masks);
        out[taken++] = line_at(text, at, length, masks);
        at += length + 1;
    }
    return taken;
#else
    (void)shape;
    return detail::take_lines_one_by_one(text, masks, out);
#endif
}

std::size_t detail::take_lines_one_by_one(std::string_view text, const PlainMasks& masks,
                                          std::span<BlockLine> out) {
    std::size_t taken = 0;
    std::size_t at = 0;
    while (taken < out.size()) {
        const char* from = text.data() + at;
        const char* feed = find_line_feed(from, text.size() - at);
        if (feed == nullptr) break;
        const auto length = static_cast<std::size_t>(feed - from);
        if (length > longest_taken_line) break;
        out[taken++] = line_at(text, at, length, masks);
        at += length + 1;
    }
    return taken;
}

}  // namespace kestrel::records
