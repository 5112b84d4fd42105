#include "rules/deck_overflow.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "records/blanks.h"
#include "records/fields.h"
#include "rules/cards.h"
#include "rules/catalogue_scan.h"
#include "rules/unreadable_field.h"

namespace kestrel::rules {

namespace {

// A catalogue field is padded with spaces only.
constexpr bool is_space(char c) {
    return c == ' ';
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

// The real fields of the line-data cards that are catalogue fields, by
// name, when the program is compiled.
struct ColumnTable {
    std::array<DeckColumn, 16> at{};
    std::size_t size = 0;
};

template <class Table>
constexpr void add_to_table(const Table& card, ColumnTable& out) {
    std::apply(
        [&](const auto&... fields) {
            (
                [&](const auto& f) {
                    using Item = std::remove_cvref_t<decltype(f.item)>;
                    if constexpr (std::is_same_v<Item, records::RealField>) {
                        for (std::size_t at = 0; at < line_catalogue::spans.size(); ++at) {
                            if (line_catalogue::item_names[at] != f.name) continue;
                            bool known = false;
                            for (std::size_t k = 0; k < out.size; ++k)
                                known = known || out.at[k].item == at;
                            if (!known) out.at[out.size++] = {at, f.item.width, f.item.decimals};
                        }
                    }
                }(fields),
                ...);
        },
        card);
}

constexpr ColumnTable column_table = [] {
    ColumnTable table;
    add_to_table(cards::first_line_data_fields, table);
    add_to_table(cards::second_line_data_fields, table);
    return table;
}();

// The bytes a quick look asks of one field: those before `blank_to` blank,
// the one at `point` a point (or, with `blank_point`, a blank).
//
// A plain field is right-justified: blanks only lead. With the point at
// `point`, the catalogue's place, the sign and the integer digits stand
// between the first column that is not blank and the point; with the
// columns before `blank_to` blank there are at most room - 1 of them (room:
// the card's columns before its point). Rounding to the card's decimals,
// or to the nearest single-precision value, carries at most one digit
// more, so the value fits. A blank at `point` leaves only the field's last
// `decimals` columns to the value: at most decimals - 1 signs and integer
// digits, and with the carry at most `decimals`; that fits when decimals <=
// room, and the blank is then accepted.
struct QuickField {
    std::size_t start;  // the field's first column
    std::size_t end;    // after its last
    std::size_t blank_to;
    std::size_t point;
    bool blank_point;
};

constexpr QuickField quick_field(const DeckColumn& column) {
    const records::ItemSpan& span = line_catalogue::spans[column.item];
    const auto decimals = static_cast<std::size_t>(span.decimals);
    const auto room = static_cast<std::size_t>(column.width - column.decimals - 1);
    const std::size_t point = span.column + span.width - decimals - 1;
    return {span.column, span.column + span.width,
            point + 1 >= span.column + room ? point + 1 - room : span.column, point,
            decimals <= room};
}

// The record's bytes in words of 8, as the quick look reads them: a word
// passes when (word & keep) == expect.
struct QuickWord {
    std::size_t at = 0;  // its first column
    std::array<std::uint8_t, 8> keep{};
    std::array<std::uint8_t, 8> expect{};
};

struct QuickTable {
    std::array<QuickWord, 24> words{};
    std::size_t count = 0;
    std::size_t end = 0;  // after the last column a word holds
    // Fields whose blank point is not accepted (a blank field is checked
    // alone).
    std::array<DeckColumn, 16> alone{};
    std::size_t alone_count = 0;
};

constexpr void ask(QuickTable& table, std::size_t column, std::uint8_t keep) {
    const std::size_t at = column / 8 * 8;
    std::size_t w = 0;
    while (w < table.count && table.words[w].at != at)
        ++w;
    if (w == table.count) table.words[table.count++].at = at;
    table.words[w].keep[column - at] = keep;
    table.words[w].expect[column - at] = ' ';
    table.end = std::max(table.end, at + 8);
}

constexpr QuickTable quick_table = [] {
    QuickTable table;
    for (std::size_t k = 0; k < column_table.size; ++k) {
        const QuickField f = quick_field(column_table.at[k]);
        if (!f.blank_point) {
            table.alone[table.alone_count++] = column_table.at[k];
            continue;
        }
        for (std::size_t c = f.start; c < f.blank_to; ++c)
            ask(table, c, 0xff);
        // ' ' and '.' (0x2e) alike, where a plain field has nothing else
        // that passes.
        ask(table, f.point, static_cast<std::uint8_t>(~0x0e));
    }
    return table;
}();

std::uint64_t word_of(const std::array<std::uint8_t, 8>& bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data(), sizeof word);
    return word;
}

// The quick words, in the machine's byte order.
struct QuickMasks {
    std::array<std::uint64_t, quick_table.count> keep{};
    std::array<std::uint64_t, quick_table.count> expect{};
};

const QuickMasks quick_masks = [] {
    QuickMasks masks;
    for (std::size_t w = 0; w < quick_table.count; ++w) {
        masks.keep[w] = word_of(quick_table.words[w].keep);
        masks.expect[w] = word_of(quick_table.words[w].expect);
    }
    return masks;
}();

}  // namespace

bool plain_field_fits(std::string_view columns, const DeckColumn& column) {
    const QuickField f = quick_field(column);
    // Blanks only lead: a field whose last column is blank (or missing) is
    // blank, and zero.
    if (columns.size() < f.end || columns[f.end - 1] == ' ') return true;
    for (std::size_t c = f.start; c < f.blank_to; ++c) {
        if (columns[c] != ' ') return false;
    }
    return columns[f.point] == '.' || (f.blank_point && columns[f.point] == ' ');
}

bool plain_record_fits(std::string_view columns) {
    std::uint64_t bad = 0;
    if (columns.size() >= quick_table.end) {
#pragma GCC unroll 24
        for (std::size_t w = 0; w < quick_table.count; ++w) {
            std::uint64_t word;
            std::memcpy(&word, columns.data() + quick_table.words[w].at, sizeof word);
            bad |= (word & quick_masks.keep[w]) ^ quick_masks.expect[w];
        }
    } else {
        // A short record: its missing columns are blanks.
        for (std::size_t w = 0; w < quick_table.count; ++w) {
            const QuickWord& q = quick_table.words[w];
            for (std::size_t b = 0; b < 8; ++b) {
                const std::size_t c = q.at + b;
                const auto byte = static_cast<std::uint8_t>(c < columns.size() ? columns[c] : ' ');
                bad |= static_cast<std::uint8_t>((byte & q.keep[b]) ^ q.expect[b]);
            }
        }
    }
    return bad == 0 && plain_asked_record_fits(columns);
}

bool plain_asked_record_fits(std::string_view columns) {
    for (std::size_t k = 0; k < quick_table.alone_count; ++k) {
        if (!plain_field_fits(columns, quick_table.alone[k])) return false;
    }
    return true;
}

const records::PlainMasks& plain_masks_asking_fit() {
    // What the quick words ask, column by column: a blank, or at the
    // point a blank or a point.
    static const records::PlainMasks masks = [] {
        records::PlainMasks m = plain_record.masks;
        m.asks = true;
        for (std::size_t k = 0; k < column_table.size; ++k) {
            const QuickField f = quick_field(column_table.at[k]);
            if (!f.blank_point) continue;
            for (std::size_t c = f.start; c < f.blank_to; ++c) {
                m.ask_bytes[c] = records::class_blank;
                m.unasked_bytes[c] = 0;
            }
            m.ask_bytes[f.point] = records::class_blank | records::class_point;
            m.unasked_bytes[f.point] = 0;
        }
        return m;
    }();
    return masks;
}

const std::vector<DeckColumn>& deck_columns() {
    static const std::vector<DeckColumn> columns = [] {
        return std::vector<DeckColumn>(
            column_table.at.begin(),
            column_table.at.begin() + static_cast<std::ptrdiff_t>(column_table.size));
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
    const std::string_view field = records::trimmed(text, is_space);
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
