#include "rules/findings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "records/json.h"
#include "records/reports.h"
#include "records/terminal_text.h"
#include "rules/progress.h"

namespace kestrel::rules {

namespace {

constexpr std::string_view bold = "\033[1m";
constexpr std::string_view reset = "\033[0m";

std::string_view severity_word(Severity severity) {
    switch (severity) {
        case Severity::error: return "error";
        case Severity::warning: return "warning";
        case Severity::note: return "note";
    }
    return "note";
}

std::string_view severity_colour(Severity severity) {
    switch (severity) {
        case Severity::error: return "\033[1;31m";
        case Severity::warning: return "\033[1;35m";
        case Severity::note: return "\033[1;36m";
    }
    return reset;
}

}  // namespace

void Findings::add(const Finding& finding) {
    if (kept_ != nullptr) kept_->push_back(finding);
    if (also_ != nullptr) also_->add(finding);
    const Severity severity = finding.severity;
    const Place& place = finding.place;
    const std::string& text = finding.text;
    {
        std::string key = std::to_string(static_cast<int>(severity)) + '\n' + place.file + '\n' +
                          std::to_string(place.line) + ':' + std::to_string(place.column) + '\n';
        key += text;
        // Two unrelated hashes of the key: std::hash and FNV-1a.
        std::uint64_t fnv = 0xcbf29ce484222325u;
        for (const char c : key) {
            fnv ^= static_cast<unsigned char>(c);
            fnv *= 0x100000001b3u;
        }
        const Said said{static_cast<std::uint64_t>(std::hash<std::string>{}(key)), fnv};
        if (said_.contains(said)) return;
        if (said_.size() < said_limit) said_.insert(said);
    }
    switch (severity) {
        case Severity::error: ++errors_; break;
        case Severity::warning: ++warnings_; break;
        case Severity::note: ++notes_; break;
    }
    if (finding.kind == kinds::line_found || finding.kind == kinds::line_not_found) {
        ++lines_looked_up_;
        if (finding.kind == kinds::line_not_found) ++lines_not_found_;
    }
    if (out_ == nullptr) return;
    const std::string line =
        format_ == Format::json ? json_line(finding) + "\n" : text_line(finding);
    put(line);
}

Findings::Findings(std::FILE* out, bool colour, Format format)
    : out_(out),
      colour_(colour && format == Format::text),
      // Standard error and a terminal get each line as it comes.
      to_terminal_(out != nullptr && (out == stderr || ::isatty(::fileno(out)) == 1)),
      format_(format) {}

void Findings::put(std::string_view line) {
    if (progress_ != nullptr) progress_->wipe();
    pending_.append(line);
    if (to_terminal_ || pending_.size() >= (1u << 16)) write_pending();
}

void Findings::write_pending() const {
    if (out_ == nullptr || pending_.empty()) return;
    // Whatever the stream holds goes first; then the lines, by the system's
    // writes, so that none is ever cut by a stream's buffer.
    if (std::fflush(out_) != 0 && !write_failed_) {
        write_failed_ = true;
        write_error_ = errno;
    }
    std::string_view rest = pending_;
    while (!rest.empty() && !write_failed_) {
        const ssize_t n = ::write(::fileno(out_), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            write_failed_ = true;
            write_error_ = n < 0 ? errno : EIO;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    pending_.clear();
}

bool Findings::written() const {
    write_pending();
    if (write_failed_) {
        errno = write_error_;
        return false;
    }
    if (out_ == nullptr) return true;
    return std::fflush(out_) == 0 && std::ferror(out_) == 0;
}

std::string Findings::text_line(const Finding& finding) const {
    const Severity severity = finding.severity;
    const Place& place = finding.place;
    const std::string& text = finding.text;
    std::string line;
    if (colour_) line += bold;
    // Names and quoted records come from files and the environment: every
    // byte is shown safe for a terminal.
    line += records::terminal_text(place.file);
    if (place.line > 0) {
        line += ':';
        line += std::to_string(place.line);
    }
    if (place.line > 0 && place.column > 0) {
        line += ':';
        line += std::to_string(place.column);
    }
    line += ":";
    if (colour_) line += reset;
    line += " ";
    if (colour_) line += severity_colour(severity);
    line += severity_word(severity);
    line += ":";
    if (colour_) line += reset;
    line += " ";
    line += records::terminal_text(text);
    line += "\n";
    return line;
}

std::string json_line(const Finding& finding) {
    records::JsonObject data;
    for (const Datum& datum : finding.data) {
        if (datum.number) {
            data.number(datum.name, datum.value);
        } else {
            data.text(datum.name, datum.value);
        }
    }
    records::JsonObject object;
    const Place& place = finding.place;
    object.text("file", place.file);
    if (place.line > 0) {
        object.integer("line", static_cast<std::int64_t>(place.line));
    } else {
        object.null("line");
    }
    if (place.line > 0 && place.column > 0) {
        object.integer("column", static_cast<std::int64_t>(place.column));
    } else {
        object.null("column");
    }
    if (place.last_line > 0)
        object.integer("last_line", static_cast<std::int64_t>(place.last_line));
    object.text("severity", severity_word(finding.severity))
        .text("kind", finding.kind)
        .text("message", finding.text)
        .json("data", finding.data_object.empty() ? data.done() : finding.data_object);
    return object.done();
}

void Findings::summary(std::string_view program) {
    if (out_ == nullptr) return;
    if (format_ == Format::json) {
        const auto count = [](std::uint64_t n) { return static_cast<std::int64_t>(n); };
        const std::string line = records::JsonObject()
                                     .text("summary", program)
                                     .integer("errors", count(errors_))
                                     .integer("warnings", count(warnings_))
                                     .integer("notes", count(notes_))
                                     .integer("lines_looked_up", count(lines_looked_up_))
                                     .integer("lines_not_found", count(lines_not_found_))
                                     .done() +
                                 "\n";
        put(line);
        write_pending();  // the last line: everything is out
        return;
    }
    std::string line(program);
    line += ": " + counted(errors_, "error") + ", " + counted(warnings_, "warning") + ", " +
            counted(notes_, "note") + "\n";
    put(line);
    write_pending();
}

bool colour_wanted(std::FILE* stream) {
    return std::getenv("NO_COLOR") == nullptr && ::isatty(::fileno(stream)) == 1;
}

std::string counted(std::uint64_t count, std::string_view noun) {
    std::string text = grouped(count) + " " + std::string(noun);
    if (count != 1) text += noun.ends_with("y") ? "" : "s";
    if (count != 1 && noun.ends_with("y")) text.replace(text.size() - 1, 1, "ies");
    return text;
}

std::string grouped(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string text;
    for (std::size_t at = 0; at < digits.size(); ++at) {
        if (at > 0 && (digits.size() - at) % 3 == 0) text += ',';
        text += digits[at];
    }
    return text;
}

}  // namespace kestrel::rules
