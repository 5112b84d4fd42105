#include "rules/lines_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "records/answers.h"
#include "records/blanks.h"
#include "records/console_input.h"
#include "records/reports.h"
#include "rules/air_vacuum.h"
#include "rules/answer_text.h"
#include "rules/code_column.h"
#include "rules/decimal_units.h"
#include "rules/journal_description.h"

namespace kestrel::rules {

using records::is_blank;
using records::trimmed;

std::vector<std::string> table_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t\r", at)) != std::string_view::npos) {
        // At the last word `end` may be npos: substr then stops at the end of the text, and the
        // next search from npos finds nothing, which ends the loop.
        const std::size_t end = text.find_first_of(" \t\r", at);
        words.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

namespace {

// Only `word` is folded, so `upper` must already be in capitals. The cast keeps bytes above 127
// from reaching toupper as negative values, for which it is undefined.
bool same_word(std::string_view word, std::string_view upper) {
    if (word.size() != upper.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(word[i])) != upper[i]) return false;
    }
    return true;
}

// The words of a report, without the unit and file it names.
std::string report_words(int report) {
    std::string text(records::report_text(static_cast<records::Report>(report)));
    for (const char* tail : {", unit", " for unit"}) {
        const std::size_t at = text.find(tail);
        if (at != std::string::npos) text.resize(at);
    }
    return text;
}

}  // namespace

std::string in_quotes(std::string_view text) {
    std::string words;
    words.reserve(text.size() + 2);
    words += '"';
    words += text;
    words += '"';
    return words;
}

namespace {

// Reads `answer` as kestrel's free-form reader reads it into `items`; why it
// would be refused, or give too few values, in words.
std::string refusal(std::string_view answer, std::string_view prompt,
                    std::span<const records::AnswerItem> items) {
    records::TextLines input(answer);
    const records::AnswerOutcome outcome = records::parse_free_form(input, items);
    if (outcome.report == 24) {
        return in_quotes(answer) + " at the " + std::string(prompt) +
               " prompt gives too few values: " + "kestrel would read the next line for the rest";
    }
    if (outcome.report != 0) {
        return in_quotes(answer) + " at the " + std::string(prompt) +
               " prompt: kestrel refuses it with report " + std::to_string(outcome.report) + " (" +
               report_words(outcome.report) + ")";
    }
    return {};
}

}  // namespace

std::string_view section_word(TableSection section) {
    switch (section) {
        case TableSection::prof: return "PROF";
        case TableSection::aver: return "AVER";
        case TableSection::curv: return "CURV";
    }
    return "CURV";
}

std::string_view section_word(std::optional<TableSection> section) {
    return section ? section_word(*section) : "VTUR";
}

std::string SectionOrder::enter(TableSection section) {
    const auto rank = [](TableSection s) { return static_cast<int>(s); };
    // A rising rank lets a section be skipped: PROF then CURV is 0 < 2. AVER after AVER has equal
    // ranks and needs the clause of its own; a second PROF or CURV fails both.
    const bool can = !current_ || rank(*current_) < rank(section) ||
                     (section == TableSection::aver && *current_ == TableSection::aver);
    std::string why;
    if (!can) {
        why = std::string(section_word(section)) + " after " +
              std::string(section_word(*current_)) +
              ": a pass of the dialogue gives at most one PROF, then AVER sections, then at "
              "most one CURV";
    }
    // Moves on even when the section is refused, so the rows below belong to the header above them
    // and the next header is judged against it: after CURV, a PROF is refused but an AVER
    // following it is accepted.
    current_ = section;
    return why;
}

std::string refused_answer(std::string_view answer, std::string_view prompt) {
    // A value no answer can give marks "no value read".
    float value = 0;
    const std::uint32_t unset = 0x7fc0dead;
    std::memcpy(&value, &unset, sizeof value);
    const records::AnswerItem items[] = {records::AnswerItem(value)};
    std::string why = refusal(answer, prompt, items);
    if (!why.empty()) return why;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if (bits == unset) {
        return in_quotes(answer) + " at the " + std::string(prompt) +
               " prompt gives no value: kestrel would keep the one typed before";
    }
    return {};
}

