// A quick look at a whole record through its layout: are all its numeric
// fields plain? A plain field is blank, or holds leading blanks, an optional
// sign and digits with at most one decimal point (none in an integer field)
// and at least one digit. A plain field always converts, so a record whose
// numeric fields are all plain can have its fields converted later, only
// when they are needed. A record that is not plain may still be valid: the
// caller then reads it by the full input rules, which give the verdict.
//
// This is the catalogue scan's hot path. The record's characters are
// classified sixteen columns at a time into bit sets (bit c of a set is
// column c + 1), and every rule is checked for all fields at once with a
// few operations on whole words, against masks of the layout's fields that
// are built when the program is compiled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "records/layout.h"

namespace kestrel::records {

// One bit per column, for the first 256 columns.
inline constexpr std::size_t plain_words = 4;
using ColumnBits = std::array<std::uint64_t, plain_words>;

// The character classes of a record's first columns.
struct ColumnClasses {
    ColumnBits blank{};
    ColumnBits digit{};
    ColumnBits point{};
    ColumnBits sign{};
};

// Classifies the first `columns` (at most 256) characters of `record`,
// which must have at least that many.
void classify_columns(std::string_view record, std::size_t columns, ColumnClasses& classes);

// Converts a field already known to be plain; the same value as read_real.
float plain_real(std::string_view field, int decimals);

// The same masks with one byte per column, 0xff for a column that is in.
using ColumnBytes = std::array<std::uint8_t, 64 * plain_words>;

// The masks of one layout's numeric fields.
struct PlainMasks {
    ColumnBits numeric{};       // every column of a numeric field
    ColumnBits starts{};        // the first column of each numeric field
    ColumnBits ends{};          // the last column of each numeric field
    ColumnBits integers{};      // every column of an integer field
    ColumnBits same{};          // columns whose left neighbour is in the same field
    std::size_t words = 0;      // words that hold numeric columns
    std::size_t columns = 0;    // the column after the last numeric field
    bool across_words = false;  // a numeric field runs over a word's end
    bool checkable = true;      // every numeric field fits the quick check
    // For checking 32 columns at a time: 0xff where the column to the left
    // is in the same field, and what each column requires of the pair of
    // classes it ends (require_* bits; 0 outside the numeric fields).
    ColumnBytes same_bytes{};
    ColumnBytes require_bytes{};
    // What a caller asks of a record's columns besides, checked with the
    // lines taken in place (records/plain_lines.h) where 32 columns are
    // checked at a time: the classes (class_* bits) of which a column's
    // character must have one, and 0xff where nothing is asked (0 where
    // something is). Every ask must accept a blank: a column past the
    // record reads as one.
    bool asks = false;
    ColumnBytes ask_bytes{};
    ColumnBytes unasked_bytes{};
};

// The classes an ask names.
inline constexpr std::uint8_t class_blank = 1;
inline constexpr std::uint8_t class_point = 4;

// What a column of a numeric field requires of the classes of its
// character and of the one to its left (a blank at a field's start): a
// legal pair, a legal last pair in the field's last column, no point in an
// integer field.
inline constexpr std::uint8_t require_pair = 1;
inline constexpr std::uint8_t require_end = 2;
inline constexpr std::uint8_t require_no_point = 4;

// True when every numeric field of `record` is plain by `masks`.
bool all_plain(std::string_view record, const PlainMasks& masks);

namespace detail {
// The same without the processor's wider instructions, one word at a time.
bool all_plain_portable(std::string_view record, const PlainMasks& masks);
}  // namespace detail

// Where one real field lies, for the conversion after the check.
struct PlainReal {
    std::uint16_t start = 0;
    std::uint16_t width = 0;
    int decimals = 0;
};

template <std::size_t Items>
struct PlainCheck {
    // True when the record reaches every numeric field and each of them is
    // plain; false means the full input rules must decide.
    bool plain(std::string_view record) const { return all_plain(record, masks); }

    // The value of real field `item` (its index in the layout) of a record
    // found plain.
    float real(std::string_view record, std::size_t item) const {
        const PlainReal& field = items[item];
        return plain_real(record.substr(field.start, field.width), field.decimals);
    }

    PlainMasks masks;
    std::array<PlainReal, Items> items{};
};

namespace detail {
constexpr void set_column(ColumnBits& bits, std::size_t column) {
    bits[column / 64] |= std::uint64_t{1} << (column % 64);
}
}  // namespace detail

// The check of `layout`'s numeric fields, built when it is compiled. Text
// fields and blank runs are never checked: any character is valid there.
// An integer field of more than 9 digits can overflow, and a field past
// column 256 is out of reach: a layout with one of those is never plain.
template <class... Items>
consteval auto plain_check(const Layout<Items...>& layout) {
    static_assert(((std::is_same_v<Items, RealField> || std::is_same_v<Items, IntegerField> ||
                    std::is_same_v<Items, TextField> || std::is_same_v<Items, BlankRun>)&&...),
                  "a plain check needs fixed-width fields");
    PlainCheck<sizeof...(Items)> check;
    PlainMasks& masks = check.masks;
    masks.unasked_bytes.fill(0xff);
    std::size_t column = 0;
    std::size_t item_index = 0;
    auto visit = [&](const auto& item) {
        using Item = std::remove_cvref_t<decltype(item)>;
        std::size_t width = 0;
        if constexpr (std::is_same_v<Item, BlankRun>) {
            width = static_cast<std::size_t>(item.count);
        } else {
            width = static_cast<std::size_t>(item.width);
        }
        if constexpr (std::is_same_v<Item, RealField>) {
            check.items[item_index] = {static_cast<std::uint16_t>(column),
                                       static_cast<std::uint16_t>(width), item.decimals};
        }
        if constexpr (std::is_same_v<Item, RealField> || std::is_same_v<Item, IntegerField>) {
            constexpr bool integer = std::is_same_v<Item, IntegerField>;
            if (column + width > 64 * plain_words || (integer && width > 9)) {
                masks.checkable = false;
            } else {
                for (std::size_t c = column; c < column + width; ++c) {
                    detail::set_column(masks.numeric, c);
                    masks.require_bytes[c] = require_pair;
                    if (integer) {
                        detail::set_column(masks.integers, c);
                        masks.require_bytes[c] |= require_no_point;
                    }
                    if (c > column) {
                        detail::set_column(masks.same, c);
                        masks.same_bytes[c] = 0xff;
                    }
                }
                if (column / 64 != (column + width - 1) / 64) masks.across_words = true;
                detail::set_column(masks.starts, column);
                detail::set_column(masks.ends, column + width - 1);
                masks.require_bytes[column + width - 1] |= require_end;
                masks.columns = column + width;
            }
        }
        ++item_index;
        column += width;
    };
    std::apply([&](const auto&... items) { (visit(items), ...); }, layout.items);
    masks.words = (masks.columns + 63) / 64;
    return check;
}

}  // namespace kestrel::records
