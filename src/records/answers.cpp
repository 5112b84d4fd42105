#include "records/answers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "records/fields.h"
#include "records/reports.h"

namespace kestrel::records {

namespace {

constexpr int end_of_file = static_cast<int>(Report::end_of_file);
constexpr int read_error = static_cast<int>(Report::read_error);
constexpr int syntax_error = static_cast<int>(Report::syntax_error);
constexpr int conversion_error = static_cast<int>(Report::conversion_error);

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
constexpr char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
constexpr bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
constexpr bool ends_value(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '/' || c == ')' || c == '*';
}
constexpr bool is_exponent_letter(char c) {
    const char u = upper(c);
    return u == 'D' || u == 'E' || u == 'Q';
}

// One value found by the scan, before it is converted into its item.
struct Value {
    enum class Kind {
        number,    // text to convert
        null,      // a comma with no value before it, or a null repeat
        constant,  // a quoted, logical or parenthesised constant: never numeric
        slash,     // the answer ends here
    } kind = Kind::number;
    std::string_view text;
    bool integer_like = false;  // neither a decimal point nor an exponent letter
};

// The checks of a numeric value's characters (the I/N words excepted).
bool numeric_syntax_ok(std::string_view text) {
    bool any_digit = false;
    bool point = false;
    bool exponent = false;
    bool sign_pending = false;  // a sign with no digit after it yet
    for (const char c : text) {
        if (is_digit(c)) {
            any_digit = true;
            sign_pending = false;
        } else if (c == '+' || c == '-') {
            if (sign_pending) return false;
            sign_pending = true;
        } else if (c == '.') {
            if (point) return false;
            point = true;
        } else if (is_exponent_letter(c)) {
            if (exponent || !any_digit) return false;
            exponent = true;
        } else {
            return false;
        }
    }
    return any_digit && !sign_pending;
}

bool holds_point_or_exponent(std::string_view text) {
    for (const char c : text) {
        if (c == '.' || is_exponent_letter(c)) return true;
    }
    return false;
}

class FreeFormReader {
public:
    explicit FreeFormReader(LineSource& input) : input_(input) {}

    AnswerOutcome read(std::span<const AnswerItem> items) {
        AnswerOutcome outcome = read_items(items);
        outcome.used = std::min(at_, line_.size());
        return outcome;
    }

private:
    AnswerOutcome read_items(std::span<const AnswerItem> items) {
        if (!next_line()) return failure_;
        for (const AnswerItem& item : items) {
            const std::int32_t slots = item.kind == AnswerItem::Kind::real_list
                                           ? std::max<std::int32_t>(item.count, 0)
                                           : 1;
            for (std::int32_t slot = 0; slot < slots; ++slot) {
                Value value;
                if (!next_value(value)) return failure_;
                if (value.kind == Value::Kind::slash) {
                    ++at_;  // the slash itself is read
                    return {};
                }
                if (value.kind == Value::Kind::null) continue;
                if (!convert(value, item, slot)) return {conversion_error, 0};
            }
        }
        return {};
    }

    bool fail(int report, int os_error = 0) {
        failure_ = {report, os_error};
        return false;
    }

    bool next_line() {
        const LineResult result = input_.next_line(line_);
        if (result.status == LineResult::Status::end_of_file) return fail(end_of_file);
        if (result.status == LineResult::Status::error) return fail(read_error, result.os_error);
        // A carriage return that ends its line is a separator, like a blank.
        if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
        at_ = 0;
        return true;
    }

    bool at_end() const { return at_ >= line_.size(); }

    // Finds the next value, reading further lines as needed.
    bool next_value(Value& value) {
        if (repeat_left_ > 0) {
            --repeat_left_;
            value = repeated_;
            return true;
        }
        for (;;) {
            while (!at_end() && is_space(line_[at_]))
                ++at_;
            if (at_end()) {
                if (!next_line()) return false;
                continue;
            }
            const char c = line_[at_];
            if (c == ',') {
                ++at_;
                if (separated_) {
                    value.kind = Value::Kind::null;
                    return true;
                }
                separated_ = true;
                continue;
            }
            if (c == '/') {
                value.kind = Value::Kind::slash;
                return true;
            }
            separated_ = false;
            return scan_value(value);
        }
    }

