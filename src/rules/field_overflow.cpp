#include "rules/field_overflow.h"

#include "records/json.h"
#include "rules/catalogue.h"
#include "rules/lines_table.h"
#include "rules/unreadable_field.h"

namespace kestrel::rules {

namespace {

std::string_view trimmed(std::string_view text) {
    const std::size_t from = text.find_first_not_of(' ');
    if (from == std::string_view::npos) return {};
    return text.substr(from, text.find_last_not_of(' ') + 1 - from);
}

std::string columns_words(const rules::DeckColumn& column) {
    return std::to_string(column.width) + " columns, " + std::to_string(column.decimals) +
           (column.decimals == 1 ? " decimal" : " decimals");
}

std::string lines_json(const std::vector<std::uint64_t>& lines) {
    std::string array = "[";
    for (std::size_t k = 0; k < lines.size(); ++k)
        array += (k > 0 ? "," : "") + std::to_string(lines[k]);
    return array + "]";
}

std::string data_of(const rules::DeckColumn& column, std::uint64_t records,
                    const std::vector<std::uint64_t>& first_lines, std::string_view value) {
    records::JsonObject data;
    data.text("field", rules::field_name(column))
        .integer("records", static_cast<std::int64_t>(records))
        .json("first_lines", lines_json(first_lines))
        .text("value", value)
        .integer("width", column.width)
        .integer("decimals", column.decimals);
    return data.done();
}

}  // namespace

FieldOverflows::FieldOverflows()
    : columns_(rules::deck_columns()), fields_(rules::deck_columns().size()) {}

void FieldOverflows::add(std::size_t k, std::string_view record, std::uint64_t line) {
    Field& f = fields_[k];
    if (f.records == 0)
        f.value = std::string(trimmed(line_catalogue::item_text(record, columns_[k].item)));
    if (f.first_lines.size() < first_kept) f.first_lines.push_back(line);
    ++f.records;
}

void FieldOverflows::tell(const std::string& file, Findings& findings) const {
    for (std::size_t k = 0; k < columns_.size(); ++k) {
        const Field& f = fields_[k];
        if (f.records == 0) continue;
        const rules::DeckColumn& column = columns_[k];
        const std::string name(rules::field_name(column));
        std::string text = counted(f.records, "record") + (f.records == 1 ? " holds " : " hold ") +
                           "a " + name + " too wide for the deck's card (" + columns_words(column) +
                           "): the deck writes it as asterisks; the first " +
                           rules::in_quotes(f.value) + ", line";
        text += f.records > 1 ? "s " : " ";
        for (std::size_t i = 0; i < f.first_lines.size(); ++i)
            text += (i > 0 ? ", " : "") + std::to_string(f.first_lines[i]);
        if (f.records > f.first_lines.size()) {
            text += " and " + grouped(f.records - f.first_lines.size()) + " more";
        }
        findings.add(
            Finding(Severity::warning, kinds::field_overflow,
                    {file, f.first_lines.front(), line_catalogue::spans[column.item].column + 1},
                    text)
                .with_data_object(data_of(column, f.records, f.first_lines, f.value)));
    }
}

void tell_record_overflow(const line_catalogue::Line& record, const std::string& file,
                          std::uint64_t line, Findings& findings) {
    for (const rules::DeckColumn& column : rules::overflowing(record)) {
        const std::string value =
            fixed(rules::value_of(record, column), line_catalogue::spans[column.item].decimals);
        findings.add(Finding(Severity::warning, kinds::field_overflow,
                             {file, line, line_catalogue::spans[column.item].column + 1},
                             "the record taken holds " + std::string(rules::field_name(column)) +
                                 " " + value + ", too wide for the deck's card (" +
                                 columns_words(column) + "): the deck writes it as asterisks")
                         .with_data_object(data_of(column, 1, {line}, value)));
    }
}

}  // namespace kestrel::rules
