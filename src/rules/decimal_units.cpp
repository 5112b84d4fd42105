#include "rules/decimal_units.h"

namespace kestrel::rules {

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

bool exponent_letter(char c) {
    return c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q';
}

bool infinity_or_nan(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    std::string lower;
    for (const char c : text)
        lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    return lower == "inf" || lower == "infinity" || lower == "nan";
}

// The exponent's digits less one, as text ("3" to "2", "0" to "-1",
// "-4" to "-5").
std::string exponent_less_one(std::string_view exponent) {
    bool negative = false;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        negative = exponent[0] == '-';
        exponent.remove_prefix(1);
    }
    std::string digits(exponent);
    while (digits.size() > 1 && digits.front() == '0')
        digits.erase(digits.begin());
    // |e| + 1 for a negative exponent, |e| - 1 for a positive one.
    const auto add_one = [](std::string d) {
        std::size_t i = d.size();
        while (i > 0 && d[i - 1] == '9')
            d[--i] = '0';
        if (i == 0) return "1" + d;
        ++d[i - 1];
        return d;
    };
    if (negative) return "-" + add_one(digits);
    if (digits == "0") return "-1";
    std::size_t i = digits.size();
    while (digits[i - 1] == '0')
        digits[--i] = '9';
    --digits[i - 1];
    while (digits.size() > 1 && digits.front() == '0')
        digits.erase(digits.begin());
    return digits;
}

}  // namespace

std::optional<std::string> tenth_of(std::string_view text) {
    if (infinity_or_nan(text)) return std::string(text);
    std::string sign;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        sign = text[0] == '-' ? "-" : "";
        text.remove_prefix(1);
    }
    std::size_t at = 0;
    while (at < text.size() && digit(text[at]))
        ++at;
    const std::string_view whole = text.substr(0, at);
    std::string_view fraction;
    bool point = false;
    if (at < text.size() && text[at] == '.') {
        point = true;
        const std::size_t from = ++at;
        while (at < text.size() && digit(text[at]))
            ++at;
        fraction = text.substr(from, at - from);
    }
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (at < text.size()) {
        // An exponent: the mantissa stays, the exponent is one less.
        if (!exponent_letter(text[at])) return std::nullopt;
        std::string_view exponent = text.substr(at + 1);
        std::size_t e = 0;
        if (e < exponent.size() && (exponent[e] == '+' || exponent[e] == '-')) ++e;
        if (e == exponent.size()) return std::nullopt;
        for (std::size_t k = e; k < exponent.size(); ++k) {
            if (!digit(exponent[k])) return std::nullopt;
        }
        return sign + std::string(text.substr(0, at + 1)) + exponent_less_one(exponent);
    }
    // The point moves one digit to the left; an integer keeps no zeros of
    // its own after the point ("50" is "5", "5" is "0.5").
    std::string digits = std::string(whole) + std::string(fraction);
    std::ptrdiff_t before = static_cast<std::ptrdiff_t>(whole.size()) - 1;
    if (before < 0) {
        digits.insert(0, static_cast<std::size_t>(-before), '0');
        before = 0;
    }
    std::string integer = digits.substr(0, static_cast<std::size_t>(before));
    std::string decimals = digits.substr(static_cast<std::size_t>(before));
    if (!point) {
        while (!decimals.empty() && decimals.back() == '0')
            decimals.pop_back();
    }
    while (integer.size() > 1 && integer.front() == '0')
        integer.erase(integer.begin());
    if (integer.empty()) integer = "0";
    return sign + integer + (decimals.empty() ? "" : "." + decimals);
}

}  // namespace kestrel::rules
