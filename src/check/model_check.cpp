/*
 * Tells what a kestrel session would make of a model file, first from its name and kind, then from
 * its records. check_model cuts and resolves the typed name, then rules out in turn what cannot be
 * opened, what kestrel moves or writes itself, and what is not a regular file, each with one
 * finding and a return. What remains is an open regular file, handed to check_model_records, which
 * puts each record through the same formats as the copy and counts those copied and left out. The
 * latter can also be called alone with records from elsewhere.
 */
#include "check/model_check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "check/record_file.h"
#include "check/start_up_check.h"
#include "rules/files.h"
#include "rules/model_record.h"
#include "rules/program_variables.h"
#include "records/reports.h"
#include "records/system.h"
#include "records/text.h"
#include "records/units.h"

namespace kestrel::check {

using records::Report;

namespace {
// Taken from the type of the variable that parse_record fills below, so the width in the warnings
// follows its declaration.
constexpr std::size_t model_columns = decltype(deck::ProgramVariables::C)::length;
}  // namespace

void check_model(const std::string& typed_name, Findings& findings) {
    // The answer is taken into MODFILE: its first 80 characters.
    deck::ProgramVariables v;
    // The name is resolved from MODFILE and not from typed_name, so a name of 85 characters is
    // looked for, and told in the findings, by its first 80.
    v.MODFILE = typed_name;
    const std::string name(typed_name.substr(0, decltype(v.MODFILE)::length));
    // An empty name would leave the findings without a place, so the option stands in for it.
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
    // Opened inside the condition below but read only at the end, once the file has passed the
    // other tests.
    RecordFile in;
    const bool found = ::stat(resolved.path.c_str(), &status) == 0;
    // The order matters: status is looked at only when stat filled it in, and open is tried only
    // on a regular file. Other kinds go on with `in` unopened and must return before the records
    // are read.
    if (!found || (S_ISREG(status.st_mode) && !in.open(resolved.path))) {
        // Holds the reason of whichever call failed, stat or open, and is read before another call
        // can replace it.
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
    // Comes before the tests of the file's kind, so a pipe under such a name is told as an error
    // and not just as a note.
    if (deck::moved_by_kestrel(resolved.path)) {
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
    // Pipes, sockets and directories have returned above, so this catches the devices and leaves
    // regular files only.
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
         {records::default_unit_name(deck::deck_file), std::string(deck::saved_line_file_name)}) {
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

// Reads `in` to its end, to the record limit or to a read error; error() is asked after the loop,
// because next() ends it in the same way for an error as for the end.
void check_model_records(const std::string& name, RecordFile& in, Findings& findings) {
    deck::ProgramVariables v;
    const Place file{name, 0, 0};
    std::uint64_t copied = 0;
    std::uint64_t dropped = 0;
    std::string_view record;
    while (in.next(record)) {
        if (in.line() > static_cast<std::uint64_t>(deck::model::record_limit)) {
            // Starts at 1 because the record that passed the limit has already been read: a file
            // with three records too many gives 1 + 2 = 3. The rest is read only to be counted.
            std::uint64_t rest = 1;
            while (in.next(record))
                ++rest;
            findings.warning(
                {file.file, static_cast<std::uint64_t>(deck::model::record_limit) + 1, 0},
                counted(rest, "record") +
                    " from here on are not copied: the copy "
                    "reads at most " +
                    std::to_string(deck::model::record_limit) + " records");
            // Leaves the loop but not the function, so a read error met while counting the rest is
            // still told.
            break;
        }
        // BEGIN is recognised by what the formats leave in MODCARD, not by searching the raw text,
        // so the comparison sees the record as the copy does.
        records::parse_record(record, deck::model::record, v.C);
        records::write_into(v.MODCARD, deck::model::first_five, v.C);
        if (v.MODCARD == v.BEGIN) {
            ++dropped;
            findings.note({file.file, in.line(), 1}, "a BEGIN record: left out of the deck");
            // Goes on before the width test: text beyond the last column of a record left out is
            // no loss to the deck.
            continue;
        }
        ++copied;
        if (record.size() > model_columns &&
            record.find_first_not_of(' ', model_columns) != std::string_view::npos) {
            // Blanks alone past the limit give no warning. The search starts at index
            // model_columns, which is column model_columns + 1 counted from 1, the column the
            // finding points to.
            findings.warning({file.file, in.line(), model_columns + 1},
                             "the copy keeps columns 1-" + std::to_string(model_columns) +
                                 ": the text from here on is dropped, and a value cut here "
                                 "silently changes");
        }
    }
    // Must come before the test for an empty file: a failure on the very first record also leaves
    // line() at 0. The finding is placed at the record after the last one read.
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
    // Records beyond the limit are in neither count; they have their own warning.
    findings.note(file, counted(copied, "model record") + " copied into the deck, " +
                            counted(dropped, "BEGIN record") + " left out");
}

}  // namespace kestrel::check
