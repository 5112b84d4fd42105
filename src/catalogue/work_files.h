// The files an import writes beside DIR's own until it renames them: the
// band files under their temporary names and the sort's work directory
// with its runs, and DIR itself when the import made it. An interrupt, a
// hang-up or a termination removes them before the process ends by the
// signal, and so does an import that runs out of memory before it ends,
// so that DIR is left as it was.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel::catalogue::work_files {

// Starts removing on those signals.
void watch_signals();
// A file to remove; at most 16 are kept.
void add(const std::string& path);
// The work directory and its runs, "DIR/run.N" for N below `runs`.
void set_work_dir(const std::string& path);
void set_runs(std::uint64_t runs);
// DIR, made by this import: removed (when empty) with the rest.
void set_made_dir(const std::string& path);
// Removes them now (only calls safe in a signal handler or when memory has
// run out), and forgets them.
void remove_now();
// Nothing more to remove: the files are in place or gone.
void clear();

}  // namespace kestrel::catalogue::work_files
