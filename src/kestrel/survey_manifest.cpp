#include "kestrel/survey_manifest.h"

#include <array>
#include <optional>

#include "records/blanks.h"

namespace kestrel::front {

namespace {

// A blank at the ends of a cell or a row: not a tab, which may part the
// cells (a row of tabs is a row of empty cells, not a blank row).
constexpr bool cell_blank(char c) {
    return c == ' ' || c == '\r';
}

std::string_view trimmed(std::string_view cell) {
    return records::trimmed(cell, cell_blank);
}

std::vector<std::string_view> cells(std::string_view row, char separator) {
    std::vector<std::string_view> out;
    while (true) {
        const std::size_t at = row.find(separator);
        out.push_back(trimmed(row.substr(0, at)));
        if (at == std::string_view::npos) break;
        row.remove_prefix(at + 1);
    }
    return out;
}

constexpr std::array<std::string_view, 5> column_names = {"star", "table", "model", "velocities",
                                                          "directory"};

}  // namespace

std::variant<std::vector<ManifestRow>, ManifestError> read_manifest(std::string_view text) {
    std::vector<ManifestRow> rows;
    std::optional<char> separator;
    std::array<std::optional<std::size_t>, column_names.size()> columns{};
    std::size_t width = 0;
    std::uint64_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view row = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (trimmed(row).empty() || trimmed(row).front() == '#') continue;
        if (row.find('\0') != std::string_view::npos)
            return ManifestError{number, "a NUL in the row"};
        if (!separator) {
            separator = row.find('\t') != std::string_view::npos ? '\t' : ',';
            const std::vector<std::string_view> names = cells(row, *separator);
            width = names.size();
            for (std::size_t c = 0; c < names.size(); ++c) {
                std::size_t k = 0;
                while (k < column_names.size() && column_names[k] != names[c])
                    ++k;
                if (k == column_names.size()) {
                    return ManifestError{number, "the header names a column '" +
                                                     std::string(names[c]) +
                                                     "' (the columns are star, table, model, "
                                                     "velocities and directory)"};
                }
                if (columns[k]) {
                    return ManifestError{number,
                                         "the header names '" + std::string(names[c]) + "' twice"};
                }
                columns[k] = c;
            }
            for (const std::size_t k : {std::size_t{1}, std::size_t{4}}) {
                if (!columns[k]) {
                    return ManifestError{
                        number, "the header has no column '" + std::string(column_names[k]) + "'"};
                }
            }
            continue;
        }
        const std::vector<std::string_view> values = cells(row, *separator);
        if (values.size() != width) {
            return ManifestError{number, std::to_string(values.size()) +
                                             " cells where the header has " +
                                             std::to_string(width)};
        }
        ManifestRow out;
        out.line = number;
        std::string* fields[] = {&out.star, &out.table, &out.model, &out.velocities,
                                 &out.directory};
        for (std::size_t k = 0; k < column_names.size(); ++k) {
            if (columns[k]) *fields[k] = std::string(values[*columns[k]]);
        }
        if (out.table.empty()) return ManifestError{number, "no table"};
        if (out.directory.empty()) return ManifestError{number, "no directory"};
        rows.push_back(std::move(out));
    }
    if (!separator) return ManifestError{number, "no header row: the manifest is empty"};
    return rows;
}

}  // namespace kestrel::front
