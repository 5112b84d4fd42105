// A file written beside its name: under a temporary name in the same
// directory, and put in place under its own name only when it is done, so
// that a run that stops early leaves the file that had the name as it was,
// and a run killed outright leaves nothing that looks like a finished file
// (only a hidden ".NAME.kestrel-XXXXXX").
//
// Putting it in place never replaces a file that appeared meanwhile: a name
// that was free when the writing began is taken by a new link (refused when
// something took the name since), and a file that had the name is replaced
// only while the name still holds that very file.
//
// Only a regular file, or a name with no file yet, is written so
// (beside_possible); a FIFO, a device or a link is written in place by the
// caller.
//
// Every file being written beside is known to the ends of the run
// (records/run_end.h): a report, a signal's too, puts it in place or
// removes it, as it was begun; any other signal removes its temporary file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::records {

// What a report that ends the run does with the file.
enum class AtReport {
    put_in_place,  // what was written is kept, as a file written in place keeps it
    removed,       // the name keeps what it had
};

// True when `name` of `directory` (a descriptor, or AT_FDCWD) is a regular
// file or names nothing yet: a file that may be written beside.
bool beside_possible(int directory, std::string_view name);

class FileWrittenBeside {
public:
    FileWrittenBeside() = default;
    ~FileWrittenBeside();  // a file neither put in place nor removed is removed
    FileWrittenBeside(FileWrittenBeside&& other) noexcept;
    FileWrittenBeside& operator=(FileWrittenBeside&& other) noexcept;
    FileWrittenBeside(const FileWrittenBeside&) = delete;
    FileWrittenBeside& operator=(const FileWrittenBeside&) = delete;

    // Begins the file `name` of `directory` (a descriptor, or AT_FDCWD; the
    // directory is held, whatever it is called later): creates its
    // temporary file, open for reading and writing, with the permission
    // bits of the file that has the name or, for a new name, 0666 less the
    // umask. False, with errno set, when the temporary file cannot be
    // created, or with EEXIST when the name holds anything but a regular
    // file.
    bool begin(int directory, std::string_view name, AtReport at_report);
    // The same for a path, full or in the working directory.
    bool begin(const std::string& path, AtReport at_report);

    bool active() const;            // begun, and neither put in place nor removed yet
    int fd() const { return fd_; }  // of the temporary file
    // True when a file had the name as the writing began.
    bool replaces() const;

    // Copies the first `length` bytes of the file open on `fd` (read by
    // position: its offset stays) to the start of the temporary file, which
    // then stands at its end. False with errno set.
    bool copy_from(int fd, off_t length);

    // Syncs and closes the temporary file (when it is still open) and puts
    // it in place. False, with errno set, when it cannot be (EEXIST: the
    // name was taken meanwhile); the temporary file is then removed and
    // the name keeps what it holds.
    bool put_in_place();
    // The same inside a signal handler (a run that ends by a signal, whose
    // report keeps this file): only calls a handler may make. A file that
    // cannot take its name is removed.
    void put_in_place_in_signal();
    // Closes and removes the temporary file; the name keeps what it holds.
    void remove();
    // Closes the temporary file, which stays to be put in place or removed
    // (by the end of the run, or by put_in_place and remove). False with
    // errno when the system reports a failure (written data may be lost).
    bool close();

private:
    int slot_ = -1;
    unsigned generation_ = 0;
    int fd_ = -1;
};

// The ends of the run: after a report, every file still being written
// beside is put in place or removed as it was begun. A signal that ends
// the run with a report (an interrupt, a termination or quit request) puts
// in place those begun to be put in place at a report, as that report
// would (but for those handed to be put in place behind the run), and then
// removes every temporary file left; any other signal only removes them.
// Only calls a signal handler may make.
void settle_files_written_beside();
void put_files_written_beside_in_place_in_signal();
void remove_files_written_beside_in_signal();

// The files of a run inside the process (records/run_end.h: RunInside):
// those begun between begin_inner_run_files and end_inner_run_files. Its
// end settles them, as the end of the process settles every file, and
// leaves the others be.
void begin_inner_run_files();
void end_inner_run_files();
void settle_inner_run_files();

// Files put in place behind the run (a survey, whose stars' files wait on
// their syncs): while it is on, put_in_place only hands the file to a
// thread that syncs it and puts it in place, and returns true. The files
// are handed in groups (one a star), each group's files put in place in
// the order they were handed; a file that cannot be is removed, and so is
// every later one of its group. A signal removes every file not yet in
// place, as ever.
void begin_putting_in_place_behind(unsigned threads);
// Closes the group of the files handed since the last: its number.
std::uint64_t close_group_put_behind();
// The groups all of whose files were put in place or removed since the
// last call: each group's number and the error of the first of its files
// that could not take its name (0 when all did). With `at_most`, first
// waits until no more than that many groups are still being put in place.
struct GroupPutBehind {
    std::uint64_t group = 0;
    int error = 0;
};
std::vector<GroupPutBehind> groups_put_behind(std::size_t at_most);
// Waits for every group, and puts files in place at once again.
void end_putting_in_place_behind();

// In a process forked from one that writes files beside: forgets those
// files, closing only this process's copies of their descriptors, so that
// no end of this run puts them in place or removes them: they are the
// parent's to finish.
void forget_files_written_beside();

}  // namespace kestrel::records
