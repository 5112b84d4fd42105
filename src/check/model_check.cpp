#include "check/model_check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "check/start_up_check.h"
#include "records/json.h"
#include "records/record_file.h"
#include "records/reports.h"
#include "records/system.h"
#include "records/text.h"
#include "records/units.h"
#include "rules/files.h"
#include "rules/lines_table.h"
#include "rules/model_layout.h"
#include "rules/model_record.h"
#include "rules/program_variables.h"
#include "rules/transitions.h"

namespace kestrel::check {

using rules::counted;
using rules::Finding;
using rules::Findings;
using rules::fixed;
using rules::grouped;
using rules::Place;
using rules::Severity;
namespace kinds = rules::kinds;

using records::Report;

namespace {
constexpr std::size_t model_columns = rules::ModelRecords::columns;
}  // namespace

void check_model(const std::string& typed_name, Findings& findings) {
    // The answer is taken into MODFILE: its first 80 characters.
    rules::ProgramVariables v;
    v.MODFILE = typed_name;
    const std::string name(typed_name.substr(0, decltype(v.MODFILE)::length));
    const Place file{name.empty() ? "--model" : name, 0, 0};
    const records::FilePath resolved = records::resolve_file_name(v.MODFILE.view());
    if (resolved.failure) {
        findings.error(file,
                       "kestrel cannot open a model file by this name: the session ends "
                       "at its last question with report " +
                           std::to_string(static_cast<int>(*resolved.failure)) + " (" +
                           report_words(static_cast<int>(*resolved.failure)) + ")");
        return;
    }
    // Nothing but a regular file is ever opened here: a FIFO's text is
    // left for kestrel, and a device is never touched.
    struct stat status {};
    RecordFile in;
    const bool found =
        records::sys::direct::fstatat(AT_FDCWD, resolved.path.c_str(), status, 0) == 0;
    if (!found || (S_ISREG(status.st_mode) && !in.open(resolved.path))) {
        const int error = errno;
        const Report report = records::open_refusal(error, records::OpenStatus::old_file);
        findings.error(file, "the model file cannot be opened (" +
                                 std::string(std::strerror(error)) +
                                 "): the session ends at its last question with report " +
                                 std::to_string(static_cast<int>(report)) + " (" +
                                 report_words(static_cast<int>(report)) +
                                 "), and the deck is left without its closing cards");
        return;
    }
    if (rules::moved_by_kestrel(resolved.path)) {
        findings.error(file,
                       "a file kestrel itself renames or removes in this directory: the session "
                       "ends at its last question with report " +
                           std::to_string(static_cast<int>(Report::open_failure)));
        return;
    }
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
        findings.note(file,
                      "a pipe, not a file: it is not opened here, so that its text is left "
                      "for kestrel");
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        findings.error(file,
                       "a directory, not a model file: the session ends at its last "
                       "question with report " +
                           std::to_string(static_cast<int>(Report::open_failure)));
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        findings.error(file,
                       "a device, not a file: it is not opened here; kestrel copies whatever "
                       "it reads from it into the deck, and may end the session with report " +
                           std::to_string(static_cast<int>(Report::read_error)) + " (" +
                           report_words(static_cast<int>(Report::read_error)) + ") or wait");
        return;
    }
    // No unit writes a file that another unit reads: the model may be
    // neither the deck nor the saved line file.
    const FileIdentity model{status.st_dev, status.st_ino};
    for (const std::string& written :
         {records::default_unit_name(rules::deck_file), std::string(rules::saved_line_file_name)}) {
        const records::FilePath path = records::resolve_file_name(written);
        if (path.failure || identity_of(path.path) != model) continue;
        findings.error(file, "the model file is the same file as " + written +
                                 ", which kestrel writes: the session ends at its last question "
                                 "with report " +
                                 std::to_string(static_cast<int>(Report::open_failure)));
        return;
    }
    check_model_records(file.file, in, findings);
}

namespace {

// What the copy makes of a model file's layout: the deck's, with its TEFF,
// or another, quoted by its first record; and the records it cuts.
void tell_layout(const std::string& name, const rules::ModelLayout& layout,
                 const std::string& first_record, std::uint64_t long_records,
                 const std::vector<std::uint64_t>& first_long, Findings& findings) {
    const rules::ModelLayoutWords words =
        rules::model_layout_words(layout, first_record, long_records, first_long);
    const std::string& text = words.text;
    const Severity severity = words.warning ? Severity::warning : Severity::note;
    const Place place{name, long_records > 0 ? first_long.front() : 1,
                      long_records > 0 ? model_columns + 1 : 0};
    Finding finding{severity, kinds::model_layout, place, text};
    finding.with("layout", layout.deck_layout ? "deck" : "other")
        .with_number("long_records", std::to_string(long_records));
    if (layout.teff) finding.with_number("teff", fixed(*layout.teff, 0));
    findings.add(finding);
}

}  // namespace

void check_model_records(const std::string& name, RecordFile& in, Findings& findings) {
    const Place file{name, 0, 0};
    rules::ModelRecords records;
    std::string_view record;
    while (in.next(record)) {
        const std::uint64_t dropped = records.dropped();
        if (!records.add(record)) {
            std::uint64_t rest = 1;
            while (in.next(record))
                ++rest;
            findings.warning(
                {file.file, static_cast<std::uint64_t>(rules::model::record_limit) + 1, 0},
                counted(rest, "record") +
                    " from here on are not copied: the copy "
                    "reads at most " +
                    std::to_string(rules::model::record_limit) + " records");
            break;
        }
        if (records.dropped() > dropped) {
            findings.note({file.file, in.line(), 1}, "a BEGIN record: left out of the deck");
        }
    }
    if (in.error() != 0) {
        findings.error({file.file, in.line() + 1, 0},
                       "reading the model file failed (" + std::string(std::strerror(in.error())) +
                           "): the session ends with report " +
                           std::to_string(static_cast<int>(Report::read_error)));
        return;
    }
    if (in.line() == 0) {
        findings.warning(file,
                         "the model file is empty: the deck gets no model, only its "
                         "closing cards");
        return;
    }
    tell_layout(file.file, records.layout(), records.first_record(), records.long_records(),
                records.first_long(), findings);
    findings.note(file, counted(records.copied(), "model record") + " copied into the deck, " +
                            counted(records.dropped(), "BEGIN record") + " left out");
}

}  // namespace kestrel::check
