// The saved line file's records: one value per record, in fixed columns,
// the order of the records alone giving their meaning. A saved entry is
// the 15 records of one found line, in the order of `saved::entry`;
// section cards (PROF, AVER, CURV) stand between the entries.
//
// The entry is one table of (value, layout) that saving and replaying both
// walk, and the replay itself is written once for any source of records:
// kestrel replays the saved line file's unit into the deck, its checker
// replays a file to tell what kestrel would do with it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

#include "records/layout.h"
#include "rules/program_variables.h"

namespace kestrel::rules {

namespace saved {
using namespace records;

inline constexpr auto keyword = layout(text(4));                      // "LINE", 4 columns
inline constexpr auto ten_column = layout(blank(1), real(10, 4));     // 11 columns
inline constexpr auto twelve_column = layout(blank(1), real(12, 3));  // 13 columns
inline constexpr auto integer_value = layout(blank(1), integer(5));   // 6 columns, NELION
inline constexpr auto reference = layout(text(4));                    // REF, 4 columns
inline constexpr auto six_column = layout(real(6, 3));                // ALPHA, no leading blank
inline constexpr auto section = layout(text_whole);                   // 80 columns, as in the deck

// One record of a saved entry: the program variable it holds and its layout.
template <class Member, class Layout>
struct Value {
    Member variable;
    Layout layout;
    std::string_view name;
};
template <class Member, class Layout>
Value(Member, Layout, std::string_view) -> Value<Member, Layout>;

using P = ProgramVariables;

// A saved entry, record by record.
inline constexpr auto entry = std::tuple{
    Value{&P::CARD, keyword, "LINE"},  // the keyword: CARD holds "LINE"
    Value{&P::WLOBS, ten_column, "WLOBS"},   Value{&P::EW, ten_column, "EW"},
    Value{&P::GFLOG, ten_column, "GFLOG"},   Value{&P::REF, reference, "REF"},
    Value{&P::XJ, ten_column, "XJ"},         Value{&P::E, twelve_column, "E"},
    Value{&P::XJP, ten_column, "XJP"},       Value{&P::EP, twelve_column, "EP"},
    Value{&P::CODE, ten_column, "CODE"},     Value{&P::NELION, integer_value, "NELION"},
    Value{&P::GAMMAR, ten_column, "GAMMAR"}, Value{&P::GAMMAS, ten_column, "GAMMAS"},
    Value{&P::GAMMAW, ten_column, "GAMMAW"}, Value{&P::ALPHA, six_column, "ALPHA"},
};
inline constexpr std::size_t entry_length = std::tuple_size_v<decltype(entry)>;

// Where the entry's parts end: the three values saved as they are typed
// (the keyword, WLOBS, EW), then the values of the first line-data card
// (to CODE), then those of the second.
inline constexpr std::size_t typed_values_end = 3;
inline constexpr std::size_t first_card_values_end = 10;

// The name of each record of an entry.
inline constexpr auto value_names = std::apply(
    [](const auto&... values) {
        return std::array<std::string_view, entry_length>{values.name...};
    },
    entry);

// Calls `visit(value)` for the entry's records First to Last - 1.
template <std::size_t First, std::size_t Last, class Visit>
constexpr bool each_value(Visit&& visit) {
    static_assert(First <= Last && Last <= entry_length);
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (... && visit(std::get<First + I>(entry)));
    }
    (std::make_index_sequence<Last - First>{});
}
}  // namespace saved

// How a replay ended.
enum class ReplayEnd {
    end_of_file,      // at the end of the file, between entries
    stopping_record,  // at a record that is neither "LINE" nor "AVER" (consumed)
    cut_short,        // the file ended inside an entry: report 24
    unreadable,       // a value breaks the input rules: report 64
};

// The cards a replay writes.
enum class ReplayedCard { aver, line_header, first_line_data, second_line_data };

// Replays saved entries and AVER cards from `next_record(record)` (false
// at the end of the file) into `v`, handing each card to `card(kind, v)`
// as soon as its values are read, until the end of the file or a record
// that is neither "LINE" nor "AVER".
template <class NextRecord, class Card>
ReplayEnd replay_saved_entries(NextRecord&& next_record, ProgramVariables& v, Card&& card) {
    std::string_view record;
    ReplayEnd failure = ReplayEnd::cut_short;
    const auto read = [&](const auto& value) {
        if (!next_record(record)) {
            failure = ReplayEnd::cut_short;
            return false;
        }
        if (!records::parse_record(record, value.layout, v.*value.variable)) {
            failure = ReplayEnd::unreadable;
            return false;
        }
        return true;
    };
    for (;;) {
        if (!next_record(record)) return ReplayEnd::end_of_file;
        const auto& keyword = std::get<0>(saved::entry);
        records::parse_record(record, keyword.layout, v.*keyword.variable);  // a text always reads
        if (v.CARD == "AVER") {
            card(ReplayedCard::aver, v);
            continue;
        }
        if (!(v.CARD == "LINE")) return ReplayEnd::stopping_record;
        if (!saved::each_value<1, saved::typed_values_end>(read)) return failure;
        card(ReplayedCard::line_header, v);
        if (!saved::each_value<saved::typed_values_end, saved::first_card_values_end>(read)) {
            return failure;
        }
        // The deck carries the observed wavelength where a lookup puts the
        // catalogue's; the other line fields are whatever they hold now.
        v.WL = v.WLOBS;
        card(ReplayedCard::first_line_data, v);
        if (!saved::each_value<saved::first_card_values_end, saved::entry_length>(read)) {
            return failure;
        }
        card(ReplayedCard::second_line_data, v);
    }
}

}  // namespace kestrel::rules
