// A verdict: what a rule decided when it stops a session. It names the
// numbered report, the unit and its file, and the system's error where one
// came with it; it ends nothing by itself. kestrel's front end turns it
// into its report line and exit status, kestrel-check into a finding.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "records/reports.h"

namespace kestrel::records {

struct Verdict {
    // Why the rule decided so, for a program that tells it in its own words.
    enum class Cause {
        refused,            // the system refused the opening (os_error says why)
        status_word,        // an opening status that is not "old", "new" or "unknown"
        moved_file,         // the unit would be a file kestrel itself renames or removes
        deck_on_catalogue,  // the deck would be created as a catalogue file
        one_file,           // the unit is the very file that `other_unit` is open on
        unreadable_record,  // a record that does not convert
        file_ended,         // a file that ended before its record
        answer,             // an answer refused, or missing
    };

    Verdict() = default;
    Verdict(Report report_, int unit_, int os_error_ = 0, std::string path_ = {},
            Cause cause_ = Cause::refused)
        : report(report_),
          unit(unit_),
          os_error(os_error_),
          path(std::move(path_)),
          cause(cause_) {}

    Report report{};
    int unit = 0;
    int os_error = 0;  // the system's error code, 0 for none
    std::string path;  // the file's full path; empty when the rule knows none
    Cause cause = Cause::refused;
    int other_unit = 0;  // for Cause::one_file

    // The report line as kestrel prints it (without its line end): the
    // report's words with the unit and the file in place.
    std::string words() const {
        char line[4 * 4096 + 256];
        std::size_t length = format_report_line(line, sizeof line, report, unit, path);
        if (length > 0 && line[length - 1] == '\n') --length;
        return std::string(line, length);
    }
};

}  // namespace kestrel::records
