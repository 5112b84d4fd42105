// What kestrel's start-up would meet in the working directory: the saved
// line file (unit 2), the deck file (unit 1) and the nine catalogue files
// (units 10 to 18), named by kestrel's own rules, each failure with the
// report kestrel would give; all of them in one run.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "check/catalogue_check.h"
#include "check/findings.h"

namespace kestrel::check {

// A file whatever its names: its device and inode.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
std::optional<FileIdentity> identity_of(const std::string& path);

struct StartUp {
    std::string saved_lines_name;
    std::string saved_lines_full_path;  // where kestrel opens (or creates) it
    std::optional<std::string> saved_lines_path;  // a file that can be read
    std::string deck_name;
    std::optional<std::string> existing_deck_path;  // a deck left by an earlier run
    std::vector<CatalogueFile> catalogue;           // the catalogue files that open
    bool session_running = false;  // another session holds the saved line file
    std::string first_stop;  // the file of the failure a session meets first, if any
    std::optional<FileIdentity> saved_lines_file;
    std::optional<FileIdentity> deck_file;
};

StartUp check_start_up(Findings& findings);

// The catalogue file of `unit` when it opens, with a finding when it does
// not; `first_stop` keeps the file of the first failure that ends a session
// at start-up.
std::optional<CatalogueFile> open_catalogue_file(int unit, Findings& findings,
                                                 std::string* first_stop = nullptr);

// The report kestrel gives when it cannot open a file, as words.
std::string report_words(int report);

}  // namespace kestrel::check
