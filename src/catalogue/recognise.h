// Which format a line list is in, from its first lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/options.h"

namespace kestrel::catalogue {

// The format of a file whose first lines are `lines`; none when they look
// like none of them.
std::optional<Format> recognise(const std::vector<std::string>& lines);

// True when `text` reads as a catalogue record (160 or 166 columns).
bool looks_like_catalogue_record(std::string_view text);

}  // namespace kestrel::catalogue
