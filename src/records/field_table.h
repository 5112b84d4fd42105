// A record declared once, as a table of field descriptors: each field its
// name, its layout item (columns, kind, decimals), what it holds and the
// member of a value type it fills; a blank run is a descriptor with no
// member. The layout, the names, the meanings and the variables of a read
// or write all derive from the table:
//
//     inline constexpr auto record_fields = std::tuple{
//         field("WL", real(11, 4), &Line::WL, "catalogue wavelength"),
//         gap(blank(1)),
//         field("LABEL", text(10), &Line::LABEL, "lower-level label")};
//     inline constexpr auto record = layout_of(record_fields);
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

#include "records/layout.h"

namespace kestrel::records {

// A descriptor's member when the item takes no variable.
struct NoMember {};

template <class Item, class Member>
struct FieldDescriptor {
    std::string_view name;
    Item item;
    Member member;
    std::string_view meaning;
};

template <class Item, class Member>
constexpr FieldDescriptor<Item, Member> field(std::string_view name, Item item, Member member,
                                              std::string_view meaning = {}) {
    return {name, item, member, meaning};
}
constexpr FieldDescriptor<BlankRun, NoMember> gap(BlankRun run) {
    return {{}, run, {}, {}};
}

template <class Table>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<Table>>;

// The layout of a table's items, in table order.
namespace detail {
template <class Table, std::size_t... I>
consteval auto layout_of(const Table& table, std::index_sequence<I...>) {
    return layout(std::get<I>(table).item...);
}
}  // namespace detail
template <class Table>
consteval auto layout_of(const Table& table) {
    return detail::layout_of(table, std::make_index_sequence<field_count<Table>>{});
}

// The names and the meanings of a table's items, in table order (a blank
// run has neither).
template <class Table>
constexpr auto names_of(const Table& table) {
    return std::apply(
        [](const auto&... fields) {
            return std::array<std::string_view, sizeof...(fields)>{fields.name...};
        },
        table);
}
template <class Table>
constexpr auto meanings_of(const Table& table) {
    return std::apply(
        [](const auto&... fields) {
            return std::array<std::string_view, sizeof...(fields)>{fields.meaning...};
        },
        table);
}

// The item of a table named `name`; the table's size when none is.
template <class Table>
consteval std::size_t index_of(const Table& table, std::string_view name) {
    const auto names = names_of(table);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    return names.size();
}

namespace detail {
template <class Object, class Item>
constexpr std::tuple<> variable_of(Object&, const FieldDescriptor<Item, NoMember>&) {
    return {};
}
template <class Object, class Item, class Member>
constexpr auto variable_of(Object& object, const FieldDescriptor<Item, Member>& descriptor) {
    return std::tie(object.*descriptor.member);
}
}  // namespace detail

// The variables of `object` that a table's fields fill, in table order, as
// references: for reading or writing a whole record.
template <class Table, class Object>
constexpr auto variables_of(const Table& table, Object& object) {
    return std::apply(
        [&](const auto&... fields) {
            return std::tuple_cat(detail::variable_of(object, fields)...);
        },
        table);
}

// The layout of `Table`, and a call of `act(layout, variables...)` with it
// and the variables of `object` its fields take.
template <const auto& Table>
inline constexpr auto layout_for = layout_of(Table);
template <const auto& Table, class Object, class Act>
decltype(auto) with_fields(Object& object, Act&& act) {
    return std::apply(
        [&](auto&... variables) -> decltype(auto) { return act(layout_for<Table>, variables...); },
        variables_of(Table, object));
}

}  // namespace kestrel::records
