// The check of a deck file left by an earlier run (which stops the next
// session at once: the start-up check tells so): what it holds tells how
// that run ended, and how to run the session again.
#pragma once

#include <string>

#include "records/record_file.h"
#include "rules/findings.h"

namespace kestrel::check {

using rules::Findings;

// Files kestrel leaves beside the deck that help to run a session again.
struct FilesBesideDeck {
    bool saved_lines_backup = false;  // inplines.dat~
    bool transcript = false;          // kestrel-answers.txt
    bool session_running = false;     // a session holds the saved line file now
};

using records::RecordFile;

void check_existing_deck(const std::string& name, const std::string& path,
                         const FilesBesideDeck& beside, Findings& findings);
// The same for the records of `in`, read as the deck's.
void check_deck_records(const std::string& name, RecordFile& in, const FilesBesideDeck& beside,
                        Findings& findings);

}  // namespace kestrel::check
