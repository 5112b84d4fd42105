// One line entry: a measured line typed as wavelength, equivalent width and
// species code, looked up in the catalogue file of its band, and written as
// a LINE group to the deck and as a saved entry to the saved line file.
#pragma once

#include "session/session.h"

namespace kestrel::session {

enum class LineEntryEnd {
    found,      // the LINE group is written; its catalogue file stands at its first record again
    not_found,  // no record matched: the line data of the deck end here
    ended,      // the session ended (an answer refused, a record that does not convert)
};

LineEntryEnd enter_line(Session& session);

}  // namespace kestrel::session
