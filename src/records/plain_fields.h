// A quick look at a whole record through its layout: are all its numeric
// fields plain? A plain field is blank, or holds leading blanks, an optional
// sign and digits with at most one decimal point (none in an integer field)
// and at least one digit. A plain field always converts, so a record whose
// numeric fields are all plain can have its fields converted later, only
// when they are needed. A record that is not plain may still be valid: the
// caller then reads it by the full input rules, which give the verdict.
//
// This is the catalogue scan's hot path: it classifies the record's
// characters sixteen at a time and checks each field with a few bit
// operations, without converting anything.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "records/layout.h"

namespace kestrel::records {

// The character classes of the first columns of a record, one bit per
// column: bit c of word c / 64 is column c + 1.
struct ColumnClasses {
    static constexpr std::size_t words = 4;  // 256 columns
    std::array<std::uint64_t, words> blank{};
    std::array<std::uint64_t, words> digit{};
    std::array<std::uint64_t, words> point{};
    std::array<std::uint64_t, words> sign{};
};

// Classifies the first `columns` (at most 256) characters of `record`,
// which must have at least that many.
void classify_columns(std::string_view record, std::size_t columns, ColumnClasses& classes);

// One numeric field as the check sees it.
struct PlainField {
    std::uint16_t start = 0;  // 0-based column
    std::uint8_t width = 0;
    bool real = false;
};

// True when the field's characters have the plain shape.
bool is_plain(const ColumnClasses& classes, PlainField field);

template <std::size_t Count>
class PlainCheck {
public:
    // True when the record reaches every numeric field and each of them is
    // plain; false means the full input rules must decide.
    bool plain(std::string_view record) const {
        if (!checkable_ || record.size() < columns_) return false;
        ColumnClasses classes;
        classify_columns(record, columns_, classes);
        for (const PlainField& field : fields_) {
            if (!is_plain(classes, field)) return false;
        }
        return true;
    }

    std::array<PlainField, Count> fields_{};
    std::size_t columns_ = 0;  // the column after the last numeric field
    bool checkable_ = true;    // every numeric field fits the quick check
};

namespace detail {
template <class... Items>
constexpr std::size_t numeric_count = (std::size_t{std::is_same_v<Items, RealField> ||
                                                   std::is_same_v<Items, IntegerField>} +
                                       ... + 0);
}  // namespace detail

// The check of `layout`'s numeric fields, built when it is compiled. Text
// fields and blank runs are never checked: any character is valid there.
// An integer field of more than 9 digits can overflow, and a field past
// column 256 or wider than 64 columns is out of reach: a layout with one
// of those is never plain.
template <class... Items>
consteval auto plain_check(const Layout<Items...>& layout) {
    static_assert(((std::is_same_v<Items, RealField> || std::is_same_v<Items, IntegerField> ||
                    std::is_same_v<Items, TextField> || std::is_same_v<Items, BlankRun>) &&
                   ...),
                  "a plain check needs fixed-width fields");
    PlainCheck<detail::numeric_count<Items...>> check;
    std::size_t column = 0;
    std::size_t next = 0;
    auto visit = [&](const auto& item) {
        using Item = std::remove_cvref_t<decltype(item)>;
        if constexpr (std::is_same_v<Item, BlankRun>) {
            column += static_cast<std::size_t>(item.count);
        } else {
            const auto width = static_cast<std::size_t>(item.width);
            if constexpr (std::is_same_v<Item, RealField> || std::is_same_v<Item, IntegerField>) {
                constexpr bool real = std::is_same_v<Item, RealField>;
                if (width > 64 || column + width > 64 * ColumnClasses::words ||
                    (!real && width > 9)) {
                    check.checkable_ = false;
                } else {
                    check.fields_[next++] = PlainField{static_cast<std::uint16_t>(column),
                                                       static_cast<std::uint8_t>(width), real};
                }
                check.columns_ = column + width;
            }
            column += width;
        }
    };
    std::apply([&](const auto&... items) { (visit(items), ...); }, layout.items);
    return check;
}

// Converts a field already known to be plain; the same value as read_real.
float plain_real(std::string_view field, int decimals);

}  // namespace kestrel::records
