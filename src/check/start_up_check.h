// What kestrel's start-up would meet in the working directory: the saved
// line file (unit 2), the deck file (unit 1) and the nine catalogue files
// (units 10 to 18), each opened by kestrel's own rules over the directory
// as the session would change it (check/planned_files.h); every verdict
// told with the report kestrel would give, all of them in one run.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "records/verdict.h"
#include "rules/catalogue_check.h"
#include "rules/findings.h"

namespace kestrel::check {

using rules::CatalogueFile;
using rules::Findings;

// A file whatever its names: its device and inode.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
std::optional<FileIdentity> identity_of(const std::string& path);

struct StartUp {
    std::string saved_lines_name;
    std::optional<std::string> saved_lines_path;  // a file that can be read
    std::string deck_name;
    std::optional<std::string> existing_deck_path;  // a deck left by an earlier run
    std::vector<CatalogueFile> catalogue;           // the catalogue files that can be read
    bool session_running = false;                   // another session holds the saved line file
    std::string first_stop;  // the file of the verdict a session meets first, if any
};

StartUp check_start_up(Findings& findings);

// The catalogue file of `unit` when it opens and can be read here, with a
// finding when it does not.
std::optional<CatalogueFile> open_catalogue_file(int unit, Findings& findings);

// The report kestrel gives when it cannot open a file, as words.
std::string report_words(int report);

// A file of the session as the user knows it: its name, or the variable
// that names it.
std::string file_name_of_unit(int unit);

// A verdict in the checker's words: what it is about, why, and the report
// it ends the session with.
std::string verdict_words(const records::Verdict& verdict);

}  // namespace kestrel::check
