/*
 * Works out where a session started in the working directory would stop, and with which report,
 * without creating or writing a file. check_start_up takes the saved line file, the deck and then
 * the catalogue bands, and the StartUp it fills carries results from one check to the next: the
 * deck check needs the saved line path stored before it. Start-up failures go through stop(),
 * which tells each one but keeps only the first one's file. A failure does not end the run of
 * checks, and the paths that pass are the ones a dry run opens.
 */
#include "check/start_up_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "rules/catalogue.h"
#include "rules/files.h"
#include "records/reports.h"
#include "records/system.h"
#include "records/units.h"

namespace kestrel::check {

using records::OpenStatus;
using records::Report;

namespace {

int number(Report report) {
    return static_cast<int>(report);
}

std::string system_words(int error) {
    return std::string(std::strerror(error));
}

// The directory a new file would be created in.
std::string directory_of(const std::string& path) {
    // Expects a path with a slash in it: /a/b gives /a, and /b, whose only slash is at 0, gives /
    // instead of an empty string.
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The report of creating `path`, as kestrel's opening would meet it; none
// when it can be created.
std::optional<Report> creation_refusal(const std::string& path, OpenStatus status, int& error) {
    // Judges by the directory alone, since trying to create the file would leave it behind.
    // `error` is set only when a report is returned.
    const std::string directory = directory_of(path);
    struct stat status_of_directory {};
    if (::stat(directory.c_str(), &status_of_directory) != 0) {
        error = errno;
        return records::open_refusal(error, status);
    }
    if (!S_ISDIR(status_of_directory.st_mode)) {
        // stat succeeded, so errno holds no reason; this is the one an open below a non-directory
        // would give.
        error = ENOTDIR;
        return records::open_refusal(error, status);
    }
    // Adding an entry to a directory takes both write and search permission.
    if (::access(directory.c_str(), W_OK | X_OK) != 0) {
        error = errno;
        return records::open_refusal(error, status);
    }
    return std::nullopt;
}

// A process holding a lock that conflicts with one of `type` on the byte
// kestrel locks.
bool locked_by_another(int fd, short type) {
    struct flock lock {};
    // F_GETLK takes no lock. It overwrites l_type with F_UNLCK when nothing conflicts, and
    // otherwise describes the lock in the way. A write lock conflicts with every other lock, a
    // read lock only with a write lock. Locks of this process never show, and a failing fcntl
    // counts as not locked.
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1;
    lock.l_len = 1;
    return ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// A failure that ends a session at start-up; `first_stop`, when given,
// keeps the file of the first one, in the order kestrel opens its files.
void stop(Findings& findings, std::string* first_stop, const Place& place,
          const std::string& text) {
    findings.error(place, text);
    // An empty string stands for no failure yet, so each place passed here must name a file. Later
    // failures leave the first name alone.
    if (first_stop != nullptr && first_stop->empty()) *first_stop = place.file;
}

// What a file that is not a regular file is, in words.
std::string kind_of(const struct stat& status) {
    if (S_ISFIFO(status.st_mode)) return "a FIFO";
    if (S_ISCHR(status.st_mode)) return "a character device";
    if (S_ISBLK(status.st_mode)) return "a block device";
    if (S_ISSOCK(status.st_mode)) return "a socket";
    if (S_ISDIR(status.st_mode)) return "a directory";
    return "not a regular file";
}

// "report 38 (error during write) or 39 (error during read)"
std::string reports_in_words(std::initializer_list<Report> reports) {
    std::string words = reports.size() > 1 ? "reports " : "report ";
    std::size_t at = 0;
    for (const Report report : reports) {
        // With three reports, the second is preceded by a comma (at is 1) and the last by "or" (at
        // is 2); with two, only "or" appears.
        if (at > 0) words += at + 1 == reports.size() ? " or " : ", ";
        words += std::to_string(number(report)) + " (" + report_words(number(report)) + ")";
        ++at;
    }
    return words;
}

// A name of one of the files kestrel moves itself: never a unit.
std::string moved_words(const std::string& what) {
    return what + " is a file kestrel itself renames or removes in this directory (" +
           "the saved lines' backup, the transcript, or one of theirs): a session here stops at "
           "start-up with report " +
           std::to_string(number(Report::open_failure)) + " (" +
           report_words(number(Report::open_failure)) + ")";
}

std::string refused(const std::string& what, Report report, int error) {
    return what + " (" + system_words(error) + "): kestrel stops at start-up with report " +
           std::to_string(number(report)) + " (" + report_words(number(report)) + ")";
}

// Fills `start` as far as it gets: the name at once, the full path when it resolves, the identity
// when something exists there, and saved_lines_path only for a regular file that could be opened.
// Readers of saved_lines_path can therefore take its presence as leave to read the file.
void check_saved_line_file(StartUp& start, Findings& findings) {
    const std::string name = deck::saved_line_file_name;
    start.saved_lines_name = name;
    const records::FilePath resolved = records::resolve_file_name(name);
    if (resolved.failure) {
        stop(findings, &start.first_stop, {name, 0, 0},
             "the working directory cannot be determined: kestrel stops "
             "at start-up with report " +
                 std::to_string(number(*resolved.failure)));
        return;
    }
    const std::string& path = resolved.path;
    start.saved_lines_full_path = path;
    struct stat status {};
    // stat follows links, so ENOENT means either that no entry exists or that a link leads
    // nowhere; readlink below tells the two apart.
    if (::stat(path.c_str(), &status) != 0) {
        int error = errno;
        if (error == ENOENT) {
            // Created empty at start-up; through a link that leads nowhere,
            // where the link leads.
            std::string created = path;
            char target[4096];
            const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
            // readlink gives -1 for an entry that is missing, and `created` then stays the path
            // itself. It adds no terminating zero, so the length has to be passed on.
            if (length > 0) {
                created.assign(target, static_cast<std::size_t>(length));
                // A relative target counts from the link's own directory: a link /a/s to b/t means
                // /a/b/t.
                if (created.front() != '/') created = directory_of(path) + "/" + created;
            }
            if (auto report = creation_refusal(created, OpenStatus::unknown, error)) {
                stop(findings, &start.first_stop, {name, 0, 0},
                     refused("the saved line file cannot be created", *report, error));
            }
            return;
        }
        stop(findings, &start.first_stop, {name, 0, 0},
             refused("the saved line file cannot be opened",
                     records::open_refusal(error, OpenStatus::unknown), error));
        return;
    }
    // Stored before the kind of file is looked at, so the comparisons with the deck, the catalogue
    // files and the model also work for a file that is refused below.
    start.saved_lines_file = FileIdentity{status.st_dev, status.st_ino};
    if (S_ISFIFO(status.st_mode)) {
        // A FIFO kestrel opens for writing too is its own writer.
        stop(findings, &start.first_stop, {name, 0, 0},
             "a FIFO, not a file: it is not opened here; kestrel would wait for ever on its own "
             "writing end, so a session here stops at start-up with " +
                 reports_in_words({Report::open_failure}));
        return;
    }
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        stop(findings, &start.first_stop, {name, 0, 0},
             kind_of(status) +
                 ", not a file: it is neither read nor written here; a session that replays it "
                 "or saves a line in it may end with " +
                 reports_in_words({Report::write_error, Report::read_error,
                                   Report::conversion_error}));
        return;
    }
    // Opened for reading and writing, or for reading alone when that is
    // refused for lack of permission; never written here.
    int fd = records::sys::direct::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY, 0);
    // Remembered before the second try below, because fd alone no longer tells which of the two
    // opens succeeded, and the kind of lock to test for depends on it.
    bool writable = fd >= 0;
    if (fd < 0 && records::lack_of_permission(errno)) {
        fd = records::sys::direct::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
        if (fd >= 0) {
            // Told as a plain error and not through stop(): the session gets past start-up and
            // ends only when it first saves something, so this must not be named as the first
            // failure.
            findings.error({name, 0, 0},
                           "the saved line file may not be written: kestrel opens it for "
                           "reading only, and the session's first saved record (a section "
                           "card or a line) ends it with report " +
                               std::to_string(number(Report::write_error)));
        }
    }
    if (fd < 0) {
        // Kept at once, since the calls that build the message may change errno. After a second
        // try it is that try's reason.
        const int error = errno;
        stop(findings, &start.first_stop, {name, 0, 0},
             refused("the saved line file cannot be opened",
                     records::open_refusal(error, OpenStatus::unknown), error));
        return;
    }
    // A session takes an exclusive lock on it (a shared one when it may
    // only read it): another session's lock stops this one.
    const bool locked = locked_by_another(fd, writable ? F_WRLCK : F_RDLCK);
    records::sys::direct::close(fd);
    if (locked) {
        // No return here: the file can still be read while another session holds it, so its path
        // is set below all the same.
        start.session_running = true;
        stop(findings, &start.first_stop, {name, 0, 0},
             "another kestrel session in this directory has the saved line file: a session "
             "here stops at start-up with report " +
                 std::to_string(number(Report::locked)));
    }
    // A directory has passed the test for special files above, so the kind is asked once more.
    if (S_ISREG(status.st_mode)) start.saved_lines_path = path;
}

// Must run after check_saved_line_file, whose full path it compares with. The deck has to be a new
// file, so the checks go from what its name may not be, through an entry already there, to whether
// the directory lets it be created.
void check_deck_file(StartUp& start, Findings& findings) {
    const std::string name = records::default_unit_name(1);
    start.deck_name = name;
    const records::FilePath resolved = records::resolve_file_name(name);
    // With file_name_error the fault lies in the variable FORT1, so the finding is placed there;
    // otherwise it is placed at the deck's default name.
    if (resolved.failure) {
        stop(findings, &start.first_stop,
             {*resolved.failure == Report::file_name_error ? "FORT1" : name, 0, 0},
             std::string(*resolved.failure == Report::file_name_error
                             ? "FORT1 is set but names no file"
                             : "the working directory cannot be determined") +
                 ": kestrel stops at start-up with report " +
                 std::to_string(number(*resolved.failure)));
        return;
    }
    if (deck::moved_by_kestrel(resolved.path)) {
        stop(findings, &start.first_stop, {name, 0, 0}, moved_words("the deck file"));
        return;
    }
    struct stat status {};
    // Asked before lstat so that errno, read further down, is still the one lstat left. It matters
    // when neither file exists yet: the saved line file is created first, so a deck of the same
    // name would then be there already.
    const bool saved_lines_there = deck::same_entry(resolved.path, start.saved_lines_full_path);
    // lstat and not stat: a link that leads nowhere still occupies the name and counts as
    // existing.
    if (::lstat(resolved.path.c_str(), &status) == 0 || saved_lines_there) {
        struct stat target {};
        // Here the link is followed, as identities are those of the files themselves. A link to
        // nowhere leaves deck_file empty.
        if (::stat(resolved.path.c_str(), &target) == 0) {
            start.deck_file = FileIdentity{target.st_dev, target.st_ino};
        }
        stop(findings, &start.first_stop, {name, 0, 0},
             std::string(saved_lines_there
                             ? "the deck file is the saved line file, which kestrel opens (or "
                               "creates) first"
                             : "the deck file exists already") +
                 ": kestrel never overwrites it, so a session here stops at once with report " +
                 std::to_string(number(Report::cannot_overwrite)) +
                 "; move it away, or set FORT1 to a new name");
        start.existing_deck_path = resolved.path;
        return;
    }
    int error = errno;
    if (error == ENOENT) {
        for (const deck::catalogue::Band& band : deck::catalogue::bands) {
            const records::FilePath catalogue =
                records::resolve_file_name(deck::catalogue_file_name(band.unit));
            // A band whose file name cannot be resolved is passed over, because
            // open_catalogue_file tells that failure itself.
            if (catalogue.failure || !deck::same_entry(resolved.path, catalogue.path)) continue;
            stop(findings, &start.first_stop, {name, 0, 0},
                 "the deck file would be the catalogue file for " + band_words(band.unit) +
                     ": kestrel would create it and then read it as that band's catalogue, so "
                     "a session here stops at start-up with report " +
                     std::to_string(number(Report::open_failure)) +
                     ", before the deck is created");
            return;
        }
        // Reuses `error`: it goes in as ENOENT from lstat and comes back as the reason that
        // creation would be refused.
        if (auto report = creation_refusal(resolved.path, OpenStatus::new_file, error)) {
            stop(findings, &start.first_stop, {name, 0, 0},
                 refused("the deck file cannot be created", *report, error));
        }
        return;
    }
    // lstat failed for another reason than a missing entry, for example a directory on the way
    // that may not be searched.
    stop(findings, &start.first_stop, {name, 0, 0},
         refused("the deck file cannot be created",
                 records::open_refusal(error, OpenStatus::new_file), error));
}

}  // namespace

// Follows links, so two names of one file, by symbolic or hard link, give equal identities. Two
// empty results also compare equal, so callers have to test for a value first.
std::optional<FileIdentity> identity_of(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

std::string report_words(int report) {
    std::string text(records::report_text(static_cast<Report>(report)));
    // The findings name the file themselves, so the part of the text about the unit is cut off:
    // "error during write, unit 1" would become "error during write".
    const std::size_t unit = text.find(", unit");
    if (unit != std::string::npos) text.resize(unit);
    const std::size_t for_unit = text.find(" for unit");
    if (for_unit != std::string::npos) text.resize(for_unit);
    return text;
}

// Leaves nothing open in spite of its name: the file is opened only to see whether that works and
// whether a lock is in the way, and the caller gets its name and path. An empty result means that
// a finding has been told. `first_stop` may be null, and the findings are then told all the same.
std::optional<CatalogueFile> open_catalogue_file(int unit, Findings& findings,
                                                 std::string* first_stop) {
    const std::string name = deck::catalogue_file_name(unit);
    const std::string variable = "FORT" + std::to_string(unit);
    const records::FilePath resolved = records::resolve_file_name(name);
    if (resolved.failure) {
        stop(findings, first_stop,
             {resolved.failure == Report::file_name_error ? variable : name, 0, 0},
             std::string(*resolved.failure == Report::file_name_error
                             ? variable + " is set but names no file"
                             : "the working directory cannot be determined") +
                 ": kestrel stops at start-up with report " +
                 std::to_string(number(*resolved.failure)));
        return std::nullopt;
    }
    const std::string& path = resolved.path;
    if (deck::moved_by_kestrel(path)) {
        stop(findings, first_stop, {name, 0, 0},
             moved_words("the catalogue file for " + band_words(unit)));
        return std::nullopt;
    }
    // Resolved afresh because no StartUp is passed in, which lets the function be called for a
    // single unit on its own.
    const records::FilePath saved_lines = records::resolve_file_name(deck::saved_line_file_name);
    if (!saved_lines.failure && deck::same_entry(path, saved_lines.path)) {
        stop(findings, first_stop, {name, 0, 0},
             "the catalogue file for " + band_words(unit) +
                 " is the saved line file, which kestrel opens (or creates) first and writes: "
                 "a session here stops at start-up with report " +
                 std::to_string(number(Report::open_failure)));
        return std::nullopt;
    }
    // What kestrel's open would refuse, from the reason it cannot be opened.
    const auto cannot_open = [&](int error) {
        stop(findings, first_stop, {name, 0, 0},
             refused("the catalogue file for " + band_words(unit) + " cannot be opened",
                     records::open_refusal(error, OpenStatus::old_file), error));
    };
    // Nothing but a regular file is ever opened here.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        cannot_open(errno);
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode)) {
        // Neither this nor the next case goes through stop(), because the session is not refused
        // at start-up by a report: it ends, if at all, at a lookup in this band.
        findings.error({name, 0, 0},
                       "a directory, not a catalogue file: kestrel opens it, and the first "
                       "lookup in " +
                           band_words(unit) + " ends the session with report " +
                           std::to_string(number(Report::read_error)));
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        findings.error({name, 0, 0},
                       kind_of(status) + ", not a file: it is not opened here; kestrel " +
                           (S_ISFIFO(status.st_mode)
                                ? "waits at start-up until something writes to it, and a "
                                : "opens it, and a ") +
                           "lookup in " + band_words(unit) + " may end the session with " +
                           reports_in_words({Report::rewind_error, Report::read_error,
                                             Report::conversion_error}));
        return std::nullopt;
    }
    // O_NONBLOCK keeps the open from waiting if a FIFO has taken the file's place since the stat,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = records::sys::direct::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        cannot_open(errno);
        return std::nullopt;
    }
    // Tested as a read lock, so other processes that only read the catalogue do not count as a
    // conflict.
    const bool lock_conflict = locked_by_another(fd, F_RDLCK);
    records::sys::direct::close(fd);
    if (lock_conflict) {
        stop(findings, first_stop, {name, 0, 0},
             "another process holds a lock on this catalogue file: kestrel stops at "
             "start-up with report " +
                 std::to_string(number(Report::locked)));
        return std::nullopt;
    }
    return CatalogueFile{unit, name, path};
}

