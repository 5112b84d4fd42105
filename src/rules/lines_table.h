// A table of measured lines, as a line-measuring pipeline writes it: one
// "wavelength [width] code" a line, '#' starting a comment, and section
// headers where the user wants them: PROF, AVER, or CURV with its three
// parameters (nablog fminlog dablog). The sections follow one another as
// one pass of the dialogue can give them: at most one PROF first, any
// number of AVER, at most one CURV last.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::deck {

enum class TableSection { prof, aver, curv };

// The words of a table's line: separated by blanks or tabs (a carriage
// return, as a blank).
std::vector<std::string> table_words(std::string_view text);

// The header word of a section: "PROF", "AVER", "CURV".
std::string_view section_word(TableSection section);
// The section a line of a table is in, as its word: VTUR before any header
// (the lines the dialogue asks for after the velocities).
std::string_view section_word(std::optional<TableSection> section);

// One line of a table, as it reads.
struct TableRow {
    enum class Kind { blank, header, line, malformed } kind = Kind::blank;
    TableSection section = TableSection::prof;  // of a header
    bool header_word = false;  // the first word is a section word (a header, or a malformed one)
    // A header's parameters, or a line's words: wavelength, [width,] code.
    std::vector<std::string> words;
    std::string problem;  // of a malformed row: what is wrong with it
};

// Reads one line of a table (without its line end). A line whose first
// word is PROF, AVER or CURV (in any case) is a header; CURV needs its
// three parameters, PROF and AVER take none. A line of two or three words
// is a measured line; anything else is malformed.
TableRow read_table_row(std::string_view text);

// The sections of a table in the order they come: `enter` tells why the
// dialogue cannot give a section after those before it (empty when it can).
class SectionOrder {
public:
    std::string enter(TableSection section);
    // The section the rows are in; none before the first header.
    std::optional<TableSection> current() const { return current_; }

private:
    std::optional<TableSection> current_;
};

// `text` between double quotes, as findings quote a typed answer.
std::string quoted(std::string_view text);

// Why kestrel would refuse a line's answers or a CURV header's parameters,
// in words ("\"500,1x\" at the wavelength prompt: kestrel refuses it with
// report 59"); empty when it reads them.
std::string refused_answer(std::string_view answer, std::string_view prompt);
std::string refused_curv_parameters(const std::vector<std::string>& parameters);

}  // namespace kestrel::deck