// The words are joined by single blanks and read as one answer, into an integer and two reals like
// the program variables of the same names. The values themselves are dropped; only the reason for
// a refusal is returned.
std::string refused_curv_parameters(const std::vector<std::string>& parameters) {
    std::string answer;
    for (const std::string& word : parameters) {
        if (!answer.empty()) answer += ' ';
        answer += word;
    }
    std::int32_t nablog = 0;
    float fminlog = 0;
    float dablog = 0;
    const records::AnswerItem items[] = {records::AnswerItem(nablog), records::AnswerItem(fminlog),
                                         records::AnswerItem(dablog)};
    return refusal(answer, "CURV parameter", items);
}

// The lines ------------------------------------------------------------

std::string_view MeasuredLines::text(const Stored& s, int k) const {
    if (k == 2 && !(s.same & 4)) return {texts_.data() + s.code_at, s.length[2]};
    if (k < 3 && (s.same & (1u << k))) k += 3;
    std::uint64_t at = s.at;
    for (int j = 0; j < k; ++j) {
        if (j == 2 || (j < 2 && (s.same & (1u << j)))) continue;
        at += s.length[j];
    }
    return {texts_.data() + at, s.length[k]};
}

MeasuredLine MeasuredLines::operator[](std::size_t i) const {
    const Stored& s = lines_[i];
    MeasuredLine line;
    line.table_line = s.table_line;
    line.group = s.group;
    line.wavelength = text(s, 0);
    line.width = text(s, 1);
    line.code = text(s, 2);
    line.typed_wavelength = text(s, 3);
    line.typed_width = text(s, 4);
    line.typed_code = text(s, 5);
    if (s.has & 1) line.ep = s.ep;
    if (s.has & 2) line.loggf = s.loggf;
    return line;
}

void MeasuredLines::add(std::uint64_t table_line, const std::string_view (&given)[3],
                        const std::string_view (&typed)[3], std::optional<double> ep,
                        std::optional<double> loggf) {
    if (groups_.empty()) groups_.emplace_back();
    Stored s{};
    s.table_line = table_line;
    s.at = texts_.size();
    s.group = static_cast<std::uint32_t>(groups_.size() - 1);
    for (int k = 0; k < 2; ++k) {
        if (given[k] == typed[k]) {
            s.same |= static_cast<std::uint8_t>(1u << k);
        } else {
            texts_ += given[k];
            s.length[k] = static_cast<std::uint16_t>(given[k].size());
        }
    }
    for (int k = 0; k < 3; ++k) {
        texts_ += typed[k];
        s.length[3 + k] = static_cast<std::uint16_t>(typed[k].size());
    }
    if (given[2] == typed[2]) {
        s.same |= 4;
    } else {
        s.code_at = texts_.size();
        texts_ += given[2];
    }
    s.length[2] = static_cast<std::uint16_t>(given[2].size());
    if (ep) {
        s.ep = *ep;
        s.has |= 1;
    }
    if (loggf) {
        s.loggf = *loggf;
        s.has |= 2;
    }
    lines_.push_back(s);
}

void MeasuredLines::set_code(std::size_t i, std::string_view code) {
    Stored& s = lines_[i];
    if (code == text(s, 5)) {
        s.same |= 4;
    } else {
        s.same = static_cast<std::uint8_t>(s.same & ~4u);
        s.code_at = texts_.size();
        texts_ += code;
    }
    s.length[2] = static_cast<std::uint16_t>(code.size());
}

bool ReadTable::refused() const {
    return !usage_error.empty() || read_error != 0 ||
           std::any_of(messages.begin(), messages.end(),
                       [](const TableMessage& m) { return m.error; });
}

// The reader -------------------------------------------------------------

