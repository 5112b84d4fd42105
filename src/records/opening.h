// The opening of a file on a unit: every rule of it, decided over a view of
// the file system. kestrel's units open through the system itself; a dry
// run asks a view that changes nothing and answers as the system would, so
// that both follow the one rule.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "records/reports.h"
#include "records/verdict.h"

namespace kestrel::records {

// The status of an opening: "old", "new" or "unknown".
enum class OpenStatus { old_file, new_file, unknown };

// The report of an opening that the system refused with `error`.
Report open_refusal(int error, OpenStatus status);

// True when an opening for reading and writing was refused for lack of
// permission: the file is then opened again for reading alone.
bool lack_of_permission(int error);

// The advisory lock an opening takes, on the one byte at offset 1 of the
// file, without waiting. Another process's conflicting lock is report 269.
enum class Lock {
    none,
    // A shared lock: readers share the file, no writer takes it. Any other
    // refusal of the lock is report 30.
    shared,
    // An exclusive lock, for a file this run writes: no other run reads or
    // writes it meanwhile. A unit that went on read-only takes a shared lock
    // instead (it writes nothing). Where the file system has no locks at
    // all, the unit goes on without one.
    exclusive,
};

// Settings of an opening beyond its status.
struct OpenSettings {
    bool read_only = false;          // never created; a write to the unit fails
    Lock lock = Lock::none;          // see Lock
    bool directory_refused = false;  // a directory is report 30 at opening, not at the first read
    // Before the first write to the unit, a regular file that holds any
    // records is copied to its backup (records/backups.h), once a run.
    bool back_up_before_first_write = false;
    // Written beside its name (records/written_beside.h), when the file is
    // a regular one or a new name: a new file under a temporary name from
    // its opening, an existing one copied to a temporary file at the first
    // write, which then goes there; the name takes the file as the unit is
    // closed, and as a report ends the run (an interrupt's or a
    // termination's too). Any other signal leaves the name as it was, a
    // name the opening created removed. Reports name the file by its own
    // name.
    bool written_beside = false;
};

// The name of a file as an opening takes it: at most 4096 characters,
// leading blanks and trailing blanks and NULs dropped, "~/" replaced by
// HOME's value, relative to the working directory. `failure` is the report
// an opening gives instead (43 for an empty name, 121 when the working
// directory is unknown).
struct FilePath {
    std::string path;
    std::optional<Report> failure;
};
FilePath resolve_file_name(std::string_view name);

// The name of a unit opened without one: the value of FORT<unit> when the
// environment sets it, else fort.<unit>.
std::string default_unit_name(int unit);

// What an opening asks of the file system. Each call answers as the
// system's own would: a descriptor (or 0) on success, -1 with errno set on
// a refusal.
class FileSystemView {
public:
    virtual ~FileSystemView() = default;
    // A directory held open (O_PATH) for the names taken in it.
    virtual int open_directory(const std::string& path) = 0;
    // Opens `name` in `directory`, or the full path `name` when
    // `directory` is -1, with the flags of open(2) and mode 0666.
    virtual int open(int directory, const std::string& name, int flags) = 0;
    virtual int fstat(int fd, struct stat& status) = 0;
    // Takes the lock (F_SETLK) on the file open on `fd`.
    virtual int lock(int fd, struct flock& lock) = 0;
    virtual void close(int fd) = 0;
    // A look at the name `path` that changes nothing (fstatat, following a
    // link when `follow`): true when it names a file.
    virtual bool look(const std::string& path, struct stat& status, bool follow) = 0;
};

// The system's own file services, through the system seam.
FileSystemView& system_files();

// A file opened for a unit: its descriptor, its directory (held open for
// the backup, or -1), its full path and its name in that directory, how it
// was opened, and what it is.
struct OpenedFile {
    int fd = -1;
    int directory = -1;
    std::string path;
    std::string name;
    bool writable = false;  // opened for reading and writing
    int write_refusal = 0;  // why it went on read-only: the system's refusal to write it
    struct stat status {};
};

// Opens the file for `unit` named `name` (or, with no name, the file that
// FORT<unit> names, else fort.<unit>), with `status` "old", "new" or
// "unknown" (any case, trailing blanks dropped): the file, or the verdict
// that stops the session, its descriptors closed.
struct Opening {
    std::optional<Verdict> verdict;
    OpenedFile file;
};
Opening open_file(FileSystemView& files, int unit, std::optional<std::string_view> name,
                  std::string_view status, const OpenSettings& settings);

}  // namespace kestrel::records
