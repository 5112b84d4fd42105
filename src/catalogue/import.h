// One import: every line list of the command line read, converted and
// refused line by line, sorted into the nine band files written beside
// and renamed into DIR at the end, the report told, and the band files
// checked as kestrel-check checks a directory.
#pragma once

#include "catalogue/options.h"

namespace kestrel::catalogue {

// The exit status: 0 every line written, 1 some refused (the files are
// written), 2 nothing could be written (DIR as it was).
inline constexpr int all_written = 0;
inline constexpr int some_refused = 1;
inline constexpr int not_written = 2;

int run_import(const Options& options);

}  // namespace kestrel::catalogue
