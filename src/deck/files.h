// The units kestrel's files are known by.
#pragma once

namespace kestrel::deck {

inline constexpr int deck_file = 1;        // fort.1 unless FORT1 names another
inline constexpr int saved_line_file = 2;  // inplines.dat
inline constexpr int model_file = 3;       // the name typed at the model file prompt
inline constexpr int first_catalogue_file = 10;  // units 10 to 18, one per band
inline constexpr int last_catalogue_file = 18;

}  // namespace kestrel::deck
