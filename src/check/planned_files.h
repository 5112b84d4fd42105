// The working directory as a session would change it, for the checker to
// ask kestrel's own rules about: every look and every opening answers as
// the system would answer kestrel, but nothing is created, written, locked
// or opened beyond reading a regular file or a directory. A file the
// session would create (the deck, the saved line file) exists from then
// on, empty, with an identity of its own; a FIFO or a device is never
// opened (opening one may wake its writer or start a tape), only looked at.
#pragma once

#include <sys/stat.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "records/opening.h"
#include "rules/files.h"

namespace kestrel::check {

class PlannedFiles final : public records::FileSystemView {
public:
    PlannedFiles() = default;
    ~PlannedFiles() override;
    PlannedFiles(const PlannedFiles&) = delete;
    PlannedFiles& operator=(const PlannedFiles&) = delete;

    int open_directory(const std::string& path) override;
    int open(int directory, const std::string& name, int flags) override;
    int fstat(int fd, struct stat& status) override;
    int lock(int fd, struct flock& lock) override;
    void close(int fd) override;
    bool look(const std::string& path, struct stat& status, bool follow) override;

    // True when `status` is of a file the session would have created.
    static bool created(const struct stat& status);

    // Why the backup of the file `name` of the directory `directory` (a
    // handle) could not be created before a session's first write to it
    // (records/backups.h: a temporary file beside it, which then takes the
    // backup's name): the system's error, 0 when nothing here refuses it.
    int backup_refusal(int directory, const std::string& name);

private:
    struct Handle {
        bool in_use = false;
        struct stat status {};
        int fd = -1;       // a regular file or directory opened for reading, else -1
        std::string path;  // a directory's, for the names taken in it
    };
    struct Created {
        dev_t directory_device;
        ino_t directory_inode;
        std::string name;
        struct stat status;
    };

    int handle_for(const struct stat& status, int fd, std::string path = {});
    Handle* handle(int fd);
    // The file created at `path` (its directory's entry), if any.
    const Created* created_at(const std::string& path) const;
    // Where `path` leads after every link: a path whose last name is no
    // link (or names nothing); false when the links go round.
    bool final_entry(const std::string& path, std::string& entry, int& error) const;

    std::vector<Handle> handles_;
    std::vector<Created> created_;
};

// A session's units as a dry run holds them: each opened by kestrel's rule
// over the planned files, its file kept for what the session reads.
class PlannedUnits final : public rules::SessionUnits {
public:
    explicit PlannedUnits(PlannedFiles& files) : files_(files) {}

    std::optional<records::Verdict> open(int unit, std::optional<std::string_view> name,
                                         std::string_view status,
                                         const records::OpenSettings& settings) override;
    bool same_file(int unit, int other) override;
    std::string path(int unit) override;
    records::FileSystemView& files() override { return files_; }

    // The file `unit` is open on; none when it is not.
    const records::OpenedFile* opened(int unit) const;
    void close(int unit);
    // True when the file open on `unit` can be read here: a regular file
    // that exists now (not one the session would create).
    bool readable(int unit) const;

private:
    PlannedFiles& files_;
    std::array<std::optional<records::OpenedFile>, 100> units_;
};

}  // namespace kestrel::check
