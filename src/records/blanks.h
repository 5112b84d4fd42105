// What a blank is at the ends of a field, a cell or a line, and the text
// without them: every reader of typed text trims by this one function.
#pragma once

#include <string_view>

namespace kestrel::records {

// A blank: a space, a tab, or the carriage return that a line written with
// line ends of two characters leaves.
constexpr bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// `text` without the characters at either end that `blank` calls blanks
// (by default the blanks above).
constexpr std::string_view trimmed(std::string_view text, bool (*blank)(char) = is_blank) {
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace kestrel::records
