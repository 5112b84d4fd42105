#include "rules/model_layout.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace kestrel::rules {

namespace {

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r'))
            ++at;
        const std::size_t from = at;
        while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r')
            ++at;
        if (at > from) words.push_back(text.substr(from, at - from));
    }
    return words;
}

std::optional<double> number(std::string_view word) {
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc{} || end != word.data() + word.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ModelLayout model_layout_of(std::string_view first_record) {
    ModelLayout layout;
    const std::vector<std::string_view> words = words_of(first_record);
    if (words.size() < 4 || words[0] != "TEFF" || words[2] != "GRAVITY") return layout;
    const std::optional<double> teff = number(words[1]);
    const std::optional<double> gravity = number(words[3]);
    if (!teff || !gravity || !(*teff > 0)) return layout;
    layout.deck_layout = true;
    layout.teff = teff;
    layout.gravity = gravity;
    return layout;
}

}  // namespace kestrel::rules
