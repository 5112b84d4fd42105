// Text from outside (file names, answers, records, table words) as
// kestrel and kestrel-check print it on a terminal or in a report line:
// the one escaping for every human-readable message. JSON output has its
// own (records/json.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "records/utf8.h"

namespace kestrel::records {

// The length of the UTF-8 sequence at the start of `text` when it is a
// whole, valid one for a character that may be shown (not a C1 control
// character, U+0080 to U+009F); 0 when its first byte must be escaped.
// `text` starts with a byte of 0x80 or more.
inline std::size_t printable_sequence(std::string_view text) {
    const std::size_t length = utf8_sequence_length(text);
    if (length == 0 || is_c1_control(text.substr(0, length))) return 0;
    return length;
}

// `text` made safe for a terminal, handed to `put(piece)` piece by piece:
// the bytes are read as UTF-8, and every control character (C0, DEL, and
// C1 however it is written) and every byte that is no part of a valid
// character is escaped (\n and \t, \ooo in octal for the others, each byte
// of an escaped character on its own), so that the text can neither end
// its line nor move or command the terminal; every other character is
// shown as it is. A backslash stays a backslash: text without a control
// character, which is all that a user types, reads exactly as it is and
// can be copied from a message into a command. Escaping escaped text again
// changes nothing. Allocates nothing.
template <class Put>
void escape_for_terminal(std::string_view text, Put&& put) {
    std::size_t plain = 0;  // the start of the run of characters shown as they are
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const std::size_t length = printable_sequence(text.substr(i))) {
                i += length;
                continue;
            }
        }
        put(text.substr(plain, i - plain));
        if (c == '\n') {
            put(std::string_view("\\n"));
        } else if (c == '\t') {
            put(std::string_view("\\t"));
        } else {
            const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)),
                                  static_cast<char>('0' + ((c >> 3) & 7)),
                                  static_cast<char>('0' + (c & 7))};
            put(std::string_view(octal, sizeof octal));
        }
        plain = ++i;
    }
    put(text.substr(plain));
}

// The same, as a string.
inline std::string terminal_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    escape_for_terminal(text, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

}  // namespace kestrel::records
