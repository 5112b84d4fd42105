/*
 * Builds JSON text by appending to a string, never holding a tree of values. Member names and
 * string values go through one escaper, which takes the input a UTF-8 sequence at a time and falls
 * back to single bytes where the input is not valid. The object methods each append a comma if
 * needed, the name and a colon, then the value, and return the object so that calls can be
 * chained. Duplicate names are not detected.
 */
#include "records/json.h"

namespace kestrel::records {

namespace {

// The length of the valid UTF-8 sequence at the start of `text`; 0 when it
// does not start with one (overlong forms, surrogates and code points past
// U+10FFFF are not valid).
std::size_t utf8_length(std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 up would compare as negative. `text`
    // must not be empty, since byte 0 is read unchecked.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (first < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        // Only the second byte's range depends on the first: E0 80 80 would be overlong, and ED A0
        // 80 would be the surrogate U+D800.
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below, which are not bounds-checked. A cut-off E2 82 gives 0, so
    // the caller writes each byte as its own escape.
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

constexpr char hex_digits[] = "0123456789ABCDEF";

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.front());
        std::size_t used = 1;
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            out.append("\\n");
        } else if (c == '\t') {
            out.append("\\t");
        } else if (c < 0x20 || c == 0x7F) {
            out.append("\\u00");
            out.push_back(hex_digits[c >> 4]);
            out.push_back(hex_digits[c & 0xF]);
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((used = utf8_length(text)) != 0) {
            out.append(text.substr(0, used));
        } else {
            // The failed test above left `used` at 0; without this reset the loop would never
            // advance.
            used = 1;
            out.append("\\\\x");
            out.push_back(hex_digits[c >> 4]);
            out.push_back(hex_digits[c & 0xF]);
        }
        text.remove_prefix(used);
    }
    out.push_back('"');
}

bool is_json_number(std::string_view text) {
    std::size_t i = 0;
    const auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    if (i < text.size() && text[i] == '-') ++i;
    if (!digit(i)) return false;
    // A leading zero stands alone: "012" stops at the 1 and fails the final length test.
    if (text[i] == '0') {
        ++i;
    } else {
        while (digit(i)) ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    return i == text.size();
}

void JsonObject::start(std::string_view name) {
    // A size of 1 means only the opening brace is there, so the first member gets no comma.
    if (body_.size() > 1) body_.push_back(',');
    append_json_string(body_, name);
    body_.push_back(':');
}

JsonObject& JsonObject::text(std::string_view name, std::string_view value) {
    start(name);
    append_json_string(body_, value);
    return *this;
}

JsonObject& JsonObject::number(std::string_view name, std::string_view written) {
    // Decided before start(), because text() writes the name itself.
    if (!is_json_number(written)) return text(name, written);
    start(name);
    body_.append(written);
    return *this;
}

JsonObject& JsonObject::integer(std::string_view name, std::int64_t value) {
    start(name);
    body_.append(std::to_string(value));
    return *this;
}

JsonObject& JsonObject::boolean(std::string_view name, bool value) {
    start(name);
    body_.append(value ? "true" : "false");
    return *this;
}

JsonObject& JsonObject::null(std::string_view name) {
    start(name);
    body_.append("null");
    return *this;
}

JsonObject& JsonObject::json(std::string_view name, std::string_view value) {
    start(name);
    // Appended unchecked and unescaped, so the caller must pass one complete JSON value.
    body_.append(value);
    return *this;
}

}  // namespace kestrel::records
