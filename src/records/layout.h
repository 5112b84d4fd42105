// Record layouts: a record's columns as data, a table of field kinds.
//
// A layout is written the way its column table reads:
//
//     inline constexpr auto line_header_card = layout(
//         text(4),        //  1-4   CARD, "LINE"
//         real(10, 2),    //  5-14  EW
//         real(10, 4),    // 15-24  WLOBS
//         blank(1),       // 25
//         text(56));      // 26-81  STAR
//
// and every read and write passes the variables for its fields in layout
// order. The number of variables and their kinds are checked when the call
// is compiled: a real field takes a float, an integer field a 32-bit
// integer, a text field a Text<N>.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "records/fields.h"
#include "records/text.h"

namespace kestrel::records {

// ---- The field kinds -------------------------------------------------------

struct RealField {
    int width;
    int decimals;
};
struct IntegerField {
    int width;
};
struct TextField {
    int width;
};
struct WholeTextField {};  // as many columns as the variable's declared length
struct BlankRun {
    int count;
};
struct Literal {
    std::string_view chars;
};
struct RecordBreak {};
struct NoLineEnd {};  // last item only: the record is a prompt, left without a line feed

constexpr RealField real(int width, int decimals) {
    return {width, decimals};
}
constexpr IntegerField integer(int width) {
    return {width};
}
constexpr TextField text(int width) {
    return {width};
}
inline constexpr WholeTextField text_whole{};
constexpr BlankRun blank(int count) {
    return {count};
}
constexpr Literal literal(std::string_view chars) {
    return {chars};
}
inline constexpr RecordBreak record_break{};
inline constexpr NoLineEnd no_line_end{};

// Items that take the next variable of a read or write.
template <class Item>
inline constexpr bool takes_variable =
    std::is_same_v<Item, RealField> || std::is_same_v<Item, IntegerField> ||
    std::is_same_v<Item, TextField> || std::is_same_v<Item, WholeTextField>;

// Which variable type each kind of field takes.
template <class Item, class Variable>
inline constexpr bool fits = false;
template <>
inline constexpr bool fits<RealField, float> = true;
template <>
inline constexpr bool fits<IntegerField, std::int32_t> = true;
template <std::size_t N>
inline constexpr bool fits<TextField, Text<N>> = true;
template <std::size_t N>
inline constexpr bool fits<WholeTextField, Text<N>> = true;

// Items that make sense when a record is read.
template <class Item>
inline constexpr bool readable = takes_variable<Item> || std::is_same_v<Item, BlankRun>;

// The longest record any layout may build, and the longest text variable
// that text_whole may write.
inline constexpr int max_record_length = 2048;
inline constexpr std::size_t max_whole_text = 256;

// ---- Layouts ---------------------------------------------------------------

template <class... Items>
struct Layout {
    std::tuple<Items...> items;
    static constexpr std::size_t variable_count = (std::size_t{takes_variable<Items>} + ... + 0);
    static constexpr bool prompt =
        sizeof...(Items) > 0 &&
        std::is_same_v<std::tuple_element_t<sizeof...(Items) - 1, std::tuple<Items...>>, NoLineEnd>;
};

namespace detail {
// Called only to stop a constant evaluation with a message.
void layout_error(const char* why);

consteval int width_of(RealField f) {
    if (f.width < 1 || f.width > max_field_width) layout_error("real field width out of range");
    if (f.decimals < 0 || f.decimals >= f.width) layout_error("real field decimals out of range");
    return f.width;
}
consteval int width_of(IntegerField f) {
    if (f.width < 1 || f.width > max_field_width) layout_error("integer field width out of range");
    return f.width;
}
consteval int width_of(TextField f) {
    if (f.width < 1 || f.width > max_record_length) layout_error("text field width out of range");
    return f.width;
}
consteval int width_of(WholeTextField) {
    return static_cast<int>(max_whole_text);
}
consteval int width_of(BlankRun b) {
    if (b.count < 0 || b.count > max_record_length) layout_error("blank run out of range");
    return b.count;
}
consteval int width_of(Literal l) {
    return static_cast<int>(l.chars.size());
}
consteval int width_of(RecordBreak) {
    return 0;
}
consteval int width_of(NoLineEnd) {
    return 0;
}
}  // namespace detail

// Builds a layout, checking its widths when it is compiled.
template <class... Items>
consteval Layout<Items...> layout(Items... items) {
    constexpr std::size_t count = sizeof...(Items);
    constexpr std::size_t no_line_ends = (std::size_t{std::is_same_v<Items, NoLineEnd>} + ... + 0);
    static_assert(
        no_line_ends == 0 ||
            (no_line_ends == 1 &&
             std::is_same_v<std::tuple_element_t<count - 1, std::tuple<Items...>>, NoLineEnd>),
        "no_line_end may only be the last item of a layout");
    if ((detail::width_of(items) + ... + 0) > max_record_length) {
        detail::layout_error("layout longer than the record buffer");
    }
    return Layout<Items...>{{items...}};
}

// Where one item of a layout of fixed-width fields stands.
struct ItemSpan {
    enum class Kind { real, integer, text, blank } kind;
    std::size_t column;  // the first, from 0
    std::size_t width;
    int decimals;  // of a real field
};

// The word for a kind of item, as the record tables and the manual write it.
constexpr std::string_view kind_name(ItemSpan::Kind kind) {
    switch (kind) {
        case ItemSpan::Kind::real: return "real";
        case ItemSpan::Kind::integer: return "integer";
        case ItemSpan::Kind::text: return "text";
        case ItemSpan::Kind::blank: break;
    }
    return "blank";
}

// The span of every item of a layout of fixed-width fields and blank runs,
// in layout order.
template <class... Items>
consteval std::array<ItemSpan, sizeof...(Items)> item_spans(const Layout<Items...>& layout) {
    static_assert((readable<Items> && ...) && !(std::is_same_v<Items, WholeTextField> || ...),
                  "item spans are known for fixed-width fields only");
    std::array<ItemSpan, sizeof...(Items)> spans{};
    std::size_t column = 0;
    std::size_t index = 0;
    auto visit = [&](const auto& item) {
        using Item = std::remove_cvref_t<decltype(item)>;
        ItemSpan span{ItemSpan::Kind::blank, column, 0, 0};
        if constexpr (std::is_same_v<Item, BlankRun>) {
            span.width = static_cast<std::size_t>(item.count);
        } else {
            span.width = static_cast<std::size_t>(item.width);
        }
        if constexpr (std::is_same_v<Item, RealField>) {
            span.kind = ItemSpan::Kind::real;
            span.decimals = item.decimals;
        } else if constexpr (std::is_same_v<Item, IntegerField>) {
            span.kind = ItemSpan::Kind::integer;
        } else if constexpr (std::is_same_v<Item, TextField>) {
            span.kind = ItemSpan::Kind::text;
        }
        spans[index++] = span;
        column += span.width;
    };
    std::apply([&](const auto&... items) { (visit(items), ...); }, layout.items);
    return spans;
}

// ---- Writing ---------------------------------------------------------------

// The columns of one output record while it is built: blank at the start,
// a column pointer, and a length that is the furthest column written.
class RecordBuilder {
public:
    // Claims `width` columns at the pointer and moves past them; columns
    // passed over by blank runs since the last write become blanks.
    char* claim(int width) {
        for (; length_ < pointer_; ++length_)
            columns_[length_] = ' ';
        char* at = columns_ + pointer_;
        pointer_ += width;
        length_ = pointer_;
        return at;
    }
    void skip(int count) { pointer_ += count; }
    std::string_view record() const { return {columns_, static_cast<std::size_t>(length_)}; }
    void restart() { pointer_ = length_ = 0; }

private:
    char columns_[max_record_length];
    int pointer_ = 0;
    int length_ = 0;
};

namespace detail {

template <class Item, class Variable>
void write_item(RecordBuilder& builder, const Item& item, const Variable& variable) {
    if constexpr (std::is_same_v<Item, RealField>) {
        write_real(builder.claim(item.width), item.width, item.decimals, variable);
    } else if constexpr (std::is_same_v<Item, IntegerField>) {
        write_integer(builder.claim(item.width), item.width, variable);
    } else if constexpr (std::is_same_v<Item, TextField>) {
        write_text(builder.claim(item.width), item.width, variable.view());
    } else {
        static_assert(Variable::length <= max_whole_text, "text variable too long for text_whole");
        const int width = static_cast<int>(Variable::length);
        write_text(builder.claim(width), width, variable.view());
    }
}

// For the item at index I, the index of the variable it takes.
template <std::size_t I, class... Items>
constexpr std::size_t variable_index() {
    constexpr bool flags[] = {takes_variable<Items>..., false};
    std::size_t index = 0;
    for (std::size_t k = 0; k < I; ++k)
        index += flags[k] ? 1 : 0;
    return index;
}

template <class ItemTuple, class VariableTuple>
struct VariableCheck;

template <class... Items, class... Variables>
struct VariableCheck<std::tuple<Items...>, std::tuple<Variables...>> {
    static constexpr bool count_ok = Layout<Items...>::variable_count == sizeof...(Variables);

