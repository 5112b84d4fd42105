// The model copy and the trailer: on the normal end, the model atmosphere
// named by the user is copied into the deck (at most 500 records read,
// those beginning with BEGIN dropped), followed by the MOL1, MOL2, HLIN and
// BEGIN cards.
#pragma once

#include "deck/program_variables.h"

namespace kestrel::deck {

inline constexpr std::int32_t model_record_limit = 500;

void copy_model(ProgramVariables& v);

}  // namespace kestrel::deck
