// The batch session's report file is one of the session's files: a report
// never takes the place of the deck, a catalogue file, the model, the table
// of lines, the saved line file, its backup or the transcript, whether by
// the same name or as the same file under another name (a link).
#pragma once

#include <optional>
#include <string>

namespace kestrel::rules {

// The session's file that a report named `report` would replace: its unit
// (the console input's for the table and the transcript, which are what
// the session reads its answers from), what it is, and the report's full
// path, for report 30.
struct ReportFileClash {
    int unit = 0;
    std::string what;  // "the deck", "a catalogue file (unit 15)", ...
    std::string path;  // the report's
};

// Checks the report file `report` (as given, "-" for standard output,
// which is never a clash) against the session's files: the table `table`
// ("-" for standard input), the model `model` when one is named, and the
// files the session opens by their names and the environment. Changes
// nothing.
std::optional<ReportFileClash> report_file_clash(const std::string& report,
                                                 const std::string& table,
                                                 const std::optional<std::string>& model);

}  // namespace kestrel::rules
