#include "check/planned_files.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "records/backups.h"
#include "records/system.h"

namespace kestrel::check {

namespace {

// The handles given out stand far above any descriptor of the process.
constexpr int first_handle = 1 << 24;

// A file the session creates has a device that none of the system's has.
constexpr dev_t created_device = static_cast<dev_t>(-1);

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool real_look(const std::string& path, struct stat& status, bool follow) {
    return records::sys::direct::fstatat(AT_FDCWD, path.c_str(), status,
                                         follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

// May this process's effective user have `mode` (R_OK, W_OK ...) of `path`?
// errno says why not.
bool allowed(const std::string& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

PlannedFiles::~PlannedFiles() {
    for (Handle& h : handles_) {
        if (h.fd >= 0) records::sys::direct::close(h.fd);
    }
}

bool PlannedFiles::created(const struct stat& status) {
    return status.st_dev == created_device;
}

int PlannedFiles::handle_for(const struct stat& status, int fd, std::string path) {
    std::size_t at = 0;
    while (at < handles_.size() && handles_[at].in_use)
        ++at;
    if (at == handles_.size()) handles_.emplace_back();
    handles_[at] = Handle{true, status, fd, std::move(path)};
    return first_handle + static_cast<int>(at);
}

PlannedFiles::Handle* PlannedFiles::handle(int fd) {
    if (fd < first_handle) return nullptr;
    const auto at = static_cast<std::size_t>(fd - first_handle);
    if (at >= handles_.size() || !handles_[at].in_use) return nullptr;
    return &handles_[at];
}

const PlannedFiles::Created* PlannedFiles::created_at(const std::string& path) const {
    if (created_.empty()) return nullptr;
    struct stat directory {};
    if (!real_look(directory_of(path), directory, true)) return nullptr;
    const std::string name = name_of(path);
    for (const Created& c : created_) {
        if (c.directory_device == directory.st_dev && c.directory_inode == directory.st_ino &&
            c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

bool PlannedFiles::final_entry(const std::string& path, std::string& entry, int& error) const {
    entry = path;
    for (int links = 0; links < 40; ++links) {
        if (created_at(entry) != nullptr) return true;
        struct stat status {};
        if (!real_look(entry, status, false) || !S_ISLNK(status.st_mode)) return true;
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(entry.c_str(), target.data(), target.size());
        if (length <= 0) return true;
        target.resize(static_cast<std::size_t>(length));
        entry = target.front() == '/' ? target : directory_of(entry) + "/" + target;
    }
    error = ELOOP;
    return false;
}

int PlannedFiles::open_directory(const std::string& path) {
    struct stat status {};
    if (!real_look(path, status, true)) return -1;
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    return handle_for(status, -1, path);
}

int PlannedFiles::open(int directory, const std::string& name, int flags) {
    std::string path = name;
    if (directory >= 0) {
        const Handle* d = handle(directory);
        if (d == nullptr) {
            errno = EBADF;
            return -1;
        }
        path = d->path + (d->path.ends_with('/') ? "" : "/") + name;
    }
    const bool create = (flags & O_CREAT) != 0;
    const bool exclusive = create && (flags & O_EXCL) != 0;
    const bool write = (flags & O_ACCMODE) != O_RDONLY;

    struct stat entry_status {};
    const bool entry_there = created_at(path) != nullptr || real_look(path, entry_status, false);
    if (exclusive && entry_there) {  // even a link that leads nowhere
        errno = EEXIST;
        return -1;
    }
    std::string entry;
    int error = 0;
    if (!final_entry(path, entry, error)) {
        errno = error;
        return -1;
    }
    if (const Created* c = created_at(entry)) return handle_for(c->status, -1);

    struct stat status {};
    if (!real_look(entry, status, false)) {
        if (errno != ENOENT || !create) return -1;
        // Created where the last link leads, in a directory that must
        // exist and take a new name.
        const std::string parent = directory_of(entry);
        struct stat there {};
        if (!real_look(parent, there, true)) return -1;
        if (!S_ISDIR(there.st_mode)) {
            errno = ENOTDIR;
            return -1;
        }
        if (!allowed(parent, W_OK | X_OK)) return -1;
        struct stat made {};
        made.st_dev = created_device;
        made.st_ino = static_cast<ino_t>(created_.size() + 1);
        made.st_mode = S_IFREG | 0644;
        made.st_nlink = 1;
        created_.push_back({there.st_dev, there.st_ino, name_of(entry), made});
        return handle_for(made, -1);
    }
    // A file that is there: the system's own refusals, found without opening it.
    if (S_ISDIR(status.st_mode) && write) {
        errno = EISDIR;
        return -1;
    }
    if (S_ISSOCK(status.st_mode)) {
        errno = ENXIO;
        return -1;
    }
    if (!allowed(entry, write ? R_OK | W_OK : R_OK)) return -1;
    int fd = -1;
    if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
        fd = records::sys::direct::open(entry.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
        if (fd < 0) return -1;
    }
    return handle_for(status, fd);
}

int PlannedFiles::backup_refusal(int directory, const std::string& name) {
    const Handle* d = handle(directory);
    if (d == nullptr) return 0;
    const std::string in = d->path + (d->path.ends_with('/') ? "" : "/");
    const std::string temporary = records::temporary_backup_name(name);
    if (temporary.size() > NAME_MAX) return ENAMETOOLONG;
    // The temporary file is created anew: one left behind is removed first,
    // but a name that is not a regular file's refuses it.
    struct stat status {};
    if (real_look(in + temporary, status, false) && !S_ISREG(status.st_mode)) return EEXIST;
    if (!allowed(d->path, W_OK | X_OK)) return errno;
    // The backup's name is taken by a rename: a directory refuses it.
    if (real_look(in + records::backup_name(name), status, false) && S_ISDIR(status.st_mode)) {
        return EISDIR;
    }
    return 0;
}

int PlannedFiles::fstat(int fd, struct stat& status) {
    const Handle* h = handle(fd);
    if (h == nullptr) {
        errno = EBADF;
        return -1;
    }
    status = h->status;
    return 0;
}

int PlannedFiles::lock(int fd, struct flock& wanted) {
    const Handle* h = handle(fd);
    if (h == nullptr) {
        errno = EBADF;
        return -1;
    }
    if (h->fd < 0) return 0;  // a file of the session's own, or one never opened here
    // Another process's lock that would refuse this one.
    struct flock probe = wanted;
    if (::fcntl(h->fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
        errno = EAGAIN;
        return -1;
    }
    return 0;
}

void PlannedFiles::close(int fd) {
    Handle* h = handle(fd);
    if (h == nullptr) return;
    if (h->fd >= 0) records::sys::direct::close(h->fd);
    *h = Handle{};
}

bool PlannedFiles::look(const std::string& path, struct stat& status, bool follow) {
    if (!follow) {
        if (const Created* c = created_at(path)) {
            status = c->status;
            return true;
        }
        return real_look(path, status, false);
    }
    std::string entry;
    int error = 0;
    if (!final_entry(path, entry, error)) {
        errno = error;
        return false;
    }
    if (const Created* c = created_at(entry)) {
        status = c->status;
        return true;
    }
    return real_look(entry, status, true);
}

std::optional<records::Verdict> PlannedUnits::open(int unit, std::optional<std::string_view> name,
                                                   std::string_view status,
                                                   const records::OpenSettings& settings) {
    if (unit < 0 || unit >= static_cast<int>(units_.size())) {
        return records::Verdict{records::Report::open_failure, unit};
    }
    close(unit);
    records::Opening opening = records::open_file(files_, unit, name, status, settings);
    if (opening.verdict) return std::move(opening.verdict);
    units_[static_cast<std::size_t>(unit)] = std::move(opening.file);
    return std::nullopt;
}

const records::OpenedFile* PlannedUnits::opened(int unit) const {
    if (unit < 0 || unit >= static_cast<int>(units_.size())) return nullptr;
    const auto& file = units_[static_cast<std::size_t>(unit)];
    return file ? &*file : nullptr;
}

void PlannedUnits::close(int unit) {
    if (unit < 0 || unit >= static_cast<int>(units_.size())) return;
    auto& file = units_[static_cast<std::size_t>(unit)];
    if (!file) return;
    files_.close(file->fd);
    if (file->directory >= 0) files_.close(file->directory);
    file.reset();
}

bool PlannedUnits::same_file(int unit, int other) {
    const records::OpenedFile* a = opened(unit);
    const records::OpenedFile* b = opened(other);
    return a != nullptr && b != nullptr && a->status.st_dev == b->status.st_dev &&
           a->status.st_ino == b->status.st_ino;
}

std::string PlannedUnits::path(int unit) {
    const records::OpenedFile* file = opened(unit);
    return file != nullptr ? file->path : std::string();
}

bool PlannedUnits::readable(int unit) const {
    const records::OpenedFile* file = opened(unit);
    return file != nullptr && S_ISREG(file->status.st_mode) && !PlannedFiles::created(file->status);
}

}  // namespace kestrel::check
