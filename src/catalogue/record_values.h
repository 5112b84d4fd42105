// The values of one catalogue record before it is written: a number or a
// text for each field of the record's layout (rules/catalogue.h), in its
// items' order, kept exact (in double precision) until the record's text is
// made from the layout's own columns.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "rules/catalogue.h"

namespace kestrel::catalogue {

namespace line_catalogue = rules::line_catalogue;

// The item of a field of the catalogue record, by its name.
consteval std::size_t item(std::string_view name) {
    const std::size_t at = records::index_of(line_catalogue::record_fields, name);
    if (at == line_catalogue::spans.size()) throw "no such field of the catalogue record";
    return at;
}

struct RecordValues {
    static constexpr std::size_t count = line_catalogue::spans.size();
    std::array<double, count> numbers{};   // of real and integer fields
    std::array<std::string, count> texts;  // of text fields

    double& operator[](std::size_t at) { return numbers[at]; }
    double operator[](std::size_t at) const { return numbers[at]; }
};

// A record's text written from its values, or why it cannot be.
struct WrittenRecord {
    bool written = false;
    // A numeric field whose value does not fit its columns: its item and
    // the value as it would be written.
    std::size_t unfit_item = 0;
    std::string unfit_value;
    // Text fields too long for their columns, left blank (one bit an item).
    std::uint64_t blank_texts = 0;
};

// Writes the record of `values` into `out` (the record's whole width, no
// line end): each real rounded to its field's decimals (half to even), each
// integer and text as it stands, right-justified. A numeric value too wide
// for its columns is never cut: the record is not written. A text too long
// is left blank and said in blank_texts.
WrittenRecord write_record(const RecordValues& values, std::string& out);

// `value` rounded to `decimals` (half to even, on its exact binary value)
// into `out`: "-2.642", "0.710"; the count of characters. A value that
// rounds to zero has no sign. At most 40 characters.
std::size_t fixed_text(double value, int decimals, char* out);

// The columns of an item, "1-11", for reports.
std::string columns_of(std::size_t item);

}  // namespace kestrel::catalogue

namespace kestrel::catalogue {
// The item of a field named at run time; the count of items for none.
std::size_t item_by_name(std::string_view name);
}  // namespace kestrel::catalogue