    template <std::size_t I>
    static constexpr bool item_ok() {
        using Item = std::tuple_element_t<I, std::tuple<Items...>>;
        if constexpr (takes_variable<Item>) {
            using Variable = std::remove_cvref_t<
                std::tuple_element_t<variable_index<I, Items...>(), std::tuple<Variables...>>>;
            return fits<Item, Variable>;
        } else {
            return true;
        }
    }

    static constexpr bool kinds_ok() {
        if constexpr (count_ok) {
            return []<std::size_t... I>(std::index_sequence<I...>) {
                return (item_ok<I>() && ...);
            }
            (std::index_sequence_for<Items...>{});
        } else {
            return true;  // the count's own message says what is wrong
        }
    }
};

template <class ItemTuple, class... Variables>
constexpr void check_variables() {
    using Check = VariableCheck<ItemTuple, std::tuple<Variables...>>;
    static_assert(Check::count_ok, "the layout takes a different number of variables");
    static_assert(Check::kinds_ok(),
                  "a variable does not fit its field: real takes float, integer takes "
                  "std::int32_t, text and text_whole take Text<N>");
}

}  // namespace detail

// Writes the records of `layout` from `variables`, handing each finished
// record to `sink(record, line_end)`: one record per record break plus one,
// the last without a line end when the layout ends with no_line_end.
template <class Sink, class... Items, class... Variables>
void format_records(Sink&& sink, const Layout<Items...>& layout, const Variables&... variables) {
    detail::check_variables<std::tuple<Items...>, Variables...>();
    RecordBuilder builder;
    const auto values = std::forward_as_tuple(variables...);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                using Item = std::tuple_element_t<I, std::tuple<Items...>>;
                const Item& item = std::get<I>(layout.items);
                if constexpr (takes_variable<Item>) {
                    detail::write_item(builder, item,
                                       std::get<detail::variable_index<I, Items...>()>(values));
                } else if constexpr (std::is_same_v<Item, BlankRun>) {
                    builder.skip(item.count);
                } else if constexpr (std::is_same_v<Item, Literal>) {
                    const int width = static_cast<int>(item.chars.size());
                    write_text(builder.claim(width), width, item.chars);
                } else if constexpr (std::is_same_v<Item, RecordBreak>) {
                    sink(builder.record(), true);
                    builder.restart();
                }
            }(),
            ...);
    }
    (std::index_sequence_for<Items...>{});
    sink(builder.record(), !Layout<Items...>::prompt);
}

