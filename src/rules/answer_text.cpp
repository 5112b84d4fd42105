#include "rules/answer_text.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>

#include "records/answers.h"
#include "records/console_input.h"

namespace kestrel::rules {

namespace {

bool separator(char c) {
    return c == ' ' || c == '\t' || c == ',';
}

// The cast keeps a negative char out of std::isdigit, where it would be undefined behaviour.
bool digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// A number as people write one: a sign, digits, a point, an exponent.
bool looks_numeric(std::string_view word) {
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) word.remove_prefix(1);
    bool any_digit = false;
    bool point = false;
    for (std::size_t at = 0; at < word.size(); ++at) {
        const char c = word[at];
        if (digit(c)) {
            any_digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && any_digit &&
                   at + 1 < word.size()) {
            std::string_view exponent = word.substr(at + 1);
            if (exponent.front() == '+' || exponent.front() == '-') exponent.remove_prefix(1);
            return !exponent.empty() &&
                   exponent.find_first_not_of("0123456789") == std::string_view::npos;
        } else {
            return false;
        }
    }
    return any_digit;
}

// A word of an answer line: [start, end), and where the one comma before
// it stands (npos when none).
struct Word {
    std::size_t start;
    std::size_t end;
    std::size_t comma;
};

// The word from `from` on, as the free-form reader finds it: blanks, one
// comma where `comma_allowed`, blanks, then every character up to a
// separator or a slash (none at all at a slash or the line's end).
Word word_after(std::string_view line, std::size_t from, bool comma_allowed) {
    const auto past_blanks = [&line](std::size_t at) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        return at;
    };
    Word word{past_blanks(from), 0, std::string_view::npos};
    if (comma_allowed && word.start < line.size() && line[word.start] == ',') {
        word.comma = word.start;
        word.start = past_blanks(word.start + 1);
    }
    word.end = word.start;
    while (word.end < line.size() && !separator(line[word.end]) && line[word.end] != '/')
        ++word.end;
    return word;
}

}  // namespace

std::optional<float> read_value(std::string_view answer) {
    records::TextLines input(answer);
    // A NaN of its own marks "no value given".
    const std::uint32_t unset = 0x7fc0dead;
    float value = 0;
    std::memcpy(&value, &unset, sizeof value);
    const records::AnswerItem items[] = {records::AnswerItem(value)};
    if (records::parse_free_form(input, items).report != 0) return std::nullopt;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // The bits are compared because a NaN is unequal even to itself; an unchanged pattern means
    // the parser stored nothing.
    if (bits == unset) return std::nullopt;
    return value;
}

bool has_decimal_comma(std::string_view text) {
    const std::size_t comma = text.find(',');
    // Only the first comma is examined, so "1, 0,62" gives false.
    return comma != std::string_view::npos && comma > 0 && comma + 1 < text.size() &&
           digit(text[comma - 1]) && digit(text[comma + 1]);
}

std::string with_decimal_point(std::string_view text) {
    std::string corrected(text);
    const std::size_t comma = corrected.find(',');
    if (comma != std::string::npos) corrected[comma] = '.';
    return corrected;
}

std::optional<IgnoredText> ignored_text(std::string_view answer, std::size_t values) {
    const std::string_view line = answer.substr(0, answer.find('\n'));
    // The values read: words between separators, up to a slash.
    std::size_t at = 0;
    std::size_t read_from = std::string_view::npos;
    std::size_t read_to = 0;
    for (std::size_t value = 0; value < values; ++value) {
        const Word word = word_after(line, at, value > 0);
        if (word.start >= line.size() || line[word.start] == '/') return std::nullopt;
        if (read_from == std::string_view::npos) read_from = word.start;
        at = read_to = word.end;
    }
    if (read_from == std::string_view::npos) return std::nullopt;
    // The next word, after one separator.
    const Word next_one = word_after(line, at, true);
    const std::size_t next = next_one.start;
    const bool comma_right_after =
        next_one.comma == at && next_one.comma + 1 < line.size() && digit(line[next_one.comma + 1]);
    std::size_t next_end = next_one.end;
    const std::string_view next_word = line.substr(next, next_end - next);
    if (!looks_numeric(next_word)) return std::nullopt;
    // The numbers after it are ignored too, up to a remark or a slash.
    for (Word word = word_after(line, next_end, true);
         word.end > word.start && looks_numeric(line.substr(word.start, word.end - word.start));
         word = word_after(line, word.end, true)) {
        next_end = word.end;
    }

    IgnoredText text;
    text.read = std::string(line.substr(read_from, read_to - read_from));
    const std::string_view last_read = line.substr(0, read_to);
    const std::size_t last_start = last_read.find_last_of(" \t,") == std::string_view::npos
                                       ? read_from
                                       : std::max(read_from, last_read.find_last_of(" \t,") + 1);
    const std::string_view last_word = line.substr(last_start, read_to - last_start);
    // A decimal comma: the comma right after an integer, digits right after it.
    if (comma_right_after && !last_word.empty() &&
        last_word.find_first_not_of("+-0123456789") == std::string_view::npos &&
        digit(line[next]) && next_word.find_first_not_of("0123456789") == std::string_view::npos) {
        text.answer = std::string(line.substr(read_from, next_end - read_from));
        text.ignored = std::string(line.substr(at, next_end - at));
        text.corrected = text.read.substr(0, text.read.size() - last_word.size()) +
                         std::string(last_word) + "." + std::string(next_word);
        return text;
    }
    text.answer = std::string(line.substr(read_from, next_end - read_from));
    const std::string_view ignored = line.substr(read_to, next_end - read_to);
    text.ignored = std::string(ignored.substr(ignored.find_first_not_of(" \t")));
    return text;
}

}  // namespace kestrel::rules
