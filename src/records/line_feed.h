// Where the next line of a block of file text ends, and what of its end a
// record or an answer keeps. Catalogue records are a line each, and every
// lookup finds the end of each line it reads: on processors that have AVX2
// the search looks at 64 characters a step, with less around it than a
// call of the C library's search for any character.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrel::records {

// The first line feed of the `size` characters from `from`, or nullptr.
const char* find_line_feed(const char* from, std::size_t size);

// A line (without its line feed) as a record or an answer: one carriage
// return at its end dropped, as a file written with line ends of two
// characters has it.
inline std::string_view without_carriage_return(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace kestrel::records
