// Records taken from text read ahead, many at a time, and checked where
// they lie. Each whole line of the text is the record kestrel reads (the
// line without its line feed and one carriage return before it), and is
// checked as all_plain checks that record blank-padded to its layout's
// columns, without a copy: its columns are read 32 at a time from the
// text, those past the record read as blanks. The records of a file are
// mostly of one length, so each line is first tried at the length of the
// line before it, which also finds its line feed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "records/layout.h"
#include "records/plain_fields.h"

namespace kestrel::records {

// One line taken.
struct BlockLine {
    std::uint32_t start = 0;   // of the line, in the text
    std::uint32_t length = 0;  // of the record: the line without its line end
    std::uint32_t bytes = 0;   // of the line, with its line end
    bool plain = false;        // every numeric field plain, the record blank-padded
    // Plain, and known to give every column what the masks ask; false
    // also where that is not known (lines checked one by one).
    bool asked = false;
};

// What the lines of one length need, kept from one call to the next.
struct LineShape {
    std::size_t line = 0;    // the line's length, without its line feed
    std::size_t record = 0;  // the record's: one less after a carriage return
    // The parts of 32 columns a line is read in; 0 when lines of this
    // length are found by their line feed and checked one by one.
    std::size_t parts = 0;
    // For the last part: 0xff where a column is past the record (read as a
    // blank, as the line's end is).
    alignas(32) std::array<std::uint8_t, 32> past_record{};
};

// The longest line taken; a longer one is left to the reader, which keeps
// only its first columns.
inline constexpr std::size_t longest_taken_line = static_cast<std::size_t>(max_record_length);

// True when `record` is plain by `masks` blank-padded to their columns: the
// verdict take_lines gives a line, and the record preparation one record.
bool plain_as_padded(std::string_view record, const PlainMasks& masks);

// Takes the whole lines at the front of `text` into `out`, at most
// out.size() of them and none longer than longest_taken_line; returns how
// many. The read_slack bytes past the text (records/read_block.h) must be
// readable: they are read, but never decide anything.
std::size_t take_lines(std::string_view text, const PlainMasks& masks, LineShape& shape,
                       std::span<BlockLine> out);

namespace detail {
// The same without the processor's wider instructions: each line found by
// its line feed and checked as plain_as_padded checks it.
std::size_t take_lines_one_by_one(std::string_view text, const PlainMasks& masks,
                                  std::span<BlockLine> out);
}  // namespace detail

}  // namespace kestrel::records
