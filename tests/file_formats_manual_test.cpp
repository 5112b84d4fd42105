// The manual of kestrel's file formats, kestrel(5), against the layouts in
// the code: every row of its record tables is the row the layout gives, so
// that the manual cannot drift from the records kestrel writes and reads.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "records/layout.h"
#include "rules/cards.h"
#include "rules/catalogue.h"
#include "rules/saved_entry.h"

namespace kestrel::rules {
namespace {

using Kind = records::ItemSpan::Kind;

// "1\-11", or "42" for one column, as roff writes a range.
std::string columns(const records::ItemSpan& span) {
    std::string range = std::to_string(span.column + 1);
    if (span.width == 1) return range;
    range += "\\-";
    range += std::to_string(span.column + span.width);
    return range;
}

// The cells of a row, between bars.
std::string row_of(std::initializer_list<std::string> cells) {
    std::string row;
    for (const std::string& cell : cells) {
        if (!row.empty()) row += '|';
        row += cell;
    }
    return row;
}

std::string decimals(const records::ItemSpan& span) {
    return span.kind == Kind::real ? std::to_string(span.decimals) : "\\-";
}

// The rows of a table of field descriptors: columns, width, kind,
// decimals, field, and what it holds when the table says.
template <const auto& Table>
std::vector<std::string> field_rows(bool meanings) {
    constexpr auto spans = records::item_spans(records::layout_for<Table>);
    const auto names = records::names_of(Table);
    const auto holds = records::meanings_of(Table);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::string name = names[i].empty() ? "\\-" : std::string(names[i]);
        const std::string holds_text = holds[i].empty() ? "\\-" : std::string(holds[i]);
        if (meanings) {
            rows.push_back(row_of({columns(spans[i]), std::to_string(spans[i].width),
                                   std::string(records::kind_name(spans[i].kind)),
                                   decimals(spans[i]), name, holds_text}));
        } else {
            rows.push_back(
                row_of({columns(spans[i]), std::to_string(spans[i].width),
                        std::string(records::kind_name(spans[i].kind)), decimals(spans[i]), name}));
        }
    }
    return rows;
}

// The records of a saved entry: its number, the value, and the columns,
// kind and decimals of the value in its record.
template <std::size_t I>
void add_saved_record(std::vector<std::string>& rows) {
    constexpr auto spans = records::item_spans(std::get<I>(saved::entry).layout);
    for (const records::ItemSpan& span : spans) {
        if (span.kind == Kind::blank) continue;
        rows.push_back(row_of({std::to_string(I + 1), std::string(std::get<I>(saved::entry).name),
                               columns(span), std::to_string(span.column + span.width),
                               std::string(records::kind_name(span.kind)), decimals(span)}));
    }
}

std::vector<std::string> saved_entry_rows() {
    std::vector<std::string> rows;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (add_saved_record<I>(rows), ...);
    }
    (std::make_index_sequence<saved::entry_length>{});
    return rows;
}

// The rows of the manual's table marked `.\" rows: NAME`, after its rule.
std::vector<std::string> manual_rows(std::string_view name) {
    std::ifstream in(KESTREL_FILE_FORMATS_MANUAL);
    std::string line;
    std::string marker = ".\\\" rows: ";
    marker += name;
    while (std::getline(in, line) && line != marker) {
    }
    while (std::getline(in, line) && line != "_") {
    }
    std::vector<std::string> rows;
    while (std::getline(in, line) && line != ".TE")
        rows.push_back(line);
    return rows;
}

std::string joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows)
        text += row + "\n";
    return text;
}

struct Table {
    const char* name;
    std::vector<std::string> rows;
};

class FileFormatsManual : public ::testing::TestWithParam<Table> {};

TEST_P(FileFormatsManual, TableIsTheLayoutInTheCode) {
    EXPECT_EQ(joined(manual_rows(GetParam().name)), joined(GetParam().rows))
        << "man/kestrel.5, table \"" << GetParam().name << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Records, FileFormatsManual,
    ::testing::Values(Table{"catalogue", field_rows<line_catalogue::record_fields>(true)},
                      Table{"curv-parameters", field_rows<cards::curv_parameter_fields>(false)},
                      Table{"line-header", field_rows<cards::line_header_fields>(false)},
                      Table{"first-line-data", field_rows<cards::first_line_data_fields>(false)},
                      Table{"second-line-data", field_rows<cards::second_line_data_fields>(false)},
                      Table{"saved-entry", saved_entry_rows()}),
    [](const ::testing::TestParamInfo<Table>& row) {
        std::string name;
        for (const char c : std::string_view(row.param.name))
            if (c != '-') name += c;
        return name;
    });

}  // namespace
}  // namespace kestrel::rules
