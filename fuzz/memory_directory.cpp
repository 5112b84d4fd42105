// The system seam over the directory in memory (memory_directory.h): every
// call of sys:: and of sys::direct:: answers as the system would for a
// directory of read-only regular files; anything that would write is
// refused with EROFS.
#include "fuzz/memory_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "records/system.h"

namespace kestrel::fuzz {

namespace {

// Descriptors start far above any the process itself holds.
constexpr int first_descriptor = 1000;
constexpr int directory_inode = 1;

struct Descriptor {
    const std::string* text = nullptr;  // none: the directory itself
    ino_t inode = directory_inode;
    off_t offset = 0;
};

std::map<std::string, std::string> files;
std::map<int, Descriptor> descriptors;
int next_descriptor = first_descriptor;

// The name in the directory that `path` names: "/memory/x", "x" or
// "./x"; empty for the directory itself, none for anything else.
bool name_in_directory(std::string_view path, std::string& name) {
    const std::string_view directory = memory_directory_path;
    if (path == directory || path == "." || path == "/memory/") {
        name.clear();
        return true;
    }
    if (path.starts_with(directory) && path.size() > directory.size() &&
        path[directory.size()] == '/') {
        path.remove_prefix(directory.size() + 1);
    } else if (path.starts_with("./")) {
        path.remove_prefix(2);
    } else if (path.starts_with("/")) {
        return false;
    }
    if (path.empty() || path.find('/') != std::string_view::npos) return false;
    name = path;
    return true;
}

ino_t inode_of(const std::string& name) {
    ino_t inode = directory_inode + 1;
    for (const auto& entry : files) {
        if (entry.first == name) return inode;
        ++inode;
    }
    return 0;
}

void describe(const Descriptor& d, struct stat& status) {
    status = {};
    status.st_dev = 1;
    status.st_ino = d.inode;
    status.st_nlink = 1;
    status.st_blksize = 4096;
    if (d.text == nullptr) {
        status.st_mode = S_IFDIR | 0555;
    } else {
        status.st_mode = S_IFREG | 0444;
        status.st_size = static_cast<off_t>(d.text->size());
    }
}

// Looks `path` up: false with errno set when it names nothing.
bool find(std::string_view path, Descriptor& found) {
    std::string name;
    if (!name_in_directory(path, name)) {
        errno = ENOENT;
        return false;
    }
    found = {};
    if (name.empty()) return true;
    const auto file = files.find(name);
    if (file == files.end()) {
        errno = ENOENT;
        return false;
    }
    found.text = &file->second;
    found.inode = inode_of(name);
    return true;
}

int open_path(std::string_view path, int flags) {
    Descriptor d;
    if (!find(path, d)) {
        if ((flags & O_CREAT) != 0) errno = EROFS;
        return -1;
    }
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0) {
        errno = (flags & O_EXCL) != 0 ? EEXIST : EROFS;
        return -1;
    }
    if ((flags & O_DIRECTORY) != 0 && d.text != nullptr) {
        errno = ENOTDIR;
        return -1;
    }
    const int fd = next_descriptor++;
    descriptors[fd] = d;
    return fd;
}

Descriptor* descriptor(int fd) {
    const auto found = descriptors.find(fd);
    if (found == descriptors.end()) {
        errno = EBADF;
        return nullptr;
    }
    return &found->second;
}

ssize_t read_at(Descriptor& d, void* buffer, std::size_t size, off_t offset) {
    if (d.text == nullptr) {
        errno = EISDIR;
        return -1;
    }
    const auto length = static_cast<off_t>(d.text->size());
    if (offset >= length) return 0;
    const std::size_t n = std::min(size, static_cast<std::size_t>(length - offset));
    std::memcpy(buffer, d.text->data() + offset, n);
    return static_cast<ssize_t>(n);
}

std::string joined(int directory, const char* name) {
    if (directory == AT_FDCWD || name[0] == '/') return name;
    return std::string(memory_directory_path) + "/" + name;
}

}  // namespace

std::map<std::string, std::string>& memory_files() {
    return files;
}

void close_memory_descriptors() {
    descriptors.clear();
    next_descriptor = first_descriptor;
}

}  // namespace kestrel::fuzz

namespace kestrel::records::sys {

using namespace kestrel::fuzz;

namespace direct {

int open(const char* path, int flags, mode_t) {
    return open_path(path, flags);
}
int openat(int directory, const char* name, int flags, mode_t) {
    return open_path(joined(directory, name), flags);
}
ssize_t read(int fd, void* buffer, std::size_t size) {
    if (fd == STDIN_FILENO) return 0;
    Descriptor* d = descriptor(fd);
    if (d == nullptr) return -1;
    const ssize_t n = read_at(*d, buffer, size, d->offset);
    if (n > 0) d->offset += n;
    return n;
}
ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) {
    Descriptor* d = descriptor(fd);
    return d == nullptr ? -1 : read_at(*d, buffer, size, offset);
}
ssize_t write(int fd, const void* data, std::size_t size) {
    // The checker's findings go nowhere; a report would go to stderr.
    if (fd == STDOUT_FILENO || fd == STDERR_FILENO) return static_cast<ssize_t>(size);
    (void)data;
    errno = descriptor(fd) == nullptr ? EBADF : EROFS;
    return -1;
}
off_t lseek(int fd, off_t offset, int whence) {
    Descriptor* d = descriptor(fd);
    if (d == nullptr) return -1;
    const off_t size = d->text == nullptr ? 0 : static_cast<off_t>(d->text->size());
    const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? d->offset : size;
    if (base + offset < 0) {
        errno = EINVAL;
        return -1;
    }
    d->offset = base + offset;
    return d->offset;
}
int ftruncate(int, off_t) {
    errno = EROFS;
    return -1;
}
int fsync(int fd) {
    return descriptor(fd) == nullptr ? -1 : 0;
}
int fcntl_lock(int fd, struct flock&) {
    return descriptor(fd) == nullptr ? -1 : 0;
}
int fstat(int fd, struct stat& status) {
    Descriptor* d = descriptor(fd);
    if (d == nullptr) return -1;
    describe(*d, status);
    return 0;
}
int fstatat(int directory, const char* name, struct stat& status, int) {
    Descriptor d;
    if (!find(joined(directory, name), d)) return -1;
    describe(d, status);
    return 0;
}
int close(int fd) {
    if (descriptors.erase(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}
int rename(const char*, const char*) {
    errno = EROFS;
    return -1;
}
int renameat(int, const char*, const char*) {
    errno = EROFS;
    return -1;
}
int linkat(int, const char*, const char*) {
    errno = EROFS;
    return -1;
}
int unlink(const char*) {
    errno = EROFS;
    return -1;
}
int unlinkat(int, const char*) {
    errno = EROFS;
    return -1;
}
int isatty(int) {
    return 0;
}
char* getcwd(char* buffer, std::size_t size) {
    const std::size_t length = std::strlen(memory_directory_path);
    if (size <= length) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, memory_directory_path, length + 1);
    return buffer;
}

}  // namespace direct

// The seam is the same directory.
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
