// The system seam as kestrel ships it: every call is the system's own.
#include "records/system.h"

namespace kestrel::records::sys {

int open(const char* path, int flags, mode_t mode) {
    return direct::open(path, flags, mode);
}
int openat(int directory, const char* name, int flags, mode_t mode) {
    return direct::openat(directory, name, flags, mode);
}
ssize_t read(int fd, void* buffer, std::size_t size) {
    return direct::read(fd, buffer, size);
}
ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) {
    return direct::pread(fd, buffer, size, offset);
}
ssize_t write(int fd, const void* data, std::size_t size) {
    return direct::write(fd, data, size);
}
off_t lseek(int fd, off_t offset, int whence) {
    return direct::lseek(fd, offset, whence);
}
int ftruncate(int fd, off_t length) {
    return direct::ftruncate(fd, length);
}
int fsync(int fd) {
    return direct::fsync(fd);
}
int fcntl_lock(int fd, struct flock& lock) {
    return direct::fcntl_lock(fd, lock);
}
int fstat(int fd, struct stat& status) {
    return direct::fstat(fd, status);
}
int fstatat(int directory, const char* name, struct stat& status, int flags) {
    return direct::fstatat(directory, name, status, flags);
}
int close(int fd) {
    return direct::close(fd);
}
int rename(const char* from, const char* to) {
    return direct::rename(from, to);
}
int renameat(int directory, const char* from, const char* to) {
    return direct::renameat(directory, from, to);
}
int linkat(int directory, const char* from, const char* to) {
    return direct::linkat(directory, from, to);
}
int unlink(const char* path) {
    return direct::unlink(path);
}
int unlinkat(int directory, const char* name) {
    return direct::unlinkat(directory, name);
}
int isatty(int fd) {
    return direct::isatty(fd);
}
char* getcwd(char* buffer, std::size_t size) {
    return direct::getcwd(buffer, size);
}

}  // namespace kestrel::records::sys
