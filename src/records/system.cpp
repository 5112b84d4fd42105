#include "records/system.h"

#include <unistd.h>

#include <cerrno>

namespace kestrel::records::sys {

namespace {

// The fault plan. Plain counters: the record layer runs on one thread, and
// a signal handler only ever calls write and close, which count harmlessly.
long calls = 0;
long failing_call = 0;
int failing_error = 0;

// True when this call is the one chosen to fail; errno is then set.
bool fails() {
    ++calls;
    if (failing_call == 0 || calls != failing_call) return false;
    errno = failing_error;
    return true;
}

}  // namespace

int open(const char* path, int flags, mode_t mode) {
    if (fails()) return -1;
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t read(int fd, void* buffer, std::size_t size) {
    if (fails()) return -1;
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t write(int fd, const void* data, std::size_t size) {
    if (fails()) return -1;
    ssize_t n;
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

off_t lseek(int fd, off_t offset, int whence) {
    if (fails()) return -1;
    return ::lseek(fd, offset, whence);
}

int ftruncate(int fd, off_t length) {
    if (fails()) return -1;
    int result;
    do {
        result = ::ftruncate(fd, length);
    } while (result < 0 && errno == EINTR);
    return result;
}

int fcntl_lock(int fd, struct flock& lock) {
    if (fails()) return -1;
    return ::fcntl(fd, F_SETLK, &lock);
}

int fstat(int fd, struct stat& status) {
    if (fails()) return -1;
    return ::fstat(fd, &status);
}

int close(int fd) {
    if (fails()) return -1;
    return ::close(fd);
}

void inject_fault(long call, int error) {
    calls = 0;
    failing_call = call;
    failing_error = error;
}

long calls_made() { return calls; }

}  // namespace kestrel::records::sys
