// Numbered reports: the texts a run ends with. A failure of the record
// layer is a severe report; a signal that ends the run is an error report.
// How a report ends the run is told in run_end.h.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrel::records {

enum class Report : int {
    permission_denied = 9,
    cannot_overwrite = 10,
    rewind_error = 20,
    end_of_file = 24,
    close_error = 28,
    file_not_found = 29,
    open_failure = 30,
    write_error = 38,
    read_error = 39,
    no_such_device = 42,
    file_name_error = 43,
    syntax_error = 59,
    conversion_error = 64,
    out_of_memory = 98,
    working_directory = 121,
    locked = 269,
    // The signal reports.
    interrupted = 69,
    killed = 78,
    quit = 79,
};

// "severe" for a failure, "error" for a signal.
std::string_view report_severity(Report report);

// The unit numbers that reports give the console.
inline constexpr int console_input_unit = -3;
inline constexpr int console_output_unit = -2;

// The message text of a report, with "%d" for the unit number and "%s" for
// the file name.
std::string_view report_text(Report report);

// Formats the report line, "forrtl: severe (n): text\n" (or "error"), with the unit
// number and the path (escaped, or "Unknown" in double quotes when there is
// none) in place of the placeholders. Writes at most `capacity` characters
// and returns how many it wrote; whatever is cut to fit, the line still ends
// with its line feed. Allocates nothing.
std::size_t format_report_line(char* out, std::size_t capacity, Report report, int unit,
                               std::string_view path);

}  // namespace kestrel::records
