// The units kestrel's files are known by; the catalogue files are units
// catalogue::first_unit to catalogue::last_unit, one per band.
#pragma once

namespace kestrel::deck {

inline constexpr int deck_file = 1;        // fort.1 unless FORT1 names another
inline constexpr int saved_line_file = 2;  // inplines.dat
inline constexpr int model_file = 3;       // the name typed at the model file prompt

// The saved line file's name, in the working directory.
inline constexpr const char* saved_line_file_name = "inplines.dat";

// Where a session typed at a terminal is kept, line by line, in the working
// directory: an answers file to run it again from.
inline constexpr const char* transcript_file_name = "kestrel-answers.txt";

}  // namespace kestrel::deck
