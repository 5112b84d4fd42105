#include "rules/journal_description.h"

#include <charconv>

#include "records/blanks.h"

namespace kestrel::rules {

using records::is_blank;
using records::trimmed;

namespace {

bool starts_with_any_case(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(text[i]) != lower(start[i])) return false;
    }
    return true;
}

// The next word of `text` from `at`, advancing past it.
std::string_view next_word(std::string_view text, std::size_t& at) {
    while (at < text.size() && is_blank(text[at]))
        ++at;
    const std::size_t start = at;
    while (at < text.size() && !is_blank(text[at]))
        ++at;
    return text.substr(start, at - start);
}

bool read_number(std::string_view text, std::size_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

}  // namespace

std::optional<JournalColumn> read_journal_column(std::string_view line) {
    // The bytes: "1-  9", " 10- 14" or "5", the blanks after the hyphen
    // aligning the columns.
    std::size_t at = 0;
    while (at < line.size() && is_blank(line[at]))
        ++at;
    std::size_t start = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9')
        ++at;
    JournalColumn column;
    if (!read_number(line.substr(start, at - start), column.first)) return std::nullopt;
    column.last = column.first;
    std::size_t after = at;
    while (after < line.size() && is_blank(line[after]))
        ++after;
    if (after < line.size() && line[after] == '-') {
        at = after + 1;
        while (at < line.size() && is_blank(line[at]))
            ++at;
        start = at;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9')
            ++at;
        if (!read_number(line.substr(start, at - start), column.last)) return std::nullopt;
        if (column.last < column.first) return std::nullopt;
    }
    if (at < line.size() && !is_blank(line[at])) return std::nullopt;
    column.format = std::string(next_word(line, at));
    column.units = std::string(next_word(line, at));
    column.label = std::string(next_word(line, at));
    // The format is a letter and a width: A, I, F or E.
    if (column.format.size() < 2 || column.label.empty()) return std::nullopt;
    const char kind = column.format[0];
    if (kind != 'A' && kind != 'I' && kind != 'F' && kind != 'E') return std::nullopt;
    if (column.format[1] < '0' || column.format[1] > '9') return std::nullopt;
    return column;
}

bool journal_rule(std::string_view line) {
    line = trimmed(line);
    if (line.size() < 10) return false;
    return line.find_first_not_of(line[0]) == std::string_view::npos &&
           (line[0] == '-' || line[0] == '=');
}

bool journal_description_start(std::string_view line) {
    return starts_with_any_case(trimmed(line), "Byte-by-byte Description");
}

bool journal_preamble(std::string_view line) {
    line = trimmed(line);
    return journal_rule(line) || journal_description_start(line) ||
           starts_with_any_case(line, "Title:") || starts_with_any_case(line, "Authors:") ||
           starts_with_any_case(line, "Author:") || starts_with_any_case(line, "Table:");
}

std::string_view journal_value(std::string_view row, const JournalColumn& column) {
    if (column.first > row.size()) return {};
    return trimmed(row.substr(column.first - 1, column.last - column.first + 1));
}

}  // namespace kestrel::rules
