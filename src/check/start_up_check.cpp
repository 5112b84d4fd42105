#include "check/start_up_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "check/planned_files.h"
#include "records/reports.h"
#include "records/units.h"
#include "rules/catalogue.h"
#include "rules/files.h"

namespace kestrel::check {

using rules::band_words;
using rules::CatalogueFile;
using rules::Findings;
using rules::Place;

using records::Report;
using records::Verdict;

namespace {

int number(Report report) {
    return static_cast<int>(report);
}

std::string report_said(Report report) {
    return "report " + std::to_string(number(report)) + " (" + report_words(number(report)) + ")";
}

// What a file that is not a regular file is, in words.
std::string kind_of(const struct stat& status) {
    if (S_ISFIFO(status.st_mode)) return "a FIFO";
    if (S_ISCHR(status.st_mode)) return "a character device";
    if (S_ISBLK(status.st_mode)) return "a block device";
    if (S_ISSOCK(status.st_mode)) return "a socket";
    if (S_ISDIR(status.st_mode)) return "a directory";
    return "not a regular file";
}

// "report 38 (error during write) or 39 (error during read)"
std::string reports_in_words(std::initializer_list<Report> reports) {
    std::string words = reports.size() > 1 ? "reports " : "report ";
    std::size_t at = 0;
    for (const Report report : reports) {
        // With three reports, the second is preceded by a comma (at is 1) and the last by "or" (at
        // is 2); with two, only "or" appears.
        if (at > 0) words += at + 1 == reports.size() ? " or " : ", ";
        words += std::to_string(number(report)) + " (" + report_words(number(report)) + ")";
        ++at;
    }
    return words;
}

std::string what_is(int unit) {
    if (unit == rules::saved_line_file) return "the saved line file";
    if (unit == rules::deck_file) return "the deck file";
    if (unit == rules::model_file) return "the model file";
    return "the catalogue file for " + band_words(unit);
}

// Where a verdict is told: the file as the user knows it, or the variable
// that names no file.
Place place_of(const Verdict& verdict) {
    if (verdict.report == Report::file_name_error && verdict.os_error == 0 &&
        verdict.cause == Verdict::Cause::refused && verdict.unit != rules::saved_line_file &&
        verdict.unit != rules::model_file) {
        return {"FORT" + std::to_string(verdict.unit), 0, 0};
    }
    return {file_name_of_unit(verdict.unit), 0, 0};
}

// What a session will meet in the files that open: not a verdict at
// start-up, but at their first read or write.
void tell_what_opened(const PlannedUnits& units, StartUp& start, Findings& findings) {
    if (const records::OpenedFile* saved = units.opened(rules::saved_line_file)) {
        const struct stat& status = saved->status;
        if (saved->write_refusal != 0) {
            findings.error({start.saved_lines_name, 0, 0},
                           "the saved line file may not be written: kestrel opens it for "
                           "reading only, and the session's first saved record (a section "
                           "card or a line) ends it with report " +
                               std::to_string(number(Report::write_error)));
        }
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
            findings.error({start.saved_lines_name, 0, 0},
                           kind_of(status) +
                               ", not a file: it is neither read nor written here; a session "
                               "that replays it or saves a line in it may end with " +
                               reports_in_words({Report::write_error, Report::read_error,
                                                 Report::conversion_error}));
        }
        if (units.readable(rules::saved_line_file)) start.saved_lines_path = saved->path;
    }
    for (const rules::line_catalogue::Band& band : rules::line_catalogue::bands) {
        const records::OpenedFile* file = units.opened(band.unit);
        if (file == nullptr) continue;
        const std::string name = rules::catalogue_file_name(band.unit);
        const struct stat& status = file->status;
        if (S_ISDIR(status.st_mode)) {
            findings.error({name, 0, 0},
                           "a directory, not a catalogue file: kestrel opens it, and the first "
                           "lookup in " +
                               band_words(band.unit) + " ends the session with report " +
                               std::to_string(number(Report::read_error)));
        } else if (!S_ISREG(status.st_mode)) {
            findings.error({name, 0, 0},
                           kind_of(status) + ", not a file: it is not opened here; kestrel " +
                               (S_ISFIFO(status.st_mode)
                                    ? "waits at start-up until something writes to it, and a "
                                    : "opens it, and a ") +
                               "lookup in " + band_words(band.unit) + " may end the session with " +
                               reports_in_words({Report::rewind_error, Report::read_error,
                                                 Report::conversion_error}));
        } else {
            start.catalogue.push_back({band.unit, name, file->path});
        }
    }
}

}  // namespace

