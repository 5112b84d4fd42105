#include "catalogue/line_fields.h"

namespace kestrel::catalogue {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Blanks at either end and a carriage return at the end.
std::string_view without_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && (is_blank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

void split_fields(std::string_view text, Separator separator, char quote,
                  std::vector<std::string_view>& fields) {
    fields.clear();
    const std::size_t size = text.size();
    std::size_t at = 0;
    if (separator == Separator::blanks) {
        while (at < size) {
            while (at < size && is_blank(text[at]))
                ++at;
            if (at == size) break;
            std::size_t end = at;
            if (quote != '\0' && text[at] == quote) {
                const std::size_t close = text.find(quote, at + 1);
                end = close == std::string_view::npos ? size : close;
                fields.push_back(text.substr(at + 1, end - at - 1));
                at = end + 1;
                continue;
            }
            while (end < size && !is_blank(text[end]))
                ++end;
            fields.push_back(text.substr(at, end - at));
            at = end;
        }
        return;
    }
    while (at <= size) {
        while (at < size && is_blank(text[at]))
            ++at;
        if (quote != '\0' && at < size && text[at] == quote) {
            const std::size_t close = text.find(quote, at + 1);
            if (close == std::string_view::npos) {
                fields.push_back(text.substr(at + 1));
                return;
            }
            fields.push_back(text.substr(at + 1, close - at - 1));
            at = text.find(',', close);
            if (at == std::string_view::npos) return;
            ++at;
            continue;
        }
        const std::size_t comma = text.find(',', at);
        const std::string_view field =
            without_blanks(text.substr(at, comma == std::string_view::npos ? size : comma - at));
        if (comma == std::string_view::npos) {
            if (!field.empty()) fields.push_back(field);
            return;
        }
        fields.push_back(field);
        at = comma + 1;
    }
}

}  // namespace kestrel::catalogue