namespace {

// A field of a row, and the column where it starts (from 1).
struct Field {
    std::string_view text;
    std::size_t column = 0;
};

// The fields of a row separated by blanks and tabs, a species name written
// in two words ("Fe II", "Fe 2") one field.
std::vector<Field> blank_fields(std::string_view row) {
    std::vector<Field> fields;
    std::size_t at = 0;
    while (true) {
        while (at < row.size() && is_blank(row[at]))
            ++at;
        if (at >= row.size()) break;
        const std::size_t start = at;
        while (at < row.size() && !is_blank(row[at]))
            ++at;
        fields.push_back({row.substr(start, at - start), start + 1});
    }
    std::vector<Field> joined;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k + 1 < fields.size() && stage_word(fields[k + 1].text) &&
            fields[k].text.find_first_of("0123456789+") == std::string_view::npos &&
            code_of_species_name(fields[k].text)) {
            const std::size_t start = fields[k].column - 1;
            const std::size_t end = fields[k + 1].column - 1 + fields[k + 1].text.size();
            const std::string_view both = row.substr(start, end - start);
            if (code_of_species_name(both)) {
                joined.push_back({both, fields[k].column});
                ++k;
                continue;
            }
        }
        joined.push_back(fields[k]);
    }
    return joined;
}

// The fields of a comma-separated row, each without its blanks and its
// double quotes.
std::vector<Field> comma_fields(std::string_view row) {
    std::vector<Field> fields;
    std::size_t at = 0;
    while (true) {
        std::size_t end = at;
        bool quote = false;
        while (end < row.size() && (quote || row[end] != ',')) {
            if (row[end] == '"') quote = !quote;
            ++end;
        }
        std::size_t start = at;
        while (start < end && is_blank(row[start]))
            ++start;
        std::string_view text = trimmed(row.substr(start, end - start));
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
            text = text.substr(1, text.size() - 2);
            ++start;
        }
        fields.push_back({text, start + 1});
        if (end >= row.size()) break;
        at = end + 1;
    }
    return fields;
}

// True when a row's commas separate its fields: each piece between them
// is one word or a species name ("500.2, 7.43, Fe II"); a comma inside a
// number of a blank-separated row ("500.2 7,43 26.00") separates nothing.
bool commas_separate(std::string_view row) {
    if (row.find(',') == std::string_view::npos) return false;
    for (const Field& field : comma_fields(row)) {
        const std::string_view text = field.text;
        if (text.find_first_of(" \t") != std::string_view::npos && !code_of_species_name(text)) {
            return false;
        }
    }
    return true;
}

// A row without its comment.
std::string_view uncommented(std::string_view row) {
    return row.substr(0, row.find('#'));
}

// The section header of a row, when its first word is PROF, AVER or CURV:
// the section and its parameters, or why it is malformed.
struct SectionHeader {
    TableSection section;
    std::vector<std::string> parameters;
    std::string problem;
};

std::optional<SectionHeader> section_header(std::string_view row, bool csv) {
    std::string text(row);
    if (csv) std::replace(text.begin(), text.end(), ',', ' ');
    std::vector<std::string> words = table_words(text);
    if (words.empty()) return std::nullopt;
    for (const TableSection section :
         {TableSection::prof, TableSection::aver, TableSection::curv}) {
        if (!same_word(words.front(), section_word(section))) continue;
        SectionHeader header{section, {}, {}};
        words.erase(words.begin());
        header.parameters = std::move(words);
        const std::size_t wanted = section == TableSection::curv ? 3 : 0;
        if (header.parameters.size() != wanted) {
            header.problem = section == TableSection::curv
                                 ? "expected \"CURV nablog fminlog dablog\""
                                 : "expected " + in_quotes(section_word(section)) + " alone";
        } else if (section == TableSection::curv) {
            header.problem = refused_curv_parameters(header.parameters);
        }
        return header;
    }
    return std::nullopt;
}

std::string_view prompt_of(ColumnRole role) {
    switch (role) {
        case ColumnRole::wavelength: return "wavelength";
        case ColumnRole::width: return "equivalent width";
        case ColumnRole::code: return "code";
        case ColumnRole::ep: return "ep";
        case ColumnRole::loggf: return "loggf";
    }
    return "code";
}

// A column the table names, and the role it is read for.
struct NamedColumn {
    std::string name;
    std::string unit_text;
    std::optional<NamedRole> role;
    std::size_t index = 0;               // of a header row's field
    std::optional<JournalColumn> bytes;  // of a journal's column
};

// A value of a line read as the console would read it, once converted.
struct Value {
    std::string given;  // the answer given to the session
    std::string error;  // why it is refused; empty when it is not
};

