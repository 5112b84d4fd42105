// What the checker found, told one finding a line the way compilers tell
// theirs: FILE:LINE:COLUMN: error|warning|note: text, with LINE and COLUMN
// left out where none applies.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kestrel::check {

enum class Severity { error, warning, note };

class Progress;

// Where a finding is: a file as the user named it (or kestrel's default
// name), its line and column from 1; 0 for none.
struct Place {
    std::string file;
    std::uint64_t line = 0;
    std::size_t column = 0;
};

// Prints findings as they come (to `out`; only counts them when it is
// null) and counts them.
class Findings {
public:
    Findings(std::FILE* out, bool colour) : out_(out), colour_(colour) {}

    void add(Severity severity, const Place& place, std::string_view text);
    void error(const Place& place, std::string_view text) { add(Severity::error, place, text); }
    void warning(const Place& place, std::string_view text) { add(Severity::warning, place, text); }
    void note(const Place& place, std::string_view text) { add(Severity::note, place, text); }

    std::uint64_t errors() const { return errors_; }
    std::uint64_t warnings() const { return warnings_; }
    std::uint64_t notes() const { return notes_; }

    // The last line: how many of each.
    void summary(std::string_view program);

    // While a progress line is shown, each finding wipes it first.
    void show_progress(Progress* progress) { progress_ = progress; }

    // True when every finding reached the output, with errno set when not.
    bool written() const;

private:
    std::FILE* out_;
    bool colour_;
    Progress* progress_ = nullptr;
    bool write_failed_ = false;
    int write_error_ = 0;
    std::uint64_t errors_ = 0;
    std::uint64_t warnings_ = 0;
    std::uint64_t notes_ = 0;
};

// True when colour may be used on `stream`: a terminal, and NO_COLOR unset.
bool colour_wanted(std::FILE* stream);

// A count with its noun, "1 error", "3 errors".
std::string counted(std::uint64_t count, std::string_view noun);

// A real with `decimals` decimals, "614.3410".
std::string fixed(double value, int decimals);

// A number with thousands separators, "6,000,000".
std::string grouped(std::uint64_t number);

}  // namespace kestrel::check
