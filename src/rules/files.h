// The units kestrel's files are known by; the catalogue files are the units
// of catalogue::bands (rules/bands.h), one per band.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/opening.h"
#include "records/verdict.h"

namespace kestrel::rules {

inline constexpr int deck_file = 1;        // fort.1 unless FORT1 names another
inline constexpr int saved_line_file = 2;  // inplines.dat
inline constexpr int model_file = 3;       // the name typed at the model file prompt

// The environment variable that names the catalogue's directory for every
// band whose FORT<unit> is not set.
inline constexpr const char* catalogue_directory_variable = "KESTREL_CATALOGUE";

// The name the catalogue file of `unit` is opened by: FORT<unit>'s value
// when it is set (even to nothing), else fort.<unit> in the directory that
// KESTREL_CATALOGUE names when it is set and not empty, else fort.<unit> in
// the working directory.
std::string catalogue_file_name(int unit);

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
// under another name (a link). The names are looked at in `files`.
bool moved_by_kestrel(records::FileSystemView& files, const std::string& path);
inline bool moved_by_kestrel(const std::string& path) {
    return moved_by_kestrel(records::system_files(), path);
}

// True when the paths `a` and `b` (full, or a bare name in the working
// directory) name one directory entry: the same
// last name in the same directory, whether or not the file exists yet.
bool same_entry(records::FileSystemView& files, const std::string& a, const std::string& b);
inline bool same_entry(const std::string& a, const std::string& b) {
    return same_entry(records::system_files(), a, b);
}

// Report 30 for `unit` when the file it would be opened on (by `name`, or
// as open_unit names it without one) is one that kestrel moves. Asked
// before the opening, so that nothing is created.
std::optional<records::Verdict> refuse_moved_file(records::FileSystemView& files, int unit,
                                                  std::optional<std::string_view> name);

// Report 30 for the deck when its name is a catalogue file's: the session
// would create the deck and then read it as that band's catalogue. Asked
// before the deck is created, so that no empty deck is left behind for the
// next run to read.
std::optional<records::Verdict> refuse_deck_on_catalogue(records::FileSystemView& files);

// The units a session's files are opened on, as a program holds them:
// kestrel's own units, or a dry run's view of them.
class SessionUnits {
public:
    virtual ~SessionUnits() = default;
    // Opens `unit` as records::open_unit does.
    virtual std::optional<records::Verdict> open(int unit, std::optional<std::string_view> name,
                                                 std::string_view status,
                                                 const records::OpenSettings& settings) = 0;
    // True when `unit` and `other` are both open, on one file.
    virtual bool same_file(int unit, int other) = 0;
    // The full path `unit` is open on.
    virtual std::string path(int unit) = 0;
    // Where the names are looked at.
    virtual records::FileSystemView& files() = 0;
};

// Opens a session's files at its start, in kestrel's order: the saved line
// file, the deck and the catalogue file of every band; the verdict of the
// first rule that stops the session.
std::optional<records::Verdict> open_session_files(SessionUnits& units);

// The same, handing every verdict to `met` as it is met and going on while
// `met` returns true: a file whose rule gave a verdict is left unopened, and
// the other files are opened as the session would open them. The verdict
// for which `met` returned false, if any.
std::optional<records::Verdict> open_session_files(
    SessionUnits& units, const std::function<bool(const records::Verdict&)>& met);

// Opens the model file by the name typed at its question; the verdict that
// stops the session instead.
std::optional<records::Verdict> open_model_file(SessionUnits& units, std::string_view name);

// One session at a time has the saved line file: a second one in the same
// directory stops at its start with report 269. What it held before a run
// first writes to it is kept as its backup.
inline constexpr records::OpenSettings saved_line_file_settings{.lock = records::Lock::exclusive,
                                                                .back_up_before_first_write = true};

// The model file is only read, so a pipe or a FIFO ends where its writer
// ends; a directory is refused as it is opened.
inline constexpr records::OpenSettings model_file_settings{.read_only = true,
                                                           .directory_refused = true};

// No unit writes a file that another unit reads: report 30 for `unit` when
// it is open on the very file that `other` is open on, before either is
// read or written.
std::optional<records::Verdict> refuse_one_file(SessionUnits& units, int unit, int other);

}  // namespace kestrel::rules
