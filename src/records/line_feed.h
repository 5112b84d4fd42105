// Where the next line of a block of file text ends. Catalogue records are
// a line each, and every lookup finds the end of each line it reads: on
// processors that have AVX2 the search looks at 64 characters a step, with
// less around it than a call of the C library's search for any character.
#pragma once

#include <cstddef>

namespace kestrel::records {

// The first line feed of the `size` characters from `from`, or nullptr.
const char* find_line_feed(const char* from, std::size_t size);

}  // namespace kestrel::records
