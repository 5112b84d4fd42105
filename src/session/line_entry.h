// One line entry: a measured line typed as wavelength, equivalent width and
// species code, looked up in the catalogue file of its band, and written as
// a LINE group to the deck and as a saved entry to the saved line file.
#pragma once

#include "rules/program_variables.h"

namespace kestrel::deck {

// Runs one line entry. True when the line was found (its catalogue file
// then stands at its first record again); false when no record matched,
// which ends the line data of the deck.
bool enter_line(ProgramVariables& v);

}  // namespace kestrel::deck
