#include "records/json.h"

#include "records/utf8.h"

namespace kestrel::records {

namespace {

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
        } else if ((used = utf8_sequence_length(text)) != 0) {
            out.append(text.substr(0, used));
        } else {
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
    const auto digit = [&](std::size_t at) {
        return at < text.size() && text[at] >= '0' && text[at] <= '9';
    };
    if (i < text.size() && text[i] == '-') ++i;
    if (!digit(i)) return false;
    if (text[i] == '0') {
        ++i;
    } else {
        while (digit(i))
            ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digit(i)) return false;
        while (digit(i))
            ++i;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digit(i)) return false;
        while (digit(i))
            ++i;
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
