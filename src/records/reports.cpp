#include "records/reports.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "records/terminal_text.h"

namespace kestrel::records {

// Each placeholder must be exactly two characters, since format_report_line skips two at every
// percent sign. The signal texts have none, so their unit and path are not shown.
std::string_view report_text(Report report) {
    switch (report) {
        case Report::permission_denied: return "permission to access file denied, unit %d, file %s";
        case Report::cannot_overwrite: return "cannot overwrite existing file, unit %d, file %s";
        case Report::rewind_error: return "REWIND error, unit %d, file %s";
        case Report::end_of_file: return "end-of-file during read, unit %d, file %s";
        case Report::close_error: return "CLOSE error, unit %d, file %s";
        case Report::file_not_found: return "file not found, unit %d, file %s";
        case Report::open_failure: return "open failure, unit %d, file %s";
        case Report::write_error: return "error during write, unit %d, file %s";
        case Report::read_error: return "error during read, unit %d, file %s";
        case Report::no_such_device: return "no such device, unit %d, file %s";
        case Report::file_name_error: return "file name specification error, unit %d, file %s";
        case Report::syntax_error: return "list-directed I/O syntax error, unit %d, file %s";
        case Report::conversion_error: return "input conversion error, unit %d, file %s";
        case Report::out_of_memory:
            return "cannot allocate memory for the file buffer - out of memory, unit %d, file %s";
        case Report::working_directory:
            return "Cannot access current working directory for unit %d, file %s";
        case Report::locked:
            return "Another process has this file locked for shared/exclusive use, unit %d, file "
                   "%s";
        case Report::interrupted: return "process interrupted (SIGINT)";
        case Report::killed: return "process killed (SIGTERM)";
        case Report::quit: return "process quit (SIGQUIT)";
    }
    // Reached only by a value outside the enum. Without a default in the switch, compilers can
    // warn when a new Report has no text.
    return "unknown report, unit %d, file %s";
}

std::string_view report_severity(Report report) {
    switch (report) {
        case Report::interrupted:
        case Report::killed:
        case Report::quit: return "error";
        default: return "severe";
    }
}

namespace {

// Appends to a fixed buffer, dropping what does not fit, but for the room
// of the line feed that ends the line.
class LineBuilder {
public:
    // A capacity of 10 leaves 9 characters for text and one for the line feed. A capacity of 0
    // leaves neither, and then nothing is written.
    LineBuilder(char* out, std::size_t capacity)
        : out_(out), capacity_(capacity > 0 ? capacity - 1 : 0), line_end_(capacity > 0) {}
    void add(std::string_view text) {
        // length_ never passes capacity_, so the subtraction cannot wrap; once the line is full, n
        // is 0.
        const std::size_t n = std::min(text.size(), capacity_ - length_);
        std::memcpy(out_ + length_, text.data(), n);
        length_ += n;
    }
    void add(int number) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        add({digits, static_cast<std::size_t>(end - digits)});
    }
    // Ends the line; returns its length.
    std::size_t end_line() {
        // Clearing line_end_ makes a second call return the same length without another line feed.
        if (line_end_) out_[length_++] = '\n';
        line_end_ = false;
        return length_;
    }

private:
    char* out_;
    std::size_t capacity_;  // without the line feed's room
    bool line_end_;
    std::size_t length_ = 0;
};

}  // namespace

std::size_t format_report_line(char* out, std::size_t capacity, Report report, int unit,
                               std::string_view path) {
    LineBuilder line(out, capacity);
    line.add("forrtl: ");
    line.add(report_severity(report));
    line.add(" (");
    line.add(static_cast<int>(report));
    line.add("): ");
    std::string_view text = report_text(report);
    for (std::size_t at; (at = text.find('%')) != std::string_view::npos;) {
        line.add(text.substr(0, at));
        if (text.substr(at, 2) == "%d") {
            line.add(unit);
        } else if (path.empty()) {
            line.add("\"Unknown\"");
        } else {
            escape_for_terminal(path, [&line](std::string_view piece) { line.add(piece); });
        }
        text.remove_prefix(at + 2);
    }
    line.add(text);
    return line.end_line();
}

}  // namespace kestrel::records
