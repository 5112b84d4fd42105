// Looking measured lines up as kestrel would, and telling what the deck
// will hold: the record a lookup takes and the components of the line it
// leaves; for a line not found, what it read, what lies near, and the
// likely slip, each candidate looked up with the others in one read of
// each band file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/width_check.h"
#include "records/record_file.h"
#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"
#include "rules/findings.h"
#include "rules/line_report.h"
#include "rules/lines_table.h"
#include "rules/transitions.h"

namespace kestrel::check {

using rules::Findings;
using rules::Place;

// A measured line as the user would type it at kestrel's prompts.
struct TypedAnswers {
    Place place;             // where the line was given
    std::string wavelength;  // the answer at the wavelength prompt
    std::string code;        // the answer at the code prompt
    // In a table of measured lines: the width given, and the section the
    // line is in (VTUR before any header).
    std::optional<std::string> width;
    std::optional<std::string> section;
    // The table's own texts of the line (before its units and its code
    // were converted), and its excitation potential and log gf.
    std::optional<rules::LineReport::AsTyped> as_typed;
    std::optional<double> ep;
    std::optional<double> loggf;
    // Looked up as kestrel --lines looks a table's line up: the transition
    // of its window chosen (rules/transition_choice.h), not the first match.
    bool batch = false;
};

// A typed line at its place (line 0 for the command line).
TypedAnswers typed_answers(const std::string& file, std::uint64_t line,
                           const std::string& wavelength, const std::string& code);

struct LookupSettings {
    bool cards = false;  // also give the deck cards of a found line
    // θ of the strengths that tell transitions apart: from the model's
    // TEFF when the model is in the deck's layout.
    double theta = rules::default_theta;
    bool theta_from_model = false;
    rules::TableOptions table;  // how a table of lines is read
    // Where the widths of the lines found are gathered, for their curves
    // of growth; none when null.
    std::vector<MeasuredWidth>* widths = nullptr;
};

// Looks one line up; false when it is not found or cannot be looked up.
bool look_up(const TypedAnswers& typed, Findings& findings, const LookupSettings& settings = {});

// Looks lines up together, each told as look_up tells it alone: each band
// file is read once for all of them (a line not found is read again alone,
// for its likely slips and its neighbours); false when any is not found.
bool look_up_together(const std::vector<TypedAnswers>& lines, Findings& findings,
                      const LookupSettings& settings = {});

// Lines read ahead together, each band file once for all of them, for
// lookups that come one at a time later (a dry run's): each is then told,
// and its scan ends, exactly as alone.
class LinesReadAhead {
public:
    explicit LinesReadAhead(const std::vector<TypedAnswers>& lines);
    ~LinesReadAhead();
    LinesReadAhead(const LinesReadAhead&) = delete;
    LinesReadAhead& operator=(const LinesReadAhead&) = delete;

    // As look_up, from what was read ahead when the line was typed the
    // same way as one of the lines; else alone. `unit`: the band the
    // session's UNIT holds, where a wavelength that is not a number is
    // looked up (0: none).
    bool look_up(const TypedAnswers& typed, Findings& findings, const LookupSettings& settings = {},
                 int unit = 0) const;

    // How kestrel's own scan of the band file `unit` from its first record
    // ends for `typed`, as scan_catalogue gives it, when that line was read
    // ahead in that file; nothing otherwise.
    std::optional<rules::ScanEnd> scan(int unit, const rules::TypedLine& typed,
                                       rules::line_catalogue::Line& line,
                                       std::int32_t& counter) const;

private:
    struct Read;
    std::unique_ptr<Read> read_;
};

// Looks up the lines of a table of measured lines, read as kestrel --lines
// reads it (rules/lines_table.h): each row it refuses is a lines-format
// error, each note a lines-format note, in table order with the lookups;
// false when any row is refused or any line not found. A table that cannot
// be read as asked at all (two width columns and no --width-column) sets
// `usage_error` and looks nothing up.
bool look_up_lines(const std::string& name, int fd, Findings& findings,
                   const LookupSettings& settings = {}, std::string* usage_error = nullptr);
// The same for the records of `in`.
using records::RecordFile;
bool look_up_line_records(const std::string& name, RecordFile& in, Findings& findings,
                          const LookupSettings& settings = {}, std::string* usage_error = nullptr);

// Warns of the text kestrel would ignore in an answer to a question that
// reads `values` values (a decimal comma, a number too many); says nothing
// of remarks.
void warn_of_ignored_text(std::string_view answer, std::string_view question, const Place& place,
                          Findings& findings, std::size_t values = 1);

}  // namespace kestrel::check
