// The dialogue: start-up, the questions in their fixed order, the section
// state that decides what follows a no at the LINE question, and both ends.
#pragma once

#include "rules/program_variables.h"

namespace kestrel::deck {

// Runs the whole dialogue; ends in the normal stop.
[[noreturn]] void run_dialogue(ProgramVariables& v);

}  // namespace kestrel::deck
