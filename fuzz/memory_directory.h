// A working directory held in memory, behind the system seam
// (records/system.h): the check fuzz target links it in place of the
// system's calls, so that each input is a whole directory image read at
// the speed of memory, with no file written. The directory is /memory;
// its files are read-only regular files, each name a plain name in it.
#pragma once

#include <map>
#include <string>

namespace kestrel::fuzz {

inline constexpr const char* memory_directory_path = "/memory";

// The files of the directory, by name; replaced whole for each input. No
// descriptor may be open on them then.
std::map<std::string, std::string>& memory_files();

// Closes every descriptor still open: the next input starts afresh.
void close_memory_descriptors();

}  // namespace kestrel::fuzz
