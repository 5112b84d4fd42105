// Species as people write them, and the catalogue's species code for
// them: element number and ion stage for atoms (26.00 for Fe I, 26.01 for
// Fe II), the two element numbers, the lower first, for diatomic molecules
// (106.00 for CH, 822.00 for TiO), the hundredths their charge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::rules {

// The code of a species written as a name: "Fe II", "FeII", "Fe 2",
// "Fe+", "Fe", "CH", "TiO", "C2", "CH+"; none for anything else.
std::optional<float> species_code_of_name(std::string_view text);

// The catalogue's code for a code written with the ion stage in tenths,
// "26.1" for Fe II; none when the text is not written that way.
std::optional<float> species_code_of_tenths(std::string_view text);

// A species code as a name: "Fe II" for 26.01, "CH" for 106.00; empty
// when the code names no species the table knows.
std::string species_name(float code);

}  // namespace kestrel::rules
