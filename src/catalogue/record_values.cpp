#include "catalogue/record_values.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "records/exact_decimal.h"

namespace kestrel::catalogue {

namespace {

// The same by the C library, which rounds the exact binary value.
std::size_t fixed_text_slowly(double value, int decimals, char* out) {
    char text[400];
    const int n = std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::size_t length = n > 0 && n < 41 ? static_cast<std::size_t>(n) : 0;
    if (length == 0) {
        std::memcpy(out, "*", 1);
        return 1;
    }
    std::memcpy(out, text, length);
    // No sign on a zero: "-0.00" is "0.00".
    if (out[0] == '-' && std::strspn(out + 1, "0.") >= length - 1) {
        std::memmove(out, out + 1, length - 1);
        --length;
    }
    return length;
}

}  // namespace

std::size_t fixed_text(double value, int decimals, char* out) {
    if (decimals < 0 || decimals > 9 || !std::isfinite(value)) {
        return fixed_text_slowly(value, decimals, out);
    }
    if (value == 0) {
        // Most fields of most records: "0", "0.000".
        out[0] = '0';
        if (decimals == 0) return 1;
        out[1] = '.';
        std::memset(out + 2, '0', static_cast<std::size_t>(decimals));
        return static_cast<std::size_t>(decimals) + 2;
    }
    const double scaled = value * records::exact_double_powers[decimals];
    if (!(std::fabs(scaled) < 1e15)) return fixed_text_slowly(value, decimals, out);
    const double fraction = std::fabs(scaled - std::trunc(scaled));
    // Near a tie the product's own rounding may decide: the C library then.
    if (std::fabs(fraction - 0.5) < 1e-6) return fixed_text_slowly(value, decimals, out);
    const double rounded = std::nearbyint(scaled);
    auto units = static_cast<std::int64_t>(std::fabs(rounded));
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units > 0 || n <= decimals);
    std::size_t length = 0;
    if (rounded < 0) out[length++] = '-';
    for (int k = n - 1; k >= 0; --k) {
        out[length++] = digits[k];
        if (k == decimals && decimals > 0) out[length++] = '.';
    }
    return length;
}

std::string columns_of(std::size_t item) {
    const auto& span = line_catalogue::spans[item];
    return std::to_string(span.column + 1) + "-" + std::to_string(span.column + span.width);
}

WrittenRecord write_record(const RecordValues& values, std::string& out) {
    using Kind = records::ItemSpan::Kind;
    WrittenRecord result;
    out.assign(line_catalogue::record_width, ' ');
    for (std::size_t at = 0; at < line_catalogue::spans.size(); ++at) {
        const auto& span = line_catalogue::spans[at];
        char text[48];
        std::size_t length = 0;
        switch (span.kind) {
            case Kind::blank: continue;
            case Kind::text: {
                const std::string& t = values.texts[at];
                if (t.size() > span.width) {
                    result.blank_texts |= std::uint64_t{1} << at;
                    continue;
                }
                // Text fields are read whole: written from their first column.
                std::memcpy(out.data() + span.column, t.data(), t.size());
                continue;
            }
            case Kind::integer: length = fixed_text(values.numbers[at], 0, text); break;
            case Kind::real: {
                length = fixed_text(values.numbers[at], span.decimals, text);
                // A leading zero gives way when the columns are short: ".710".
                if (length == span.width + 1 && text[0] == '0' && text[1] == '.') {
                    std::memmove(text, text + 1, --length);
                } else if (length == span.width + 1 && text[0] == '-' && text[1] == '0' &&
                           text[2] == '.') {
                    std::memmove(text + 1, text + 2, --length - 1);
                }
                break;
            }
        }
        if (length > span.width) {
            result.unfit_item = at;
            result.unfit_value.assign(text, length);
            return result;
        }
        std::memcpy(out.data() + span.column + span.width - length, text, length);
    }
    result.written = true;
    return result;
}

}  // namespace kestrel::catalogue

namespace kestrel::catalogue {
std::size_t item_by_name(std::string_view name) {
    for (std::size_t at = 0; at < line_catalogue::item_names.size(); ++at) {
        if (line_catalogue::item_names[at] == name) return at;
    }
    return line_catalogue::item_names.size();
}
}  // namespace kestrel::catalogue
