// A species written as a formula, as line lists write it: "Fe", "CN",
// "TiO", "C2", with isotopes as mass numbers in brackets before an atom,
// "(13)CN", "(12)C(13)C"; an atom or a diatomic molecule. Its catalogue
// species number (26, 607) and the isotope of each element, the lower
// element's first.
#pragma once

#include <optional>
#include <string_view>

#include "records/blanks.h"

namespace kestrel::catalogue {

struct Species {
    int number = 0;  // the element number, or the two of a molecule, lower first: 607
    int iso1 = 0;    // the lower (or only) element's mass number, 0 when none is given
    int iso2 = 0;    // the higher element's
};

// A species and its charge (0 neutral), as a line list names it.
struct ChargedSpecies {
    Species species;
    int charge = 0;
};

std::optional<Species> species_of_formula(std::string_view formula);

// The element number of a symbol ("Fe" 26), 0 for none.
int element_number(std::string_view symbol);

// A number read whole from `text` (blanks around it allowed); none when
// the text is anything else. Accepts D as the exponent letter.
std::optional<double> number_of(std::string_view text);

// The catalogue's readers trim their fields as every reader does.
using records::trimmed;

}  // namespace kestrel::catalogue