// Reads a number of ep or log gf: a plain decimal number.
std::optional<double> plain_number(std::string_view text) {
    const std::string copy(text);
    if (copy.empty()) return std::nullopt;
    std::size_t at = copy[0] == '+' || copy[0] == '-' ? 1 : 0;
    bool any = false;
    bool point = false;
    for (; at < copy.size(); ++at) {
        const char c = copy[at];
        if (c >= '0' && c <= '9') {
            any = true;
        } else if (c == '.' && !point) {
            point = true;
        } else if ((c == 'e' || c == 'E') && any) {
            break;
        } else {
            return std::nullopt;
        }
    }
    if (!any) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

class Reader {
public:
    Reader(const TableOptions& options, ReadTable& table) : options_(options), table_(table) {}

    bool start();  // the options' own checks; false on a usage error
    void row(std::string_view record, std::uint64_t line, bool cut);
    void finish();

private:
    enum class Kind { unknown, plain, header, journal };
    enum class Journal {
        preamble,
        before_header,
        before_columns,
        columns,
        after_columns,
        notes,
        data
    };

    void error(std::uint64_t line, std::size_t column, std::string text) {
        table_.messages.push_back({true, line, column, std::move(text)});
    }
    void note(std::uint64_t line, std::size_t column, std::string text) {
        table_.messages.push_back({false, line, column, std::move(text)});
    }
    void usage(std::string text) {
        if (table_.usage_error.empty()) table_.usage_error = std::move(text);
    }

    bool header_row(std::string_view row, std::uint64_t line);
    void journal_row(std::string_view record, std::uint64_t line);
    bool choose_columns(std::uint64_t line);
    void section(const SectionHeader& header, std::uint64_t line);
    void data_row(std::string_view row, std::uint64_t line);
    void journal_data_row(std::string_view row, std::uint64_t line);
    void line_values(std::uint64_t line, const Field (&fields)[5], const bool (&given)[5]);
    Value measured(ColumnRole role, std::string_view typed, ColumnUnit unit) const;
    ColumnUnit unit_of(ColumnRole role) const;
    void read_code_column();

    const TableOptions& options_;
    ReadTable& table_;
    Kind kind_ = Kind::unknown;
    Journal journal_ = Journal::preamble;
    std::optional<bool> csv_;
    SectionOrder order_;
    bool any_section_header_ = false;
    std::uint64_t header_line_ = 0;
    std::vector<NamedColumn> named_;
    // The column of each role, as an index into named_.
    std::optional<std::size_t> role_column_[5];
    ColumnUnit role_unit_[5]{};
    bool linear_gf_ = false;
    bool columns_chosen_ = false;
    bool columns_failed_ = false;
    // The first codes of one decimal and of two, by line, in a table that
    // names its columns.
    std::optional<std::pair<std::uint64_t, std::string>> first_one_decimal_;
    std::optional<std::pair<std::uint64_t, std::string>> first_two_decimals_;
};

std::size_t index(ColumnRole role) {
    return static_cast<std::size_t>(role);
}

constexpr ColumnRole all_roles[] = {ColumnRole::wavelength, ColumnRole::width, ColumnRole::code,
                                    ColumnRole::ep, ColumnRole::loggf};

bool Reader::start() {
    if (options_.section) {
        const std::optional<SectionHeader> header = section_header(*options_.section, false);
        if (!header || !header->problem.empty()) {
            usage("--section " + in_quotes(*options_.section) + ": " +
                  (header ? header->problem
                          : std::string("expected PROF, AVER or 'CURV nablog fminlog dablog'")));
            return false;
        }
        table_.lines.add_group({header->section, header->parameters, 0});
        order_.enter(header->section);
    }
    return true;
}

ColumnUnit Reader::unit_of(ColumnRole role) const {
    if (role_column_[index(role)]) return role_unit_[index(role)];
    if (role == ColumnRole::wavelength && options_.wavelength_unit)
        return *options_.wavelength_unit;
    if (role == ColumnRole::width && options_.width_unit) return *options_.width_unit;
    return default_unit(role);
}

bool Reader::header_row(std::string_view row, std::uint64_t line) {
    const bool csv = !options_.decimal_comma && commas_separate(row);
    const std::vector<Field> fields = csv ? comma_fields(row) : blank_fields(row);
    bool any_role = false;
    for (const Field& field : fields) {
        if (read_value(field.text)) return false;
        if (read_column_name(field.text).role) any_role = true;
        for (const auto& [role, name] : options_.columns) {
            if (same_name(name, field.text) || same_name(name, read_column_name(field.text).name)) {
                any_role = true;
            }
        }
    }
    if (!any_role) return false;
    kind_ = Kind::header;
    csv_ = csv;
    header_line_ = line;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const ColumnName name = read_column_name(fields[k].text);
        NamedColumn column;
        column.name = name.name;
        column.unit_text = name.unit_text;
        column.role = name.role;
        column.index = k;
        named_.push_back(std::move(column));
    }
    return choose_columns(line);
}

