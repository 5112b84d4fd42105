// Backups: a file as it stood before a run changed it, kept under the
// file's name with a tilde added.
//
// A backup is a safety net, never a way for a run to end: whatever the
// system refuses, these functions report nothing and leave the file itself
// as it was.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::records {

// The name of the backup of the file `path`, in the same directory.
std::string backup_name(std::string_view path);

// Copies the file open for reading on `fd`, whose name is `path`, to its
// backup the safe way: into a temporary file beside it, synced, then
// renamed over the older backup, so that the backup's name only ever holds
// a whole copy. A file that is empty leaves an older backup alone. The file
// is read through `fd` without moving its offset: no other descriptor of
// it is opened, since closing one would drop the locks this process holds
// on the file. The signal reports are held off meanwhile.
void back_up(int fd, const std::string& path);

// Moves the file `path` to its backup, replacing an older backup. True when
// the name is free afterwards (it was moved, or there was no such file).
bool move_to_backup(const std::string& path);

}  // namespace kestrel::records
