// The byte-by-byte description of a journal's machine-readable table: a
// title, a rule of '=', "Byte-by-byte Description of file: ...", a rule of
// '-', the header "Bytes Format Units Label Explanations", a rule, one line
// a column ("  1-  9 F9.3   0.1nm  Wave     Wavelength in Angstroms"; a
// column of one byte gives one number), a rule, notes ("Note (1): ..."),
// a rule, then the data rows in those columns.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::rules {

// One column of the description: its bytes, from 1, both included.
struct JournalColumn {
    std::size_t first = 0;
    std::size_t last = 0;
    std::string format;  // "F9.3", "A2"
    std::string units;   // "0.1nm", "10-13m", "---"
    std::string label;   // "Wave", "EW-A"
};

// The column a description line gives; none for any other line (a note's
// or an explanation's continuation, the header, a rule).
std::optional<JournalColumn> read_journal_column(std::string_view line);

// True for a rule: a line of at least ten '-' or '=' and nothing else but
// blanks.
bool journal_rule(std::string_view line);

// True for the line that starts a description: "Byte-by-byte Description".
bool journal_description_start(std::string_view line);

// True for a line before the description that only a journal table has:
// "Title:", "Authors:", "Table:", or a rule.
bool journal_preamble(std::string_view line);

// The value of a data row in a column, its blanks dropped; "" for a value
// not given (blank, or past the row's end).
std::string_view journal_value(std::string_view row, const JournalColumn& column);

}  // namespace kestrel::rules
