// JSON text for machine-readable reports: one object a line (JSON Lines).
// Every string is escaped the one way: the quote, the backslash and the
// control characters as JSON escapes, valid UTF-8 as it stands, and each
// byte that is not part of valid UTF-8 as the six characters \\xNN (a
// backslash escape, then x and the byte in two upper-case hexadecimal
// digits), so that every line is valid JSON whatever bytes a file name or a
// typed answer holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel::records {

// Appends `text` to `out` as a quoted JSON string.
void append_json_string(std::string& out, std::string_view text);

// True when `text` is a JSON number as it stands ("-1.5e3"; not "nan", "+1"
// or ".5").
bool is_json_number(std::string_view text);

// One JSON object, member by member, in the order they are added.
class JsonObject {
public:
    JsonObject& text(std::string_view name, std::string_view value);
    // A number as written; written as a string when it is no JSON number.
    JsonObject& number(std::string_view name, std::string_view written);
    JsonObject& integer(std::string_view name, std::int64_t value);
    JsonObject& boolean(std::string_view name, bool value);
    JsonObject& null(std::string_view name);
    // A value that is JSON text already: an object, an array.
    JsonObject& json(std::string_view name, std::string_view value);

    // The object's text, without a line end.
    std::string done() const { return body_ + "}"; }

private:
    void start(std::string_view name);
    std::string body_ = "{";
};

}  // namespace kestrel::records
