#include "rules/files.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "records/backups.h"
#include "records/reports.h"
#include "records/system.h"
#include "rules/catalogue.h"

namespace kestrel::rules {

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

// The full path `unit` opens by `name`, or the verdict of a name that
// cannot be taken: the report its opening would give.
std::optional<records::Verdict> path_of_unit(int unit, std::optional<std::string_view> name,
                                             std::string& path) {
    records::FilePath resolved =
        records::resolve_file_name(name ? *name : records::default_unit_name(unit));
    if (resolved.failure) return records::Verdict{*resolved.failure, unit, 0, resolved.path};
    path = std::move(resolved.path);
    return std::nullopt;
}

}  // namespace

std::vector<std::string> files_kestrel_moves() {
    return {records::backup_name(saved_line_file_name),
            records::temporary_backup_name(saved_line_file_name), transcript_file_name,
            records::backup_name(transcript_file_name)};
}

bool same_entry(records::FileSystemView& files, const std::string& a, const std::string& b) {
    const Entry first = entry_of(a);
    const Entry second = entry_of(b);
    if (first.name != second.name) return false;
    if (first.directory == second.directory) return true;
    struct stat one {};
    struct stat other {};
    return files.look(first.directory, one, true) && files.look(second.directory, other, true) &&
           same_identity(one, other);
}

bool moved_by_kestrel(records::FileSystemView& files, const std::string& path) {
    struct stat file {};
    const bool exists = files.look(path, file, true);
    // Each name in the working directory, taken relative to it.
    for (const std::string& name : files_kestrel_moves()) {
        if (same_entry(files, path, name)) return true;
        struct stat kept {};
        if (exists && files.look(name, kept, true) && same_identity(file, kept)) return true;
    }
    return false;
}

std::optional<records::Verdict> refuse_moved_file(records::FileSystemView& files, int unit,
                                                  std::optional<std::string_view> name) {
    std::string path;
    if (auto verdict = path_of_unit(unit, name, path)) return verdict;
    if (!moved_by_kestrel(files, path)) return std::nullopt;
    return records::Verdict{records::Report::open_failure, unit, 0, path,
                            records::Verdict::Cause::moved_file};
}

std::optional<records::Verdict> refuse_deck_on_catalogue(records::FileSystemView& files) {
    std::string deck;
    if (auto verdict = path_of_unit(deck_file, std::nullopt, deck)) return verdict;
    struct stat existing {};
    // A deck that exists already is never created: its opening says so (report 10).
    if (files.look(deck, existing, false)) return std::nullopt;
    for (const line_catalogue::Band& band : line_catalogue::bands) {
        // A catalogue name that cannot be taken is reported at its own opening.
        const records::FilePath catalogue =
            records::resolve_file_name(catalogue_file_name(band.unit));
        if (!catalogue.failure && same_entry(files, deck, catalogue.path)) {
            records::Verdict verdict{records::Report::open_failure, deck_file, 0, deck,
                                     records::Verdict::Cause::deck_on_catalogue};
            verdict.other_unit = band.unit;
            return verdict;
        }
    }
    return std::nullopt;
}

std::optional<records::Verdict> refuse_one_file(SessionUnits& units, int unit, int other) {
    if (!units.same_file(unit, other)) return std::nullopt;
    records::Verdict verdict{records::Report::open_failure, unit, 0, units.path(unit),
                             records::Verdict::Cause::one_file};
    verdict.other_unit = other;
    return verdict;
}

std::optional<records::Verdict> open_session_files(SessionUnits& units) {
    return open_session_files(units, [](const records::Verdict&) { return false; });
}

std::optional<records::Verdict> open_session_files(
    SessionUnits& units, const std::function<bool(const records::Verdict&)>& met) {
    records::FileSystemView& files = units.files();
    std::optional<records::Verdict> stop;
    // True when the rule gave no verdict, or one that `met` goes on past.
    const auto passes = [&](std::optional<records::Verdict> verdict) {
        if (!verdict) return true;
        if (!met(*verdict)) stop = std::move(verdict);
        return false;
    };
    passes(units.open(saved_line_file, saved_line_file_name, "unknown", saved_line_file_settings));
    if (stop) return stop;
    // No unit may be a file kestrel moves, nor the deck a catalogue file.
    if (passes(refuse_moved_file(files, deck_file, std::nullopt)) && !stop &&
        passes(refuse_deck_on_catalogue(files)) && !stop) {
        passes(units.open(deck_file, std::nullopt, "new", {}));
    }
    if (stop) return stop;
    for (const line_catalogue::Band& band : line_catalogue::bands) {
        const std::string name = catalogue_file_name(band.unit);
        if (passes(refuse_moved_file(files, band.unit, name)) && !stop) {
            passes(units.open(band.unit, name, "old", line_catalogue::open_settings));
        }
        if (stop) return stop;
    }
    // The saved line file is written: it may be neither the deck nor a
    // catalogue file under another name.
    passes(refuse_one_file(units, saved_line_file, deck_file));
    if (stop) return stop;
    for (const line_catalogue::Band& band : line_catalogue::bands) {
        passes(refuse_one_file(units, saved_line_file, band.unit));
        if (stop) return stop;
    }
    return stop;
}

namespace {

// The entry `path` names once every link is followed: a path whose last
// name is no link, or names nothing (yet).
std::string final_entry(records::FileSystemView& files, std::string path) {
    for (int links = 0; links < 40; ++links) {
        struct stat status {};
        if (!files.look(path, status, false) || !S_ISLNK(status.st_mode)) return path;
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0) return path;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : entry_of(path).directory + "/" + target;
    }
    return path;
}

// Report 30 for the model when its name, or where its links lead, is the
// deck's or the saved line file's: by name, so that a file written beside
// its name (a batch session's deck) is the model's all the same.
std::optional<records::Verdict> refuse_model_on_session_file(SessionUnits& units,
                                                             std::string_view name) {
    const records::FilePath resolved = records::resolve_file_name(name);
    if (resolved.failure) return std::nullopt;  // the opening reports it
    const std::string entry = final_entry(units.files(), resolved.path);
    for (const int unit : {deck_file, saved_line_file}) {
        const std::string path = units.path(unit);
        if (path.empty() || !same_entry(units.files(), entry, path)) continue;
        records::Verdict verdict{records::Report::open_failure, model_file, 0, resolved.path,
                                 records::Verdict::Cause::one_file};
        verdict.other_unit = unit;
        return verdict;
    }
    return std::nullopt;
}

}  // namespace

std::optional<records::Verdict> open_model_file(SessionUnits& units, std::string_view name) {
    if (auto verdict = refuse_moved_file(units.files(), model_file, name)) return verdict;
    if (auto verdict = refuse_model_on_session_file(units, name)) return verdict;
    if (auto verdict = units.open(model_file, name, "old", model_file_settings)) return verdict;
    // The model may be neither the deck it is copied into nor the saved
    // line file.
    if (auto verdict = refuse_one_file(units, model_file, deck_file)) return verdict;
    return refuse_one_file(units, model_file, saved_line_file);
}

std::string catalogue_file_name(int unit) {
    const std::string variable = "FORT" + std::to_string(unit);
    if (std::getenv(variable.c_str()) != nullptr) return records::default_unit_name(unit);
    const std::string file = "fort." + std::to_string(unit);
    const char* directory = std::getenv(catalogue_directory_variable);
    if (directory == nullptr || *directory == '\0') return file;
    std::string name = directory;
    if (name.back() != '/') name.push_back('/');
    return name + file;
}

}  // namespace kestrel::rules
