#include "rules/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string_view>
#include <vector>

#include "records/reports.h"
#include "records/system.h"
#include "records/units.h"
#include "rules/bands.h"
#include "rules/files.h"

namespace kestrel::rules {

namespace {

// A look at a name, which changes nothing.
bool status_of(const std::string& path, struct stat& status) {
    return records::sys::direct::fstatat(AT_FDCWD, path.c_str(), status, 0) == 0;
}

// True when `a` and `b` are one entry, or one existing file under two names.
bool same_file(const std::string& a, const std::string& b) {
    if (same_entry(a, b)) return true;
    struct stat one {};
    struct stat other {};
    return status_of(a, one) && status_of(b, other) && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

// The full path of a name as a unit's opening takes it; none when it
// cannot be taken (its opening is refused on its own).
std::optional<std::string> unit_path(std::string_view name) {
    records::FilePath resolved = records::resolve_file_name(name);
    if (resolved.failure) return std::nullopt;
    return std::move(resolved.path);
}

// The full path of a name opened as it is (an option's value).
std::string literal_path(const std::string& name) {
    if (name.starts_with('/')) return name;
    // The working directory's path ends "/.".
    const std::optional<std::string> here = unit_path(".");
    return here ? here->substr(0, here->size() - 1) + name : name;
}

}  // namespace

std::optional<ReportFileClash> report_file_clash(const std::string& report,
                                                 const std::string& table,
                                                 const std::optional<std::string>& model) {
    if (report == "-") return std::nullopt;
    const std::string path = literal_path(report);
    struct Candidate {
        int unit;
        std::string what;
        std::optional<std::string> path;
    };
    std::vector<Candidate> files;
    files.push_back({deck_file, "the deck", unit_path(records::default_unit_name(deck_file))});
    for (const line_catalogue::Band& band : line_catalogue::bands) {
        files.push_back({band.unit, "a catalogue file (unit " + std::to_string(band.unit) + ")",
                         unit_path(catalogue_file_name(band.unit))});
    }
    if (model) files.push_back({model_file, "the model", unit_path(*model)});
    if (table != "-") {
        files.push_back({records::console_input_unit, "the table of lines", literal_path(table)});
    }
    files.push_back({saved_line_file, "the saved line file", unit_path(saved_line_file_name)});
    for (const std::string& moved : files_kestrel_moves()) {
        const bool transcript = moved.starts_with(transcript_file_name);
        files.push_back({transcript ? records::console_input_unit : saved_line_file,
                         transcript ? "the transcript" : "the saved line file's backup",
                         unit_path(moved)});
    }
    for (const Candidate& file : files) {
        if (file.path && same_file(path, *file.path))
            return ReportFileClash{file.unit, file.what, path};
    }
    return std::nullopt;
}

}  // namespace kestrel::rules
