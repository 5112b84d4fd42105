// Which field of a catalogue record breaks the input rules: the one a
// report 64 on a catalogue file comes from.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrel::rules::line_catalogue {

// The item of the record layout (an index of `spans`, `item_names` and
// `item_meanings`) of the first field of the record `text` that does not convert;
// none when every field does.
std::optional<std::size_t> unreadable_item(std::string_view text);

// The text of item `item` in the record `text`: its columns, or less at a short
// record's end.
std::string_view item_text(std::string_view text, std::size_t item);

}  // namespace kestrel::rules::line_catalogue
