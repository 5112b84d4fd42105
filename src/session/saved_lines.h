// The saved line file on unit 2: a line entry's values saved as they are
// typed and found, section cards, and the replay of earlier entries into
// the deck.
#pragma once

#include <cstddef>

#include "rules/files.h"
#include "rules/program_variables.h"
#include "rules/saved_entry.h"
#include "session/session.h"
#include "session/session_files.h"

namespace kestrel::session {

using namespace rules;

// Saves the entry's values First to Last - 1 from the program variables.
template <std::size_t First, std::size_t Last>
void save_values(SessionFiles& files, const ProgramVariables& v) {
    saved::each_value<First, Last>([&](const auto& value) {
        write_to(files, saved_line_file, value.layout, v.*value.variable);
        return true;
    });
}

// The section card held in CARD.
void save_section_card(SessionFiles& files, const ProgramVariables& v);

// Copies the saved entries and AVER cards at the saved line file's
// position into the deck, until the end of the file or a record that is
// neither "LINE" nor "AVER" (which is consumed). False when the file ends
// inside an entry (24) or holds a value that does not convert (64).
bool replay_saved_lines(Session& session);

}  // namespace kestrel::session
