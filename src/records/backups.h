// Backups: a file as it stood before a run changed it, kept under the
// file's name with a tilde added.
//
// Whatever the system refuses, these functions leave the file itself as it
// was, and the caller decides what becomes of the run (kestrel ends it: a
// file is never replaced without its backup). Every name here is taken in a directory
// given by a descriptor, the one the file was found in, never by a path
// resolved again: a directory renamed meanwhile, and another that takes
// its old name, are never written.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::records {

// The name of the backup of the file `name`, in the same directory.
std::string backup_name(std::string_view name);

// Where a backup of `name` is written before it takes the backup's name.
std::string temporary_backup_name(std::string_view name);

// How a backup went.
enum class BackupEnd {
    made,         // the backup holds the file as it is
    not_needed,   // the file is empty (or not a regular file): nothing to keep
    not_created,  // the backup could not be created (errno says why)
    not_written,  // it could not be written whole: a full disk, the file size limit (errno)
};

// Copies the file open for reading on `fd`, whose name in the directory
// `directory` (a descriptor) is `name`, to its backup the safe way: into a
// temporary file beside it, synced, then renamed over the older backup, so
// that the backup's name only ever holds a whole copy. A file that is empty
// leaves an older backup alone. The file is read through `fd` without
// moving its offset: no other descriptor of it is opened, since closing one
// would drop the locks this process holds on the file. The signal reports
// are held off meanwhile. A backup that fails leaves the older one and no
// temporary file.
BackupEnd back_up(int fd, int directory, const std::string& name);

// Moves the regular file `name` of the directory `directory` to its backup,
// replacing an older backup. True when the name is free afterwards (it was
// moved, or there was no such file); false for anything that is not a
// regular file, which is never moved.
bool move_to_backup(int directory, const std::string& name);

}  // namespace kestrel::records
