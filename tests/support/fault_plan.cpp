// The fault plan of kestrel_with_faults, a build of kestrel for the fault
// walk only: it takes the place of the system seam that kestrel ships with
// (the real kestrel never links it).
//
// Before main runs, KESTREL_FAULT_CALL=N and KESTREL_FAULT_ERRNO=E make the
// Nth call through the seam fail with error E; with KESTREL_FAULT_ON=name
// as well (open, openat, read, write, lseek, ftruncate, fcntl_lock, fstat,
// fstatat, close, renameat, linkat, unlinkat, getcwd), the Nth call of that name alone. With
// KESTREL_CALL_COUNT=<file>, the run writes the number of calls it made
// through the seam to that file as it ends: every end of a run goes through
// _Exit, which the link wraps (-Wl,--wrap=_Exit).
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "records/system.h"

namespace {

long number_in(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::strtol(value, nullptr, 10) : 0;
}

const char* text_in(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

// The plan. Plain counters: kestrel runs on one thread, and a signal
// handler's calls count like any other.
long calls = 0;
long planned_calls = 0;  // the calls of the planned name, or all of them
const long failing_call = number_in("KESTREL_FAULT_CALL");
const int failing_error = static_cast<int>(number_in("KESTREL_FAULT_ERRNO"));
const std::string_view failing_name = text_in("KESTREL_FAULT_ON");

// True when this call, of `name`, is the one chosen to fail; errno is then set.
bool fails(std::string_view name) {
    ++calls;
    if (!failing_name.empty() && name != failing_name) return false;
    ++planned_calls;
    if (failing_call == 0 || planned_calls != failing_call) return false;
    errno = failing_error;
    return true;
}

}  // namespace

namespace kestrel::records::sys {

int open(const char* path, int flags, mode_t mode) {
    return fails("open") ? -1 : direct::open(path, flags, mode);
}
int openat(int directory, const char* name, int flags, mode_t mode) {
    return fails("openat") ? -1 : direct::openat(directory, name, flags, mode);
}
ssize_t read(int fd, void* buffer, std::size_t size) {
    return fails("read") ? -1 : direct::read(fd, buffer, size);
}
ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) {
    return fails("pread") ? -1 : direct::pread(fd, buffer, size, offset);
}
ssize_t write(int fd, const void* data, std::size_t size) {
    return fails("write") ? -1 : direct::write(fd, data, size);
}
off_t lseek(int fd, off_t offset, int whence) {
    return fails("lseek") ? -1 : direct::lseek(fd, offset, whence);
}
int ftruncate(int fd, off_t length) {
    return fails("ftruncate") ? -1 : direct::ftruncate(fd, length);
}
int fsync(int fd) {
    return fails("fsync") ? -1 : direct::fsync(fd);
}
int fcntl_lock(int fd, struct flock& lock) {
    return fails("fcntl_lock") ? -1 : direct::fcntl_lock(fd, lock);
}
int fstat(int fd, struct stat& status) {
    return fails("fstat") ? -1 : direct::fstat(fd, status);
}
int fstatat(int directory, const char* name, struct stat& status, int flags) {
    return fails("fstatat") ? -1 : direct::fstatat(directory, name, status, flags);
}
int close(int fd) {
    return fails("close") ? -1 : direct::close(fd);
}
int rename(const char* from, const char* to) {
    return fails("rename") ? -1 : direct::rename(from, to);
}
int renameat(int directory, const char* from, const char* to) {
    return fails("renameat") ? -1 : direct::renameat(directory, from, to);
}
int linkat(int directory, const char* from, const char* to) {
    return fails("linkat") ? -1 : direct::linkat(directory, from, to);
}
int unlink(const char* path) {
    return fails("unlink") ? -1 : direct::unlink(path);
}
int unlinkat(int directory, const char* name) {
    return fails("unlinkat") ? -1 : direct::unlinkat(directory, name);
}
// A failing check reads as "not a terminal", as the system's own does.
int isatty(int fd) {
    return fails("isatty") ? 0 : direct::isatty(fd);
}
char* getcwd(char* buffer, std::size_t size) {
    return fails("getcwd") ? nullptr : direct::getcwd(buffer, size);
}

}  // namespace kestrel::records::sys

extern "C" [[noreturn]] void __real__Exit(int status);

extern "C" [[noreturn]] void __wrap__Exit(int status) {
    if (const char* file = std::getenv("KESTREL_CALL_COUNT")) {
        char digits[32];
        const char* end = std::to_chars(digits, digits + sizeof digits, calls).ptr;
        const int fd =
            kestrel::records::sys::direct::open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written =
                ::write(fd, digits, static_cast<std::size_t>(end - digits));
            ::close(fd);
        }
    }
    __real__Exit(status);
}
