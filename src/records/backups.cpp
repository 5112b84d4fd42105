#include "records/backups.h"

#include <cerrno>
#include <cstddef>

#include "records/read_block.h"
#include "records/run_end.h"
#include "records/system.h"

namespace kestrel::records {

namespace {

constexpr std::size_t copy_block = 64 * 1024;

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = sys::write(fd, data, size);
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A descriptor that is closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) sys::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes it now; false when the system reports a failure (written data
    // may then be lost).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return sys::close(fd) == 0;
    }

private:
    int fd_;
};

// Creates the temporary file, replacing one left behind by an earlier run
// (a regular file only: anything else of that name is left alone).
int create_temporary(int directory, const std::string& name, mode_t mode) {
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    int fd = sys::openat(directory, name.c_str(), flags, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat status {};
    if (sys::fstatat(directory, name.c_str(), status, AT_SYMLINK_NOFOLLOW) < 0) return -1;
    if (!S_ISREG(status.st_mode)) {
        errno = EEXIST;
        return -1;
    }
    if (sys::unlinkat(directory, name.c_str()) < 0) return -1;
    return sys::openat(directory, name.c_str(), flags, mode);
}

// Copies `from`, from its start, to `to`; its first `first_size` bytes are
// already in `buffer`.
bool copy_whole(int from, int to, char* buffer, std::size_t first_size) {
    off_t offset = 0;
    std::size_t size = first_size;
    while (size > 0) {
        if (!write_all(to, buffer, size)) return false;
        offset += static_cast<off_t>(size);
        const ssize_t n = sys::pread(from, buffer, copy_block, offset);
        if (n < 0) return false;
        size = static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string backup_name(std::string_view name) {
    return std::string(name) + "~";
}

std::string temporary_backup_name(std::string_view name) {
    // A fixed name, so that one left by a run killed outright is reused by the next.
    return backup_name(name) + ".tmp";
}

BackupEnd back_up(int fd, int directory, const std::string& name) {
    // A signal report now would end the run with half a temporary file; it
    // waits until the backup is done or given up.
    const SignalReportsHeld held;
    // No allocation to fail: kestrel runs on one thread. On a page boundary,
    // as every block a file is read into.
    alignas(read_block_alignment) static char buffer[copy_block];
    struct stat status {};
    if (sys::fstat(fd, status) < 0) return BackupEnd::not_written;
    if (!S_ISREG(status.st_mode)) return BackupEnd::not_needed;  // nothing a backup could hold
    const ssize_t first = sys::pread(fd, buffer, copy_block, 0);
    if (first < 0) return BackupEnd::not_written;
    if (first == 0) return BackupEnd::not_needed;  // empty: nothing to keep

    const std::string temporary = temporary_backup_name(name);
    Descriptor copy(create_temporary(directory, temporary, status.st_mode & 0777));
    if (copy.get() < 0) return BackupEnd::not_created;
    BackupEnd end = BackupEnd::made;
    if (!copy_whole(fd, copy.get(), buffer, static_cast<std::size_t>(first)) ||
        sys::fsync(copy.get()) != 0 || !copy.close()) {
        end = BackupEnd::not_written;
    } else if (sys::renameat(directory, temporary.c_str(), backup_name(name).c_str()) != 0) {
        end = BackupEnd::not_created;  // the backup's name cannot be taken
    }
    if (end != BackupEnd::made) {
        const int error = errno;
        sys::unlinkat(directory, temporary.c_str());
        errno = error;
    }
    return end;
}

bool move_to_backup(int directory, const std::string& name) {
    struct stat status {};
    if (sys::fstatat(directory, name.c_str(), status, AT_SYMLINK_NOFOLLOW) < 0) {
        return errno == ENOENT;
    }
    if (!S_ISREG(status.st_mode)) return false;
    return sys::renameat(directory, name.c_str(), backup_name(name).c_str()) == 0 ||
           errno == ENOENT;
}

}  // namespace kestrel::records
