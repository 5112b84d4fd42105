// The session at the console: kestrel's dialogue on standard input and
// output over its real units, and the end of the run it leads to.
#pragma once

#include "rules/program_variables.h"
#include "session/session_end.h"

namespace kestrel::front {

using namespace rules;
using namespace session;

// Ends the run as the session ended: the deck closed and the normal stop
// (status `stop_status`, 0 by default), or the report line and its number
// as the exit status.
[[noreturn]] void end_run(const SessionEnd& end, int stop_status = 0);

// Runs the whole dialogue at the console and ends the run; with
// `terminal_words`, a person at a terminal is told what each answer did
// (kestrel/terminal_words.h).
[[noreturn]] void run_console_session(ProgramVariables& v, bool terminal_words);

}  // namespace kestrel::front
