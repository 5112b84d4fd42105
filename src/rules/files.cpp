#include "rules/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "records/backups.h"
#include "records/reports.h"
#include "records/run_end.h"
#include "records/system.h"
#include "rules/catalogue.h"

namespace kestrel::deck {

namespace {

struct Entry {
    std::string directory;
    std::string name;
};

Entry entry_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool same_identity(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A look at a name, which changes nothing: the system's own call, outside
// the seam, like the environment.
bool status_of(const std::string& path, struct stat& status, int flags = 0) {
    return records::sys::direct::fstatat(AT_FDCWD, path.c_str(), status, flags) == 0;
}

// The full path `unit` opens by `name`; a name that cannot be taken ends
// the run with the report its opening would give.
std::string path_of_unit(int unit, std::optional<std::string_view> name) {
    const records::FilePath resolved =
        records::resolve_file_name(name ? *name : records::default_unit_name(unit));
    if (resolved.failure) records::raise_report(*resolved.failure, unit, resolved.path);
    return resolved.path;
}

}  // namespace

std::vector<std::string> files_kestrel_moves() {
    return {records::backup_name(saved_line_file_name),
            records::temporary_backup_name(saved_line_file_name), transcript_file_name,
            records::backup_name(transcript_file_name)};
}

bool same_entry(const std::string& a, const std::string& b) {
    const Entry first = entry_of(a);
    const Entry second = entry_of(b);
    if (first.name != second.name) return false;
    if (first.directory == second.directory) return true;
    struct stat one {};
    struct stat other {};
    return status_of(first.directory, one) && status_of(second.directory, other) &&
           same_identity(one, other);
}

bool moved_by_kestrel(const std::string& path) {
    struct stat file {};
    const bool exists = status_of(path, file);
    // Each name in the working directory, taken relative to it.
    for (const std::string& name : files_kestrel_moves()) {
        if (same_entry(path, name)) return true;
        struct stat kept {};
        if (exists && status_of(name, kept) && same_identity(file, kept)) return true;
    }
    return false;
}

void refuse_moved_file(int unit, std::optional<std::string_view> name) {
    const std::string path = path_of_unit(unit, name);
    if (moved_by_kestrel(path)) {
        records::raise_report(records::Report::open_failure, unit, path);
    }
}

void refuse_deck_on_catalogue() {
    const std::string deck = path_of_unit(deck_file, std::nullopt);
    struct stat existing {};
    // A deck that exists already is never created: its opening says so (report 10).
    if (status_of(deck, existing, AT_SYMLINK_NOFOLLOW)) return;
    for (const catalogue::Band& band : catalogue::bands) {
        // A catalogue name that cannot be taken is reported at its own opening.
        const records::FilePath catalogue =
            records::resolve_file_name(records::default_unit_name(band.unit));
        if (!catalogue.failure && same_entry(deck, catalogue.path)) {
            records::raise_report(records::Report::open_failure, deck_file, deck);
        }
    }
}

}  // namespace kestrel::deck