StartUp check_start_up(Findings& findings) {
    StartUp start;
    check_saved_line_file(start, findings);
    check_deck_file(start, findings);
    for (const deck::catalogue::Band& band : deck::catalogue::bands) {
        // A band that fails is left out of the list and the loop goes on. A dry run's lookup in
        // that band then finds no file and answers with the end of the file.
        if (auto file = open_catalogue_file(band.unit, findings, &start.first_stop)) {
            start.catalogue.push_back(std::move(*file));
        }
    }
    // No unit writes a file that another unit reads.
    if (start.saved_lines_file) {
        // Runs only when the saved line file has an identity. Without that condition a deck that
        // does not exist yet, whose identity is empty, would equal a saved line file that does not
        // exist either.
        std::vector<std::pair<std::string, std::optional<FileIdentity>>> others;
        others.push_back({start.deck_name, start.deck_file});
        for (const CatalogueFile& file : start.catalogue) {
            // Catalogue files are identified anew by path, which also catches a link that reaches
            // the saved line file under another name.
            others.push_back({file.name, identity_of(file.path)});
        }
        for (const auto& [other, identity] : others) {
            if (identity != start.saved_lines_file) continue;
            stop(findings, &start.first_stop, {start.saved_lines_name, 0, 0},
                 "the saved line file is the same file as " + other +
                     ": kestrel writes the one and reads the other, so a session here stops at "
                     "start-up with report " +
                     std::to_string(number(Report::open_failure)));
        }
    }
    // The comparison above comes last, so it supplies this name only if no file failed before it.
    if (!start.first_stop.empty()) {
        findings.note({start.first_stop, 0, 0},
                      "of the failures at start-up, a session meets this one first");
    }
    return start;
}

}  // namespace kestrel::check
