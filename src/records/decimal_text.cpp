#include "records/decimal_text.h"

#include <charconv>
#include <cstdio>
#include <system_error>

namespace kestrel::records {

std::string fixed(double value, int decimals) {
    // The exact decimal expansion, rounded to `decimals` as "%.*f" rounds
    // it, without the formatted-output machinery; room for the largest
    // double's 309 digits and the decimals a caller may ask for.
    char text[320 + 64];
    if (decimals >= 0 && decimals <= 64) {
        const std::to_chars_result r =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
        if (r.ec == std::errc()) return std::string(text, r.ptr);
    }
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace kestrel::records
