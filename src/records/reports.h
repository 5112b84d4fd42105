// Numbered reports: the texts a run ends with. A failure of the record
// layer is a severe report; a signal that ends the run is an error report.
// How a report ends the run is told in run_end.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel::records {

enum class Report : int {
    permission_denied = 9,
    cannot_overwrite = 10,
    rewind_error = 20,
    end_of_file = 24,
    close_error = 28,
    file_not_found = 29,
    open_failure = 30,
    write_error = 38,
    read_error = 39,
    no_such_device = 42,
    file_name_error = 43,
    syntax_error = 59,
    conversion_error = 64,
    out_of_memory = 98,
    working_directory = 121,
    locked = 269,
    // The signal reports.
    interrupted = 69,
    killed = 78,
    quit = 79,
};

// "severe" for a failure, "error" for a signal.
std::string_view report_severity(Report report);

// The unit numbers that reports give the console.
inline constexpr int console_input_unit = -3;
inline constexpr int console_output_unit = -2;

// The message text of a report, with "%d" for the unit number and "%s" for
// the file name.
std::string_view report_text(Report report);

// The length of the UTF-8 sequence at the start of `text` when it is a
// whole, valid one for a character that may be shown (not a C1 control
// character, U+0080 to U+009F); 0 when its first byte must be escaped.
// `text` starts with a byte of 0x80 or more.
inline std::size_t printable_sequence(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the bounds of the second byte
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        if (lead == 0xc2) low = 0xa0;  // U+0080 to U+009F are the C1 controls
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // no overlong form
        if (lead == 0xed) high = 0x9f;  // no surrogate
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;   // no overlong form
        if (lead == 0xf4) high = 0x8f;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    }
    return length;
}

// Text as kestrel and kestrel-check print it, handed to `put(piece)` piece
// by piece: the bytes are read as UTF-8, and every control character (C0,
// DEL, and C1 however it is written) and every byte that is no part of a
// valid character is escaped (\n and \t, \ooo in octal for the others,
// each byte of an escaped character on its own), so that the text can
// neither end its line nor move or command the terminal; every other
// character is shown as it is. A backslash stays a backslash: text without
// a control character, which is all that a user types, reads exactly as it
// is and can be copied from a report into a command. Allocates nothing.
template <class Put>
void escape_name(std::string_view name, Put&& put) {
    std::size_t plain = 0;  // the start of the run of characters shown as they are
    std::size_t i = 0;
    while (i < name.size()) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c < 0x7f) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const std::size_t length = printable_sequence(name.substr(i))) {
                i += length;
                continue;
            }
        }
        put(name.substr(plain, i - plain));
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
    put(name.substr(plain));
}

// The same, into a string.
inline std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    escape_name(text, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

// Formats the report line, "forrtl: severe (n): text\n" (or "error"), with the unit
// number and the path (escaped, or "Unknown" in double quotes when there is
// none) in place of the placeholders. Writes at most `capacity` characters
// and returns how many it wrote; whatever is cut to fit, the line still ends
// with its line feed. Allocates nothing.
std::size_t format_report_line(char* out, std::size_t capacity, Report report, int unit,
                               std::string_view path);

}  // namespace kestrel::records