// Follows links, so two names of one file, by symbolic or hard link, give equal identities. Two
// empty results also compare equal, so callers have to test for a value first.
std::optional<FileIdentity> identity_of(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

std::string report_words(int report) {
    std::string text(records::report_text(static_cast<Report>(report)));
    // The findings name the file themselves, so the part of the text about the unit is cut off:
    // "error during write, unit 1" would become "error during write".
    const std::size_t unit = text.find(", unit");
    if (unit != std::string::npos) text.resize(unit);
    const std::size_t for_unit = text.find(" for unit");
    if (for_unit != std::string::npos) text.resize(for_unit);
    return text;
}

std::string file_name_of_unit(int unit) {
    if (unit == rules::saved_line_file) return rules::saved_line_file_name;
    if (unit == rules::deck_file) return records::default_unit_name(unit);
    if (unit == rules::model_file) return "the model file";
    return rules::catalogue_file_name(unit);
}

std::string verdict_words(const Verdict& verdict) {
    const std::string what = what_is(verdict.unit);
    const std::string stops =
        "a session here stops at start-up with " + report_said(verdict.report);
    switch (verdict.cause) {
        case Verdict::Cause::moved_file:
            return what +
                   " is a file kestrel itself renames or removes in this directory (the saved "
                   "lines' backup, the transcript, or one of theirs): " +
                   stops;
        case Verdict::Cause::deck_on_catalogue:
            return "the deck file would be the catalogue file for " +
                   band_words(verdict.other_unit) +
                   ": kestrel would create it and then read it as that band's catalogue, so " +
                   stops + ", before the deck is created";
        case Verdict::Cause::one_file:
            return what + " is the same file as " + file_name_of_unit(verdict.other_unit) +
                   ": kestrel writes the one and reads the other, so " + stops;
        case Verdict::Cause::status_word:
        case Verdict::Cause::unreadable_record:
        case Verdict::Cause::file_ended:
        case Verdict::Cause::answer: return what + ": " + stops;
        case Verdict::Cause::refused: break;
    }
    switch (verdict.report) {
        case Report::file_name_error:
            if (verdict.os_error == 0) {
                return "FORT" + std::to_string(verdict.unit) +
                       " is set but names no file: kestrel stops at start-up with " +
                       report_said(verdict.report);
            }
            break;
        case Report::working_directory:
            return "the working directory cannot be determined: kestrel stops at start-up with " +
                   report_said(verdict.report);
        case Report::cannot_overwrite:
            if (verdict.unit == rules::deck_file) {
                const records::FilePath saved =
                    records::resolve_file_name(rules::saved_line_file_name);
                const bool saved_lines_there =
                    !saved.failure && rules::same_entry(verdict.path, saved.path);
                return std::string(saved_lines_there
                                       ? "the deck file is the saved line file, which kestrel "
                                         "opens (or creates) first"
                                       : "the deck file exists already") +
                       ": kestrel never overwrites it, so a session here stops at once with "
                       "report " +
                       std::to_string(number(Report::cannot_overwrite)) +
                       "; move it away, or set FORT1 to a new name";
            }
            break;
        case Report::locked:
            return verdict.unit == rules::saved_line_file
                       ? "another kestrel session in this directory has the saved line file: " +
                             stops
                       : "another process holds a lock on " + what + ": " + stops;
        case Report::open_failure:
            if (verdict.os_error == ESPIPE) {
                return "a FIFO, not a file: it is not opened here; kestrel would open it for "
                       "writing too and wait for ever on its own writing end, so " +
                       stops;
            }
            if (verdict.os_error == EISDIR) return what + " is a directory: " + stops;
            break;
        default: break;
    }
    std::string words =
        what + " cannot be " + (verdict.unit == rules::deck_file ? "created" : "opened");
    if (verdict.os_error != 0) words += std::string(" (") + std::strerror(verdict.os_error) + ")";
    return words + ": kestrel stops at start-up with " + report_said(verdict.report);
}

std::optional<CatalogueFile> open_catalogue_file(int unit, Findings& findings) {
    // The catalogue file as the session meets it: after the saved line file,
    // which it may not be.
    PlannedFiles files;
    PlannedUnits units(files);
    std::optional<Verdict> verdict = units.open(rules::saved_line_file, rules::saved_line_file_name,
                                                "unknown", rules::saved_line_file_settings);
    const std::string name = rules::catalogue_file_name(unit);
    if (!verdict) verdict = rules::refuse_moved_file(files, unit, name);
    if (!verdict) verdict = units.open(unit, name, "old", rules::line_catalogue::open_settings);
    if (!verdict) verdict = rules::refuse_one_file(units, rules::saved_line_file, unit);
    if (verdict && verdict->unit == unit) {
        findings.error(place_of(*verdict), verdict_words(*verdict));
        return std::nullopt;
    }
    if (verdict && verdict->unit == rules::saved_line_file &&
        verdict->cause == Verdict::Cause::one_file) {
        findings.error({name, 0, 0}, what_is(unit) +
                                         " is the saved line file, which kestrel opens (or "
                                         "creates) first and writes: a session here stops at "
                                         "start-up with " +
                                         report_said(verdict->report));
        return std::nullopt;
    }
    StartUp start;
    tell_what_opened(units, start, findings);
    for (CatalogueFile& file : start.catalogue) {
        if (file.unit == unit) return std::move(file);
    }
    return std::nullopt;
}

StartUp check_start_up(Findings& findings) {
    StartUp start;
    start.saved_lines_name = rules::saved_line_file_name;
    start.deck_name = records::default_unit_name(rules::deck_file);
    PlannedFiles files;
    PlannedUnits units(files);
    rules::open_session_files(units, [&](const Verdict& verdict) {
        findings.error(place_of(verdict), verdict_words(verdict));
        if (start.first_stop.empty()) start.first_stop = place_of(verdict).file;
        if (verdict.unit == rules::saved_line_file && verdict.report == Report::locked) {
            start.session_running = true;
        }
        if (verdict.unit == rules::deck_file && verdict.report == Report::cannot_overwrite) {
            start.existing_deck_path = verdict.path;
        }
        return true;
    });
    tell_what_opened(units, start, findings);
    if (!start.first_stop.empty()) {
        findings.note({start.first_stop, 0, 0},
                      "of the failures at start-up, a session meets this one first");
    }
    return start;
}

}  // namespace kestrel::check
