// The species of a table of lines, one meaning each. A name ("Fe II",
// "FeII", "Fe 2", "Fe+", "CH", "TiO") is the species it names. A code with
// two decimals is kestrel's code (26.01 is Fe II). In a table that names its
// columns, the code column is read as one: when every code in it has at
// most one decimal ("26", "26.1", "06.0", as journal tables and other
// analysis codes write them) it gives the element and the ion stage
// counted from 0, so 26.1 is Fe II (26.01); a column with codes of one
// decimal and codes of two is an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::rules {

// How a code is written: digits and no point, digits and one decimal, or
// more; `other` for anything else (a name, an exponent, NaN).
enum class CodeDecimals { integer, one, more, other };
CodeDecimals code_decimals(std::string_view text);

// A code of at most one decimal read as element and ion stage, as
// kestrel's code: "26.1" is "26.01", "26" is "26.00", "06.0" is "6.00".
std::string code_of_stage(std::string_view text);

// The kestrel code of a species name, with two decimals ("26.01" for
// "Fe II", "106.00" for "CH"); none when the text is no species name.
std::optional<std::string> code_of_species_name(std::string_view text);

// True when `word` is a stage written apart after an element's symbol: a
// Roman numeral or one of 1, 2, 3 ("Fe" "II", "Fe" "2").
bool stage_word(std::string_view word);

}  // namespace kestrel::rules
