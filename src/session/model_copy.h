// The model copy and the trailer: on the normal end, the model atmosphere
// named by the user is copied into the deck (at most 500 records read,
// those beginning with BEGIN dropped), followed by the MOL1, MOL2, HLIN and
// BEGIN cards.
#pragma once

#include <cstdint>

#include "rules/model_record.h"
#include "rules/program_variables.h"

namespace kestrel::deck {


void copy_model(ProgramVariables& v);

}  // namespace kestrel::deck