// The column of each role, from the names and the options; the notes of
// the columns not read.
bool Reader::choose_columns(std::uint64_t line) {
    columns_chosen_ = true;
    const std::string_view option_of_width =
        kind_ == Kind::journal ? "--width-column LABEL" : "--width-column NAME";
    for (const ColumnRole role : all_roles) {
        std::vector<std::size_t> fit;
        std::optional<std::string> chosen;
        for (const auto& [r, name] : options_.columns) {
            if (r == role) chosen = name;
        }
        for (std::size_t k = 0; k < named_.size(); ++k) {
            const NamedColumn& c = named_[k];
            if (chosen ? same_name(*chosen, c.name) ||
                             same_name(*chosen, c.name + "[" + c.unit_text + "]")
                       : c.role && c.role->role == role) {
                fit.push_back(k);
            }
        }
        if (chosen && fit.empty()) {
            std::string names;
            for (const NamedColumn& c : named_)
                names += (names.empty() ? "" : ", ") + c.name;
            usage("--column " + std::string(role_word(role)) + "=" + *chosen +
                  ": the table has no column of that name (its columns: " + names + ")");
            return false;
        }
        if (fit.size() > 1) {
            const std::string option = role == ColumnRole::width
                                           ? std::string(option_of_width)
                                           : "--column " + std::string(role_word(role)) + "=NAME";
            usage("columns " + named_[fit[0]].name + " and " + named_[fit[1]].name +
                  " are both a " + std::string(role_word(role)) + " column: choose one with " +
                  option);
            return false;
        }
        if (fit.empty()) continue;
        const NamedColumn& c = named_[fit.front()];
        role_column_[index(role)] = fit.front();
        if (role == ColumnRole::loggf) {
            linear_gf_ = chosen ? same_name(c.name, "gf") : c.role && c.role->linear;
        }
        ColumnUnit unit = default_unit(role);
        if (role == ColumnRole::wavelength && options_.wavelength_unit)
            unit = *options_.wavelength_unit;
        if (role == ColumnRole::width && options_.width_unit) unit = *options_.width_unit;
        if (!c.unit_text.empty() || kind_ == Kind::journal) {
            const std::optional<ColumnUnit> own = unit_of_text(role, c.unit_text);
            if (!own) {
                error(line, 0,
                      "column " + c.name + ": " + in_quotes(c.unit_text) + " is no unit of a " +
                          std::string(role_word(role)) + " (" + std::string(unit_choices(role)) +
                          ")");
                columns_failed_ = true;
                continue;
            }
            unit = *own;
        }
        role_unit_[index(role)] = unit;
    }
    for (const ColumnRole role : {ColumnRole::wavelength, ColumnRole::width, ColumnRole::code}) {
        if (role_column_[index(role)]) continue;
        error(line, 0,
              "the table names no " + std::string(role_word(role)) + " column: name one " +
                  std::string(role_word(role)) + " (or a synonym), or give --column " +
                  std::string(role_word(role)) + "=NAME");
        columns_failed_ = true;
    }
    std::string others;
    for (std::size_t k = 0; k < named_.size(); ++k) {
        bool used = false;
        for (const auto& c : role_column_)
            used = used || (c && *c == k);
        if (!used) others += (others.empty() ? "" : ", ") + named_[k].name;
    }
    if (!others.empty() && !columns_failed_) note(line, 0, "columns not read: " + others);
    return !columns_failed_;
}

void Reader::section(const SectionHeader& header, std::uint64_t line) {
    if (options_.section) {
        usage("--section is for a table with no section header; line " + std::to_string(line) +
              " is one");
        return;
    }
    any_section_header_ = true;
    std::string why = header.problem;
    if (why.empty()) why = order_.enter(header.section);
    if (!why.empty()) {
        error(line, 1, why);
        return;
    }
    table_.lines.add_group({header.section, header.parameters, line});
}