// Writes into a text variable: the variable is one record of its declared
// length, blank at the start, written by a one-record layout.
template <std::size_t N, class... Items, class... Variables>
void write_into(Text<N>& target, const Layout<Items...>& layout, const Variables&... variables) {
    static_assert(((!std::is_same_v<Items, RecordBreak> && !std::is_same_v<Items, NoLineEnd>)&&...),
                  "writing into a text variable makes one record");
    format_records([&](std::string_view record, bool) { target.assign(record); }, layout,
                   variables...);
}

// ---- Reading ---------------------------------------------------------------

namespace detail {

// The w columns of a field starting at column `at` (0-based); columns past
// the end of the record are absent, which every reader takes as blanks.
constexpr std::string_view columns(std::string_view record, std::size_t at, std::size_t width) {
    return at >= record.size() ? std::string_view{} : record.substr(at, width);
}

template <class Item, class Variable>
bool read_item(std::string_view record, std::size_t& at, const Item& item, Variable& variable) {
    if constexpr (std::is_same_v<Item, RealField>) {
        const auto width = static_cast<std::size_t>(item.width);
        const bool ok = read_real(columns(record, at, width), item.decimals, variable);
        at += width;
        return ok;
    } else if constexpr (std::is_same_v<Item, IntegerField>) {
        const auto width = static_cast<std::size_t>(item.width);
        const bool ok = read_integer(columns(record, at, width), variable);
        at += width;
        return ok;
    } else {
        std::size_t width = Variable::length;
        if constexpr (std::is_same_v<Item, TextField>) width = static_cast<std::size_t>(item.width);
        read_text(columns(record, at, width), width, variable.chars.data(), Variable::length);
        at += width;
        return true;
    }
}

}  // namespace detail

// Reads one record by `layout` into `variables`. Returns false at the first
// field that breaks the input rules (the variables before it have their
// new values); the caller raises the conversion report. Whatever follows
// the last item is ignored; columns past the end of the record are blanks.
template <class... Items, class... Variables>
bool parse_record(std::string_view record, const Layout<Items...>& layout,
                  Variables&... variables) {
    static_assert((readable<Items> && ...), "only fields and blank runs are read");
    detail::check_variables<std::tuple<Items...>, Variables...>();
    std::size_t at = 0;
    auto targets = std::tie(variables...);
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (... && [&] {
            using Item = std::tuple_element_t<I, std::tuple<Items...>>;
            const Item& item = std::get<I>(layout.items);
            if constexpr (takes_variable<Item>) {
                return detail::read_item(record, at, item,
                                         std::get<detail::variable_index<I, Items...>()>(targets));
            } else {
                at += static_cast<std::size_t>(item.count);
                return true;
            }
        }());
    }
    (std::index_sequence_for<Items...>{});
}

}  // namespace kestrel::records
