#include "records/system.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kestrel::records::sys::direct {

namespace {
// Repeats `call` while a signal interrupts it.
template <class Call>
auto retried(Call call) {
    auto result = call();
    // Only EINTR is tried again. A short count is no failure: a write of 100 bytes that takes 40
    // returns 40, and the caller must send the other 60.
    while (result < 0 && errno == EINTR)
        result = call();
    return result;
}
}  // namespace

int open(const char* path, int flags, mode_t mode) {
    return retried([&] { return ::open(path, flags | O_CLOEXEC, mode); });
}

int openat(int directory, const char* name, int flags, mode_t mode) {
    return retried([&] { return ::openat(directory, name, flags | O_CLOEXEC, mode); });
}

ssize_t read(int fd, void* buffer, std::size_t size) {
    return retried([&] { return ::read(fd, buffer, size); });
}

ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) {
    return retried([&] { return ::pread(fd, buffer, size, offset); });
}

ssize_t write(int fd, const void* data, std::size_t size) {
    return retried([&] { return ::write(fd, data, size); });
}

off_t lseek(int fd, off_t offset, int whence) {
    return ::lseek(fd, offset, whence);
}

int ftruncate(int fd, off_t length) {
    return retried([&] { return ::ftruncate(fd, length); });
}

int fsync(int fd) {
    return retried([&] { return ::fsync(fd); });
}

// F_SETLK does not wait: a conflicting lock fails at once with EACCES or EAGAIN.
int fcntl_lock(int fd, struct flock& lock) {
    return ::fcntl(fd, F_SETLK, &lock);
}

int fstat(int fd, struct stat& status) {
    return ::fstat(fd, &status);
}

int fstatat(int directory, const char* name, struct stat& status, int flags) {
    return ::fstatat(directory, name, &status, flags);
}

// Made once, because Linux frees the descriptor even when close reports EINTR; a second try could
// close a file that has since been given the same number.
int close(int fd) {
    return ::close(fd);
}

int rename(const char* from, const char* to) {
    return ::rename(from, to);
}

int renameat(int directory, const char* from, const char* to) {
    return ::renameat(directory, from, directory, to);
}

int linkat(int directory, const char* from, const char* to) {
    if (::linkat(directory, from, directory, to, 0) == 0) return 0;
    // A file system without hard links: a rename that never replaces.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) return -1;
    return ::renameat2(directory, from, directory, to, RENAME_NOREPLACE);
}

int unlink(const char* path) {
    return ::unlink(path);
}

int unlinkat(int directory, const char* name) {
    return ::unlinkat(directory, name, 0);
}

int isatty(int fd) {
    return ::isatty(fd);
}

char* getcwd(char* buffer, std::size_t size) {
    return ::getcwd(buffer, size);
}

}  // namespace kestrel::records::sys::direct
