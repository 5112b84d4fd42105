// The session engine: the dialogue's question sequence, from the start-up
// to the end, run over a source of answers and a session's files. It
// returns how the session ended and leaves the run to its front end.
#pragma once

#include "records/console_input.h"
#include "rules/program_variables.h"
#include "session/session_end.h"
#include "session/session_files.h"
#include "session/session_observer.h"

namespace kestrel::session {

using namespace rules;

// Runs one session: opens its files, asks every question in its fixed
// order, writes the deck and the saved line file as the answers lead, and
// returns at its end. On a normal or short end the closing cards are
// written, and the deck is left open for the front end to close.
SessionEnd run_session(ProgramVariables& v, records::LineSource& answers, SessionFiles& files,
                       SessionObserver& observer);

// The same, told nothing.
SessionEnd run_session(ProgramVariables& v, records::LineSource& answers, SessionFiles& files);

}  // namespace kestrel::session
