// A line of a list cut into its fields, the one way every reader cuts
// them: blank-separated words (MOOG's free format, Turbospectrum's lines,
// a table with blanks between its columns) or comma-separated fields (VALD,
// a CSV table); in both a quoted text is one field, without its quotes, so
// that a VALD reference or a Turbospectrum level name keeps its blanks and
// its commas.
#pragma once

#include <string_view>
#include <vector>

namespace kestrel::catalogue {

enum class Separator {
    blanks,  // words between blanks and tabs; no word is empty
    commas,  // fields between commas, trimmed of blanks; a field may be
             // empty, but a last empty one after a trailing comma is dropped
};

// The fields of `text` into `fields` (cleared first), each a view into
// `text`. A field that starts with `quote` (none when it is '\0') runs to
// the next `quote`, or to the end of the line when none closes it; with
// commas, what follows the closing quote up to the next comma is passed
// over.
void split_fields(std::string_view text, Separator separator, char quote,
                  std::vector<std::string_view>& fields);

}  // namespace kestrel::catalogue
