#include "rules/unreadable_field.h"

#include <cstdint>

#include "rules/catalogue.h"

namespace kestrel::rules::line_catalogue {

std::string_view item_text(std::string_view text, std::size_t item) {
    const records::ItemSpan& span = spans[item];
    // substr throws when it starts past the end, hence the test; it shortens the width itself.
    return span.column >= text.size() ? std::string_view{} : text.substr(span.column, span.width);
}

std::optional<std::size_t> unreadable_item(std::string_view text) {
    for (std::size_t item = 0; item < spans.size(); ++item) {
        const std::string_view field = item_text(text, item);
        if (spans[item].kind == records::ItemSpan::Kind::real) {
            // Only success matters; the value is dropped.
            float value = 0;
            if (!records::read_real(field, spans[item].decimals, value)) return item;
        } else if (spans[item].kind == records::ItemSpan::Kind::integer) {
            std::int32_t value = 0;
            if (!records::read_integer(field, value)) return item;
        }
    }
    return std::nullopt;
}

}  // namespace kestrel::rules::line_catalogue