void Reader::row(std::string_view record, std::uint64_t line, bool cut) {
    if (kind_ == Kind::journal || (kind_ == Kind::unknown && journal_preamble(record))) {
        kind_ = Kind::journal;
        if (cut) {
            error(line, 0,
                  "longer than " + std::to_string(records::RecordFile::kept_columns) + " columns");
            return;
        }
        journal_row(record, line);
        return;
    }
    const std::string_view row = uncommented(record);
    if (cut && row.size() == record.size()) {
        error(line, 0,
              "longer than " + std::to_string(records::RecordFile::kept_columns) +
                  " columns: the reader keeps that many, and a longer row can only be a comment");
        return;
    }
    if (trimmed(row).empty()) return;
    if (const std::optional<SectionHeader> header = section_header(row, csv_.value_or(false))) {
        if (kind_ == Kind::unknown) kind_ = Kind::plain;
        section(*header, line);
        return;
    }
    if (kind_ == Kind::unknown) {
        if (header_row(row, line)) return;
        if (kind_ == Kind::header) return;  // a header whose columns are refused
        kind_ = Kind::plain;
        if (!options_.columns.empty()) {
            usage(
                "--column and --width-column name the columns of a table with a header row or a "
                "description: this one has none (line " +
                std::to_string(line) + ")");
        }
    }
    if (kind_ == Kind::header && columns_failed_) return;
    if (!csv_) csv_ = !options_.decimal_comma && commas_separate(row);
    data_row(row, line);
}

void Reader::journal_row(std::string_view record, std::uint64_t line) {
    switch (journal_) {
        case Journal::preamble:
            if (journal_description_start(record)) journal_ = Journal::before_header;
            return;
        case Journal::before_header: {
            const std::vector<std::string> words = table_words(record);
            if (!words.empty() && same_name(words.front(), "Bytes")) {
                journal_ = Journal::before_columns;
            }
            return;
        }
        case Journal::before_columns:
            if (journal_rule(record)) journal_ = Journal::columns;
            return;
        case Journal::columns:
            if (journal_rule(record)) {
                journal_ = Journal::after_columns;
                header_line_ = line;
                choose_columns(line);
                return;
            }
            if (std::optional<JournalColumn> column = read_journal_column(record)) {
                NamedColumn named;
                named.name = column->label;
                named.unit_text = column->units;
                named.role = role_of_name(column->label);
                named.bytes = std::move(column);
                named_.push_back(std::move(named));
            }
            return;
        case Journal::after_columns:
            if (trimmed(record).empty() || journal_rule(record)) return;
            if (same_name(trimmed(record).substr(0, 4), "Note")) {
                journal_ = Journal::notes;
                return;
            }
            journal_ = Journal::data;
            break;
        case Journal::notes:
            if (journal_rule(record)) journal_ = Journal::data;
            return;
        case Journal::data: break;
    }
    if (trimmed(record).empty() || journal_rule(record)) return;
    if (columns_failed_) return;
    if (const std::optional<SectionHeader> header = section_header(record, false)) {
        section(*header, line);
        return;
    }
    journal_data_row(record, line);
}

void Reader::data_row(std::string_view row, std::uint64_t line) {
    const std::vector<Field> fields = *csv_ ? comma_fields(row) : blank_fields(row);
    Field values[5];
    bool given[5] = {};
    if (kind_ == Kind::plain) {
        if (fields.size() != 3) {
            error(line, 1,
                  fields.size() == 2
                      ? std::string("expected \"wavelength width code\", found 2 fields: the width "
                                    "is needed")
                      : "expected \"wavelength width code\" or a section header (PROF, AVER, CURV "
                        "nablog fminlog dablog), found " +
                            std::to_string(fields.size()) + " fields");
            return;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            values[k] = fields[k];
            given[k] = true;
        }
    } else {
        if (fields.size() != named_.size()) {
            error(line, 1,
                  "expected " + std::to_string(named_.size()) + " fields, as the header at line " +
                      std::to_string(header_line_) + " names, found " +
                      std::to_string(fields.size()));
            return;
        }
        for (const ColumnRole role : all_roles) {
            if (const std::optional<std::size_t> c = role_column_[index(role)]) {
                values[index(role)] = fields[named_[*c].index];
                given[index(role)] = true;
            }
        }
    }
    line_values(line, values, given);
}