    // Scans a value starting at the current position; handles r*c and r*.
    bool scan_value(Value& value) {
        if (!scan_constant(value)) return false;
        if (at_end() || line_[at_] != '*') return true;
        // The text before the asterisk is a repeat count.
        if (value.kind != Value::Kind::number || !value.integer_like || value.text.empty()) {
            return fail(syntax_error);
        }
        std::int64_t count = 0;
        for (const char c : value.text) {
            if (!is_digit(c)) return fail(syntax_error);  // a signed count
            if (count < 1'000'000'000) count = count * 10 + (c - '0');
        }
        if (count == 0) return fail(syntax_error);
        ++at_;  // past the asterisk
        if (at_end() || ends_value(line_[at_])) {
            if (!at_end() && line_[at_] == '*') return fail(syntax_error);
            repeated_ = Value{Value::Kind::null, {}, false};
        } else {
            if (!scan_constant(repeated_)) return false;
            if (!at_end() && line_[at_] == '*') return fail(syntax_error);
        }
        repeat_left_ = count - 1;
        value = repeated_;
        return true;
    }

    // Scans one constant (no repeat count) at the current position.
    bool scan_constant(Value& value) {
        const char c = line_[at_];
        if (c == '\'' || c == '"') return scan_quoted(value, c);
        const char next = at_ + 1 < line_.size() ? line_[at_ + 1] : '\0';
        if (upper(c) == 'T' || upper(c) == 'F' || c == '(' ||
            (c == '.' && (upper(next) == 'T' || upper(next) == 'F'))) {
            value.kind = Value::Kind::constant;  // never read as a number
            return true;
        }
        const std::size_t start = at_;
        std::size_t word = start;
        if (line_[word] == '+' || line_[word] == '-') ++word;
        if (word < line_.size() && (upper(line_[word]) == 'I' || upper(line_[word]) == 'N')) {
            // A word such as INF, NaN or no: taken whole, left to conversion.
            const bool nan_like = upper(line_[word]) == 'N';
            while (!at_end()) {
                const char d = line_[at_];
                if (d == ' ' || d == '\t' || d == ',' || d == '/' || d == ')') break;
                if (d == '(' && nan_like) {
                    const std::size_t close = line_.find(')', at_);
                    at_ = close == std::string_view::npos ? line_.size() : close + 1;
                    continue;
                }
                ++at_;
            }
            value.kind = Value::Kind::number;
            value.text = line_.substr(start, at_ - start);
            value.integer_like = !holds_point_or_exponent(value.text);
            return true;
        }
        while (!at_end() && !ends_value(line_[at_]))
            ++at_;
        value.kind = Value::Kind::number;
        value.text = line_.substr(start, at_ - start);
        value.integer_like = !holds_point_or_exponent(value.text);
        // A count before an asterisk is checked by the caller.
        if (!at_end() && line_[at_] == '*') return true;
        if (!numeric_syntax_ok(value.text)) return fail(syntax_error);
        return true;
    }

    // A quoted character constant, which may run over line ends; a doubled
    // quote inside stands for one quote.
    bool scan_quoted(Value& value, char quote) {
        ++at_;
        for (;;) {
            if (at_end()) {
                if (!next_line()) return false;
                continue;
            }
            if (line_[at_++] != quote) continue;
            if (!at_end() && line_[at_] == quote) {
                ++at_;
                continue;
            }
            value.kind = Value::Kind::constant;
            return true;
        }
    }

    static bool convert(const Value& value, const AnswerItem& item, std::int32_t slot) {
        if (value.kind == Value::Kind::constant) return false;
        if (item.kind == AnswerItem::Kind::integer) {
            if (value.integer_like) return read_integer(value.text, *item.integer);
            double real = 0;
            if (!read_double(value.text, 0, real)) return false;
            // Truncated toward zero; outside the 32-bit range the result is
            // the most negative integer, as the machine's conversion gives.
            constexpr double low = -2147483649.0;
            constexpr double high = 2147483648.0;
            *item.integer = (real > low && real < high) ? static_cast<std::int32_t>(real)
                                                        : std::numeric_limits<std::int32_t>::min();
            return true;
        }
        return read_real(value.text, 0, item.real[slot]);
    }

    LineSource& input_;
    std::string_view line_;
    std::size_t at_ = 0;
    bool separated_ = true;  // a comma now would be a null value
    std::int64_t repeat_left_ = 0;
    Value repeated_;
    AnswerOutcome failure_;
};

}  // namespace

AnswerOutcome parse_free_form(LineSource& input, std::span<const AnswerItem> items) {
    return FreeFormReader(input).read(items);
}

AnswerOutcome parse_whole_line(LineSource& input, char* variable, std::size_t length) {
    std::string_view line;
    const LineResult result = input.next_line(line);
    if (result.status == LineResult::Status::end_of_file) return {end_of_file, 0};
    if (result.status == LineResult::Status::error) return {read_error, result.os_error};
    read_text(line.substr(0, length), length, variable, length);
    return {0, 0, std::min(line.size(), length)};
}

}  // namespace kestrel::records
