// What the checker found. A finding is a value: its severity, a stable
// identifier of its kind, its place (with the range of lines it covers),
// its text and its data; it is told one finding a line the way compilers
// tell theirs: FILE:LINE:COLUMN: error|warning|note: text, with LINE and
// COLUMN left out where none applies. The same finding said twice is said
// once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "records/decimal_text.h"

namespace kestrel::rules {

enum class Severity { error, warning, note };

class Progress;

// Where a finding is: a file as the user named it (or kestrel's default
// name), its line and column from 1; 0 for none.
struct Place {
    std::string file;
    std::uint64_t line = 0;
    std::size_t column = 0;
    std::uint64_t last_line = 0;  // of a finding about a run of lines; 0 for one line
};

// One named value of a finding's data: a number (written as it stands) or
// a text.
struct Datum {
    std::string name;
    std::string value;
    bool number = false;
};

// The kinds of finding that have an identifier of their own.
namespace kinds {
inline constexpr std::string_view general = "general";
inline constexpr std::string_view line_found = "line-found";
inline constexpr std::string_view line_not_found = "line-not-found";
inline constexpr std::string_view line_card = "line-card";
inline constexpr std::string_view components = "components";
inline constexpr std::string_view ambiguous_transition = "ambiguous-transition";
inline constexpr std::string_view several_transitions = "several-transitions";
inline constexpr std::string_view likely_slip = "likely-slip";
inline constexpr std::string_view other_codes_near = "other-codes-near";
inline constexpr std::string_view nearest_records = "nearest-records";
inline constexpr std::string_view code_absent = "code-absent";
inline constexpr std::string_view answer_refused = "answer-refused";
inline constexpr std::string_view answer_ignored_text = "answer-ignored-text";
inline constexpr std::string_view lookup_unreadable = "lookup-unreadable-record";
inline constexpr std::string_view lines_format = "lines-format";
inline constexpr std::string_view unreadable_records = "unreadable-records";
inline constexpr std::string_view column_missing = "column-missing";
inline constexpr std::string_view column_extra = "column-extra";
inline constexpr std::string_view blank_lines = "blank-lines";
inline constexpr std::string_view short_records = "short-records";
inline constexpr std::string_view outside_band = "outside-band";
inline constexpr std::string_view repeats = "repeats";
inline constexpr std::string_view component_groups = "component-groups";
inline constexpr std::string_view beyond_scan_limit = "beyond-scan-limit";
inline constexpr std::string_view wavelength_medium = "wavelength-medium";
inline constexpr std::string_view energy_units = "energy-units";
inline constexpr std::string_view energy_mismatch = "energy-mismatch";
inline constexpr std::string_view catalogue_summary = "catalogue-summary";
inline constexpr std::string_view model_layout = "model-layout";
inline constexpr std::string_view field_overflow = "field-overflow";
inline constexpr std::string_view session_end = "session-end";
inline constexpr std::string_view width_too_large = "width-too-large";
inline constexpr std::string_view width_not_positive = "width-not-positive";
inline constexpr std::string_view curve_of_growth = "curve-of-growth";
inline constexpr std::string_view width_outlier = "width-outlier";
}  // namespace kinds

struct Finding {
    Finding(Severity severity_, std::string_view kind_, Place place_, std::string text_)
        : severity(severity_), kind(kind_), place(std::move(place_)), text(std::move(text_)) {}

    Severity severity = Severity::note;
    std::string_view kind = kinds::general;
    Place place;
    std::string text;
    std::vector<Datum> data;
    std::string data_object;  // the data as one JSON object, in place of `data`

    // Adds a datum: a text, or a number as written.
    Finding& with(std::string name, std::string value) {
        data.push_back({std::move(name), std::move(value), false});
        return *this;
    }
    Finding& with_number(std::string name, std::string value) {
        data.push_back({std::move(name), std::move(value), true});
        return *this;
    }
    // Gives the data as one JSON object, written elsewhere.
    Finding& with_data_object(std::string object) {
        data_object = std::move(object);
        return *this;
    }
};

// How findings are written: as text, one a line, or as JSON Lines, one
// object a finding and a last object with the counts.
enum class Format { text, json };

// Prints findings as they come (to `out`; only counts them when it is
// null) and counts them.
class Findings {
public:
    Findings(std::FILE* out, bool colour, Format format = Format::text);

