#include "rules/deck_overflow.h"

#include <tuple>
#include <type_traits>
#include <utility>

#include "records/fields.h"
#include "rules/cards.h"
#include "rules/unreadable_field.h"

namespace kestrel::rules {

namespace {

// The real fields of a card that are catalogue fields, by name.
template <class Table>
void add_columns(const Table& card, std::vector<DeckColumn>& out) {
    std::apply(
        [&](const auto&... fields) {
            (
                [&](const auto& f) {
                    using Item = std::remove_cvref_t<decltype(f.item)>;
                    if constexpr (std::is_same_v<Item, records::RealField>) {
                        for (std::size_t at = 0; at < line_catalogue::spans.size(); ++at) {
                            if (line_catalogue::item_names[at] != f.name) continue;
                            bool known = false;
                            for (const DeckColumn& d : out)
                                known = known || d.item == at;
                            if (!known) out.push_back({at, f.item.width, f.item.decimals});
                        }
                    }
                }(fields),
                ...);
        },
        card);
}

std::string_view trimmed(std::string_view text) {
    const std::size_t from = text.find_first_not_of(' ');
    if (from == std::string_view::npos) return {};
    return text.substr(from, text.find_last_not_of(' ') + 1 - from);
}

template <std::size_t... I>
float value_at(const line_catalogue::Line& line, std::size_t item, std::index_sequence<I...>) {
    float value = 0;
    (
        [&] {
            const auto& f = std::get<I>(line_catalogue::record_fields);
            using Item = std::remove_cvref_t<decltype(f.item)>;
            if constexpr (std::is_same_v<Item, records::RealField>) {
                if (I == item) value = line.*(f.member);
            }
        }(),
        ...);
    return value;
}

}  // namespace

const std::vector<DeckColumn>& deck_columns() {
    static const std::vector<DeckColumn> columns = [] {
        std::vector<DeckColumn> out;
        add_columns(cards::first_line_data_fields, out);
        add_columns(cards::second_line_data_fields, out);
        return out;
    }();
    return columns;
}

const std::vector<DeckColumn>& narrower_deck_columns() {
    static const std::vector<DeckColumn> columns = [] {
        std::vector<DeckColumn> out;
        for (const DeckColumn& d : deck_columns()) {
            const auto& span = line_catalogue::spans[d.item];
            if (d.width - d.decimals < static_cast<int>(span.width) - span.decimals)
                out.push_back(d);
        }
        return out;
    }();
    return columns;
}

bool overflows(float value, const DeckColumn& column) {
    char card[records::max_field_width + 64];
    records::write_real(card, column.width, column.decimals, value);
    return card[0] == '*';
}

bool overflows(std::string_view record, const DeckColumn& column) {
    const std::string_view text = line_catalogue::item_text(record, column.item);
    const std::string_view field = trimmed(text);
    if (field.empty()) return false;  // zero
    const std::size_t point = field.find('.');
    if (point != std::string_view::npos &&
        point + 1 < static_cast<std::size_t>(column.width - column.decimals) &&
        field.find_first_of("eEdDqQ+-", 1) == std::string_view::npos) {
        return false;
    }
    float value = 0;
    if (!records::read_real(text, line_catalogue::spans[column.item].decimals, value)) return false;
    return overflows(value, column);
}

float value_of(const line_catalogue::Line& line, const DeckColumn& column) {
    return value_at(
        line, column.item,
        std::make_index_sequence<std::tuple_size_v<decltype(line_catalogue::record_fields)>>{});
}

std::vector<DeckColumn> overflowing(const line_catalogue::Line& line) {
    std::vector<DeckColumn> out;
    for (const DeckColumn& d : deck_columns()) {
        if (overflows(value_of(line, d), d)) out.push_back(d);
    }
    return out;
}

std::string_view field_name(const DeckColumn& column) {
    return line_catalogue::item_names[column.item];
}

}  // namespace kestrel::rules
