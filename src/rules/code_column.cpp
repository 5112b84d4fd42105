#include "rules/code_column.h"

#include <array>

#include "records/decimal_text.h"
#include "rules/chemical_names.h"

namespace kestrel::rules {

namespace {

bool digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

CodeDecimals code_decimals(std::string_view text) {
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos)
        return digits(text) ? CodeDecimals::integer : CodeDecimals::other;
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals = text.substr(point + 1);
    if (!digits(whole) || !digits(decimals)) return CodeDecimals::other;
    return decimals.size() == 1 ? CodeDecimals::one : CodeDecimals::more;
}

std::string code_of_stage(std::string_view text) {
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    while (whole.size() > 1 && whole.front() == '0')
        whole.remove_prefix(1);
    const char stage = point == std::string_view::npos ? '0' : text[point + 1];
    return std::string(whole) + ".0" + stage;
}

std::optional<std::string> code_of_species_name(std::string_view text) {
    // A name holds a capital letter; NaN and Inf are numbers, never names
    // (NaN would be a molecule of sodium and nitrogen).
    if (text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos) {
        return std::nullopt;
    }
    std::string lower;
    for (const char c : text.substr(text[0] == '+' || text[0] == '-' ? 1 : 0))
        lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    if (lower == "nan" || lower == "inf" || lower == "infinity") return std::nullopt;
    const std::optional<float> code = species_code_of_name(text);
    if (!code) return std::nullopt;
    return records::fixed(*code, 2);
}

bool stage_word(std::string_view word) {
    constexpr std::array<std::string_view, 13> stages = {
        "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "1", "2", "3"};
    for (const std::string_view s : stages) {
        if (s == word) return true;
    }
    return false;
}

}  // namespace kestrel::rules