    void add(const Finding& finding);
    void add(Severity severity, const Place& place, std::string_view text) {
        add(Finding(severity, kinds::general, place, std::string(text)));
    }
    void error(const Place& place, std::string_view text) { add(Severity::error, place, text); }
    void warning(const Place& place, std::string_view text) { add(Severity::warning, place, text); }
    void note(const Place& place, std::string_view text) { add(Severity::note, place, text); }

    std::uint64_t errors() const { return errors_; }
    std::uint64_t warnings() const { return warnings_; }
    std::uint64_t notes() const { return notes_; }
    // Lines looked up, and those of them not found.
    std::uint64_t lines_looked_up() const { return lines_looked_up_; }
    std::uint64_t lines_not_found() const { return lines_not_found_; }

    // The last line: how many of each.
    void summary(std::string_view program);

    // While a progress line is shown, each finding wipes it first.
    void show_progress(Progress* progress) { progress_ = progress; }

    // Each finding is also told to `other` (another output, another
    // format), until this is called again with null.
    void also_tell(Findings* other) { also_ = other; }

    // Each finding added is also kept in `into`, as it was added (the same
    // one twice too), until this is called again with null: to tell them
    // again elsewhere.
    void keep_in(std::vector<Finding>* into) { kept_ = into; }

    // True when a finding's data reaches an output (JSON Lines, here or in
    // the output told too): a costly datum is built only then.
    bool wants_data() const {
        return (out_ != nullptr && format_ == Format::json) ||
               (also_ != nullptr && also_->wants_data());
    }

    // True when every finding reached the output, with errno set when not.
    bool written() const;

private:
    std::string text_line(const Finding& finding) const;
    // Writes one line out, wiping a progress line first; a failed write is
    // kept for written(). Lines are written whole, many at a time (one a
    // time to a terminal): a run that is killed leaves no piece of one, and
    // its output has the summary line last only when it ran to its end.
    void put(std::string_view line);
    void write_pending() const;

    std::FILE* out_;
    bool colour_;
    Progress* progress_ = nullptr;
    Findings* also_ = nullptr;
    std::vector<Finding>* kept_ = nullptr;
    mutable bool write_failed_ = false;
    mutable int write_error_ = 0;
    mutable std::string pending_;  // whole lines not yet written
    bool to_terminal_ = false;
    Format format_;
    std::uint64_t lines_looked_up_ = 0;
    std::uint64_t lines_not_found_ = 0;
    std::uint64_t errors_ = 0;
    std::uint64_t warnings_ = 0;
    std::uint64_t notes_ = 0;
    // The findings told so far, each by a digest of 128 bits of its
    // severity, place and text, so that the same one is told once; bounded,
    // so that memory stays constant.
    struct Said {
        std::uint64_t a;
        std::uint64_t b;
        bool operator==(const Said&) const = default;
    };
    struct SaidHash {
        std::size_t operator()(const Said& s) const { return static_cast<std::size_t>(s.a); }
    };
    std::unordered_set<Said, SaidHash> said_;
    static constexpr std::size_t said_limit = 1 << 16;
};

// A finding as one JSON object, without a line end: file, line, column
// (null where none applies), last_line for a run of lines, severity, kind,
// message and data.
std::string json_line(const Finding& finding);

// True when colour may be used on `stream`: a terminal, and NO_COLOR unset.
bool colour_wanted(std::FILE* stream);

// A count with its noun, "1 error", "3 errors".
std::string counted(std::uint64_t count, std::string_view noun);

// A real with `decimals` decimals, "614.3410".
using records::fixed;

// A number with thousands separators, "6,000,000".
std::string grouped(std::uint64_t number);

}  // namespace kestrel::rules
