#include "records/opening.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "records/system.h"

namespace kestrel::records {

namespace {

constexpr std::size_t name_limit = 4096;  // characters of a name that count

std::optional<OpenStatus> status_of(std::string_view word) {
    while (!word.empty() && word.back() == ' ')
        word.remove_suffix(1);
    auto same = [word](std::string_view expected) {
        if (word.size() != expected.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            const char c = word[i];
            const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            if (lower != expected[i]) return false;
        }
        return true;
    };
    if (same("old")) return OpenStatus::old_file;
    if (same("new")) return OpenStatus::new_file;
    if (same("unknown")) return OpenStatus::unknown;
    return std::nullopt;
}

// True when a lock was refused because the file system has no locks at all.
bool locks_unsupported(int error) {
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

class SystemFiles final : public FileSystemView {
public:
    int open_directory(const std::string& path) override {
        return sys::open(path.c_str(), O_PATH | O_DIRECTORY, 0);
    }
    int open(int directory, const std::string& name, int flags) override {
        return directory >= 0 ? sys::openat(directory, name.c_str(), flags, 0666)
                              : sys::open(name.c_str(), flags, 0666);
    }
    int fstat(int fd, struct stat& status) override { return sys::fstat(fd, status); }
    int lock(int fd, struct flock& lock) override { return sys::fcntl_lock(fd, lock); }
    void close(int fd) override { sys::close(fd); }
    // A look at a name, which changes nothing: the system's own call,
    // outside the seam, like the environment.
    bool look(const std::string& path, struct stat& status, bool follow) override {
        return sys::direct::fstatat(AT_FDCWD, path.c_str(), status,
                                    follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    }
};

}  // namespace

Report open_refusal(int error, OpenStatus status) {
    switch (error) {
        case ENOENT:
            return status == OpenStatus::old_file ? Report::file_not_found : Report::open_failure;
        case EEXIST: return Report::cannot_overwrite;
        case EACCES:
        case EROFS: return Report::permission_denied;
        case ENODEV:
        case ENXIO: return Report::no_such_device;
        case ENOTDIR:
        case ENAMETOOLONG: return Report::file_name_error;
        default: return Report::open_failure;
    }
}

bool lack_of_permission(int error) {
    return error == EACCES || error == EROFS || error == EPERM;
}

FilePath resolve_file_name(std::string_view name) {
    name = name.substr(0, name_limit);
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
        name.remove_suffix(1);
    // An empty name names nothing; a NUL inside would silently name a
    // different file than the one typed.
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return {{}, Report::file_name_error};
    }
    std::string path;
    if (name.starts_with("~/")) {
        if (const char* home = std::getenv("HOME")) path = home;
        name.remove_prefix(1);
    }
    path.append(name);
    if (path.front() == '/') return {path, std::nullopt};

    std::string directory(4096, '\0');
    while (sys::getcwd(directory.data(), directory.size()) == nullptr) {
        if (errno != ERANGE) return {path, Report::working_directory};
        directory.resize(directory.size() * 2);
    }
    directory.resize(std::strlen(directory.c_str()));
    if (directory.back() != '/') directory.push_back('/');
    return {directory + path, std::nullopt};
}

std::string default_unit_name(int unit) {
    const std::string variable = "FORT" + std::to_string(unit);
    if (const char* value = std::getenv(variable.c_str())) return value;
    return "fort." + std::to_string(unit);
}

FileSystemView& system_files() {
    static SystemFiles files;
    return files;
}

Opening open_file(FileSystemView& files, int unit, std::optional<std::string_view> name,
                  std::string_view status_word, const OpenSettings& settings) {
    Opening opening;
    const auto verdict = [&](Report report, std::string path, int error,
                             Verdict::Cause cause = Verdict::Cause::refused) {
        opening.verdict = Verdict{report, unit, error, std::move(path), cause};
        return opening;
    };
    const std::optional<OpenStatus> status = status_of(status_word);
    if (!status) return verdict(Report::open_failure, {}, 0, Verdict::Cause::status_word);

    FilePath resolved = resolve_file_name(name ? *name : default_unit_name(unit));
    if (resolved.failure) return verdict(*resolved.failure, resolved.path, 0);
    const std::string path = std::move(resolved.path);
    int flags = settings.read_only ? O_RDONLY : O_RDWR;
    if (*status == OpenStatus::new_file) flags |= O_CREAT | O_EXCL;
    if (*status == OpenStatus::unknown) flags |= O_CREAT;
    // A file that is backed up is opened in its directory, held open for
    // the backup: a path is never resolved again.
    int directory = -1;
    std::string base = path;
    if (settings.back_up_before_first_write) {
        const std::size_t slash = path.rfind('/');
        const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
        directory = files.open_directory(parent);
        if (directory < 0) {
            const int error = errno;
            return verdict(open_refusal(error, *status), path, error);
        }
    }
    const auto refuse = [&](Report report, int error) {
        if (directory >= 0) files.close(directory);
        return verdict(report, path, error);
    };
    int fd = files.open(directory, base, flags);
    const bool writable = fd >= 0 && !settings.read_only;
    int write_refusal = 0;
    if (fd < 0 && !settings.read_only && lack_of_permission(errno)) {
        // Refused for writing: the unit goes on read-only.
        write_refusal = errno;
        fd = files.open(directory, base, (flags & ~O_ACCMODE) | O_RDONLY);
    }
    if (fd < 0) {
        const int error = errno;
        return refuse(open_refusal(error, *status), error);
    }
    struct stat file {};
    if (files.fstat(fd, file) < 0) {
        const int error = errno;
        files.close(fd);
        return refuse(Report::open_failure, error);
    }
    if (settings.directory_refused && S_ISDIR(file.st_mode)) {
        files.close(fd);
        return refuse(Report::open_failure, EISDIR);
    }
    // A FIFO opened for writing as well is its own writer: a read of it
    // would wait for ever on the unit itself.
    if (writable && S_ISFIFO(file.st_mode)) {
        files.close(fd);
        return refuse(Report::open_failure, ESPIPE);
    }
    if (settings.lock != Lock::none) {
        struct flock lock {};
        lock.l_type = settings.lock == Lock::exclusive && writable ? F_WRLCK : F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 1;
        lock.l_len = 1;
        if (files.lock(fd, lock) < 0) {
            const int error = errno;
            const bool conflict = error == EACCES || error == EAGAIN;
            if (conflict || settings.lock != Lock::exclusive || !locks_unsupported(error)) {
                files.close(fd);
                return refuse(conflict ? Report::locked : Report::open_failure, error);
            }
        }
    }
    opening.file = OpenedFile{fd, directory, path, base, writable, write_refusal, file};
    return opening;
}

}  // namespace kestrel::records
