// The units kestrel's files are known by; the catalogue files are the units
// of catalogue::bands (rules/bands.h), one per band.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/units.h"

namespace kestrel::deck {

inline constexpr int deck_file = 1;        // fort.1 unless FORT1 names another
inline constexpr int saved_line_file = 2;  // inplines.dat
inline constexpr int model_file = 3;       // the name typed at the model file prompt

// The saved line file's name, in the working directory.
inline constexpr const char* saved_line_file_name = "inplines.dat";

// Where a session typed at a terminal is kept, line by line, in the working
// directory: an answers file to run it again from.
inline constexpr const char* transcript_file_name = "kestrel-answers.txt";

// The files kestrel itself renames or removes in the working directory:
// the saved line file's backup and the temporary file it is written
// through, the transcript and the transcript's backup. None of them may be
// a unit: a deck or a catalogue file by one of these names would be moved
// away or replaced during the session.
std::vector<std::string> files_kestrel_moves();

// True when `path`, a full path as an opening takes it, is one of the files
// kestrel moves: by its name in the working directory, or as the same file
// under another name (a link).
bool moved_by_kestrel(const std::string& path);

// True when the paths `a` and `b` (full, or a bare name in the working
// directory) name one directory entry: the same
// last name in the same directory, whether or not the file exists yet.
bool same_entry(const std::string& a, const std::string& b);

// Ends the run with report 30 for `unit` when the file it would be opened
// on (by `name`, or as open_unit names it without one) is one that kestrel
// moves. Before the opening, so that nothing is created.
void refuse_moved_file(int unit, std::optional<std::string_view> name = std::nullopt);

// Ends the run with report 30 for the deck when its name is a catalogue
// file's: the session would create the deck and then read it as that
// band's catalogue. Before the deck is created, so that no empty deck is
// left behind for the next run to read.
void refuse_deck_on_catalogue();

// One session at a time has the saved line file: a second one in the same
// directory stops at its start with report 269. What it held before a run
// first writes to it is kept as its backup.
inline constexpr records::OpenSettings saved_line_file_settings{
    .lock = records::Lock::exclusive, .back_up_before_first_write = true};

// The model file is only read, so a pipe or a FIFO ends where its writer
// ends; a directory is refused as it is opened.
inline constexpr records::OpenSettings model_file_settings{.read_only = true,
                                                           .directory_refused = true};

// No unit writes a file that another unit reads: when `unit` is open on
// the very file that `other` is open on, the run ends with report 30 for
// `unit`, before either is read or written.
inline void refuse_one_file(int unit, int other) {
    if (records::same_file(unit, other)) {
        records::report_on_unit(records::Report::open_failure, unit);
    }
}

}  // namespace kestrel::deck
