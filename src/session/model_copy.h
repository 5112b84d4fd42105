// The model copy and the trailer: on the normal end, the model atmosphere
// named by the user is copied into the deck (at most 500 records read,
// those beginning with BEGIN dropped), followed by the MOL1, MOL2, HLIN and
// BEGIN cards.
#pragma once

#include "session/session.h"

namespace kestrel::session {

// False when the session ended: no name was left to read, or the model
// file could not be opened or read.
bool copy_model(Session& session);

}  // namespace kestrel::session