void Reader::journal_data_row(std::string_view row, std::uint64_t line) {
    Field values[5];
    bool given[5] = {};
    for (const ColumnRole role : all_roles) {
        if (const std::optional<std::size_t> c = role_column_[index(role)]) {
            const JournalColumn& bytes = *named_[*c].bytes;
            values[index(role)] = {journal_value(row, bytes), bytes.first};
            given[index(role)] = true;
        }
    }
    line_values(line, values, given);
}

Value Reader::measured(ColumnRole role, std::string_view typed, ColumnUnit unit) const {
    const std::string prompt(prompt_of(role));
    Value value;
    std::string text(typed);
    if (options_.decimal_comma) {
        text = with_decimal_point(text);
    } else if (has_decimal_comma(text)) {
        const std::optional<IgnoredText> ignored = ignored_text(text);
        value.error = in_quotes(typed) + " has a decimal comma";
        if (ignored) value.error += " (kestrel would read " + ignored->read + ")";
        value.error += ": write " + with_decimal_point(text) +
                       ", or give --decimal-comma when the table writes its decimals so";
        return value;
    }
    if (unit == ColumnUnit::angstrom || unit == ColumnUnit::milliangstrom) {
        const std::optional<std::string> converted = tenth_of(text);
        if (!converted) {
            value.error = in_quotes(typed) + " is no decimal number in " +
                          std::string(unit_word(unit)) + ": it cannot be converted to " +
                          (unit == ColumnUnit::angstrom ? "nm" : "pm");
            return value;
        }
        text = *converted;
    }
    value.given = text;
    if (std::string why = refused_answer(text, prompt); !why.empty()) {
        value.error = std::move(why);
        return value;
    }
    if (const std::optional<IgnoredText> ignored = ignored_text(text)) {
        value.error = in_quotes(text) + " at the " + prompt + " prompt: kestrel would read " +
                      ignored->read + " and ignore " + in_quotes(ignored->ignored);
        return value;
    }
    if (role != ColumnRole::code) {
        const std::optional<float> read = read_value(text);
        if (read && *read <= 0.0f) {
            value.error = in_quotes(typed) + ": a" +
                          (role == ColumnRole::width ? " width" : " wavelength") +
                          " of zero or below";
        }
    }
    return value;
}

void Reader::line_values(std::uint64_t line, const Field (&fields)[5], const bool (&given)[5]) {
    const bool named = kind_ != Kind::plain;
    // A value not given: none measured (the row is left out), or none known.
    const Field& width = fields[index(ColumnRole::width)];
    if (named && width.text.empty()) {
        const NamedColumn& c = named_[*role_column_[index(ColumnRole::width)]];
        note(line, width.column,
             "no width in column " + c.name + ": the row is left out (no width measured)");
        return;
    }
    bool refused = false;
    std::string given_texts[3];
    for (const ColumnRole role : {ColumnRole::wavelength, ColumnRole::width, ColumnRole::code}) {
        const Field& field = fields[index(role)];
        if (field.text.empty()) {
            error(line, field.column, "no " + std::string(role_word(role)) + " given");
            refused = true;
            continue;
        }
        if (role == ColumnRole::code) {
            if (const std::optional<std::string> code = code_of_species_name(field.text)) {
                given_texts[2] = *code;
                continue;
            }
            if (named) {
                // Read as one column once every code is seen.
                const CodeDecimals decimals = code_decimals(field.text);
                if (decimals == CodeDecimals::one && !first_one_decimal_) {
                    first_one_decimal_.emplace(line, std::string(field.text));
                }
                if (decimals == CodeDecimals::more && !first_two_decimals_) {
                    first_two_decimals_.emplace(line, std::string(field.text));
                }
            }
        }
        const ColumnUnit unit = role == ColumnRole::code ? ColumnUnit::none : unit_of(role);
        Value value = measured(role, field.text, unit);
        if (!value.error.empty()) {
            error(line, field.column, value.error);
            refused = true;
        }
        given_texts[index(role)] = std::move(value.given);
    }
    std::optional<double> extra[2];
    for (const ColumnRole role : {ColumnRole::ep, ColumnRole::loggf}) {
        const Field& field = fields[index(role)];
        if (!given[index(role)] || field.text.empty()) continue;
        std::optional<double> number = plain_number(
            options_.decimal_comma ? std::string_view(with_decimal_point(field.text)) : field.text);
        if (!number) {
            error(line, field.column,
                  in_quotes(field.text) + " is no number: the " +
                      (role == ColumnRole::ep ? "excitation potential" : "log gf") +
                      " is a plain decimal number");
            refused = true;
            continue;
        }
        if (role == ColumnRole::ep && unit_of(role) == ColumnUnit::inverse_cm)
            *number /= wavenumbers_per_ev;
        if (role == ColumnRole::loggf && linear_gf_) {
            if (*number <= 0) {
                error(line, field.column,
                      in_quotes(field.text) + ": a gf of zero or below has no logarithm");
                refused = true;
                continue;
            }
            *number = std::log10(*number);
        }
        extra[role == ColumnRole::ep ? 0 : 1] = number;
    }
    if (!order_.current() && !options_.velocities && !named) {
        error(line, 1,
              "a line before any section header (PROF, AVER or CURV); lines come before a header "
              "only after --velocities");
        refused = true;
    }
    if (refused) return;
    const std::string_view given_views[3] = {given_texts[0], given_texts[1], given_texts[2]};
    const std::string_view typed[3] = {fields[0].text, fields[1].text, fields[2].text};
    table_.lines.add(line, given_views, typed, extra[0], extra[1]);
}

