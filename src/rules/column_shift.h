// A record that reads cleanly once one column is put back or taken out:
// the sign of a list written with a column missing or one too many, every
// field after it shifted by one.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrel::rules {

struct ColumnShift {
    bool missing = false;  // a blank put in makes it read; else one taken out
    std::size_t from = 0;  // the columns (from 1) where the change makes it read
    std::size_t to = 0;
};

// The shift that makes a catalogue record that does not convert read
// cleanly; none when no one-column change does. Of the columns where a
// change makes it read, those where it then has its blanks where
// `reference` (a clean record of the same file) has them are given.
std::optional<ColumnShift> column_shift(std::string_view record, std::string_view reference);

}  // namespace kestrel::rules
