// A table of measured lines, as kestrel --lines and kestrel-check --lines
// read it: one reader, one grammar, one set of errors.
//
// A plain table holds one "wavelength width code" a line (nm, pm,
// kestrel's code; '#' starts a comment), and section headers where the
// user wants them: PROF, AVER, or CURV with its three parameters (nablog
// fminlog dablog). The sections follow one another as one pass of the
// dialogue can give them: at most one PROF first, any number of AVER, at
// most one CURV last.
//
// A table may name its columns instead: a header row (its first row that
// is not a comment, when none of its fields reads as a number and one
// names a role: "wavelength[A] ew[mA] species ep loggf"), or a journal's
// byte-by-byte description. Such a table's wavelengths and widths are
// converted to nm and pm as decimal text, its code column is read as one
// (one decimal: element and ion stage, 26.1 for Fe II; two: kestrel's
// codes), and its excitation potential and log gf travel with each line.
//
// Rows are comma-separated when the header row (or, without one, the first
// data row) holds a comma between fields; else blanks and tabs separate. A
// species name is one field wherever it stands: "Fe II", "FeII", "Fe 2",
// "Fe+", "CH", "TiO".
//
// Values are strict: a decimal comma, a width or a wavelength of zero or
// below, text the console would refuse or ignore: each is an error naming
// the row and column. NaN and Inf read as the console reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/record_file.h"
#include "rules/table_columns.h"
#include "rules/transition_choice.h"

namespace kestrel::rules {

enum class TableSection { prof, aver, curv };

// The words of a line: separated by blanks or tabs (a carriage return, as
// a blank).
std::vector<std::string> table_words(std::string_view text);

// The header word of a section: "PROF", "AVER", "CURV".
std::string_view section_word(TableSection section);
// The section a line of a table is in, as its word: VTUR before any header
// (the lines the dialogue asks for after the velocities).
std::string_view section_word(std::optional<TableSection> section);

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

// `text` between double quotes, as messages quote a typed answer.
std::string in_quotes(std::string_view text);

// Why kestrel would refuse a line's answers or a CURV header's parameters,
// in words ("\"500,1x\" at the wavelength prompt: kestrel refuses it with
// report 59"); empty when it reads them.
std::string refused_answer(std::string_view answer, std::string_view prompt);
std::string refused_curv_parameters(const std::vector<std::string>& parameters);

// How a table is to be read, from the options both programs take.
struct TableOptions {
    // --column ROLE=NAME (and --width-column LABEL, the width's): the
    // column of a role, by the table's own name for it.
    std::vector<std::pair<ColumnRole, std::string>> columns;
    std::optional<ColumnUnit> wavelength_unit;  // --wavelength-unit: of a column with no unit
    std::optional<ColumnUnit> width_unit;       // --width-unit
    // --section: the one section of a table with no section header, as its
    // header line reads ("PROF", "CURV 3 -7.5 0.5").
    std::optional<std::string> section;
    bool decimal_comma = false;  // --decimal-comma: "7,43" is 7.43, and commas separate nothing
    bool velocities = false;     // lines before the first header are the VTUR block's
    // How kestrel --lines chooses among the transitions of a line's window
    // (rules/transition_choice.h): --ep-tolerance EV, the agreement of a
    // row's ep with a lower level; --take-first, the first match of an
    // ambiguous window.
    double ep_tolerance = default_ep_tolerance;
    bool take_first = false;
};

// A group of lines: those before any header (after the velocities), or a
// section and its parameters (CURV's nablog, fminlog, dablog).
struct TableGroup {
    std::optional<TableSection> section;
    std::vector<std::string> parameters;
    std::uint64_t line = 0;  // of its header; 0 for none
};

// One measured line of a table, as a view of the table that holds it.
struct MeasuredLine {
    std::uint64_t table_line = 0;
    std::size_t group = 0;
    // The answers given to the session: nm, pm, kestrel's code.
    std::string_view wavelength;
    std::string_view width;
    std::string_view code;
    // The table's own texts of the three.
    std::string_view typed_wavelength;
    std::string_view typed_width;
    std::string_view typed_code;
    std::optional<double> ep;     // eV
    std::optional<double> loggf;  // log10 gf
};

// What reading a table tells: an error (the row is refused) or a note, at
// a row and column of the table (from 1; column 0 for the whole row).
struct TableMessage {
    bool error = true;
    std::uint64_t line = 0;
    std::size_t column = 0;
    std::string text;
};

// The lines of a table, held compactly: their texts side by side in one
// block, a few dozen bytes beside them for each line.
class MeasuredLines {
public:
    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    MeasuredLine operator[](std::size_t i) const;
    const std::vector<TableGroup>& groups() const { return groups_; }

    // Adds a group; lines then go in the last one.
    void add_group(TableGroup group) { groups_.push_back(std::move(group)); }
    // Adds a line of the last group (one of no section is added first when
    // there is none): the texts given to the session, then the table's.
    void add(std::uint64_t table_line, const std::string_view (&given)[3],
             const std::string_view (&typed)[3], std::optional<double> ep,
             std::optional<double> loggf);
    // Gives the line `i` the code `code` for the session.
    void set_code(std::size_t i, std::string_view code);
    // Gives back the room taken ahead for lines to come, once all are in.
    void shrink_to_fit() {
        lines_.shrink_to_fit();
        texts_.shrink_to_fit();
    }
    // Keeps only the lines for which `keep` is true, in their order.
    template <class Keep>
    void keep_only(Keep keep) {
        std::size_t to = 0;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (keep(i)) lines_[to++] = lines_[i];
        }
        lines_.resize(to);
    }

private:
    // The texts of a line stand one after another in `texts_` from `at`:
    // the wavelength and the width given (each only when not as typed),
    // then the three typed; the code given, when not as typed, at
    // `code_at` (it is known only once the whole code column is read).
    struct Stored {
        std::uint64_t table_line;
        std::uint64_t at;
        std::uint64_t code_at;  // of the code given, when not as typed
        double ep;
        double loggf;
        std::uint32_t group;
        std::uint16_t length[6];  // given wavelength, width, code; typed ones
        std::uint8_t same;        // bit k: text k given as typed (stored once)
        std::uint8_t has;         // bit 0: ep, bit 1: loggf
    };
    std::string_view text(const Stored& s, int k) const;

    std::vector<Stored> lines_;
    std::vector<TableGroup> groups_;
    std::string texts_;
};

// A table read: its lines, its errors and notes in table order, and what
// stops either program before any row counts (a table with two width
// columns and no --width-column, one with no section and no --section):
// a usage error.
struct ReadTable {
    MeasuredLines lines;
    std::vector<TableMessage> messages;
    std::string usage_error;
    int read_error = 0;  // errno of a failed read, else 0

    bool refused() const;  // any error, a usage error or a failed read
};

// Reads the table of `in` (a line longer than the reader keeps counts its
// first columns only, and must hold a '#' there); `options` from the
// command line.
ReadTable read_lines_table(records::RecordFile& in, const TableOptions& options);

}  // namespace kestrel::rules