// The code column of a table that names its columns, read as one: codes
// of one decimal are element and ion stage.
void Reader::read_code_column() {
    if (first_one_decimal_ && first_two_decimals_) {
        const auto& [one_line, one] = *first_one_decimal_;
        const auto& [two_line, two] = *first_two_decimals_;
        error(std::max(one_line, two_line), 0,
              "the code column holds codes of one decimal (" + one + ", line " +
                  std::to_string(one_line) + ": element and ion stage) and of two (" + two +
                  ", line " + std::to_string(two_line) + ": kestrel's codes): write it one way");
        return;
    }
    if (first_two_decimals_) return;
    MeasuredLines& lines = table_.lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const MeasuredLine line = lines[i];
        const CodeDecimals decimals = code_decimals(line.typed_code);
        if (decimals == CodeDecimals::one || decimals == CodeDecimals::integer) {
            lines.set_code(i, code_of_stage(line.typed_code));
        }
    }
}

void Reader::finish() {
    const bool named = kind_ == Kind::header || kind_ == Kind::journal;
    if (kind_ == Kind::journal && !columns_chosen_) {
        error(1, 0,
              "a journal table's byte-by-byte description is not complete: no rule after its "
              "columns");
    }
    if (named) read_code_column();
    if (named && any_section_header_ && !options_.velocities) {
        // Lines before the first section header come only after the velocities.
        const std::vector<TableGroup>& groups = table_.lines.groups();
        MeasuredLines& lines = table_.lines;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (groups[lines[i].group].section) continue;
            error(lines[i].table_line, 1,
                  "a line before any section header (PROF, AVER or CURV); lines come before a "
                  "header only after --velocities");
        }
        lines.keep_only([&](std::size_t i) { return groups[lines[i].group].section.has_value(); });
    }
    if (named && !any_section_header_ && !options_.section && !columns_failed_) {
        usage(
            "the table has no section header: give the section of its lines with --section PROF, "
            "--section AVER or --section 'CURV nablog fminlog dablog'");
    }
    std::stable_sort(table_.messages.begin(), table_.messages.end(),
                     [](const TableMessage& a, const TableMessage& b) { return a.line < b.line; });
}

}  // namespace

ReadTable read_lines_table(records::RecordFile& in, const TableOptions& options) {
    ReadTable table;
    Reader reader(options, table);
    if (!reader.start()) return table;
    for (std::string_view record; in.next(record);) {
        reader.row(record, in.line(), in.cut());
    }
    table.read_error = in.error();
    reader.finish();
    table.lines.shrink_to_fit();
    return table;
}

}  // namespace kestrel::rules
