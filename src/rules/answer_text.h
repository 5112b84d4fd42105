// What kestrel reads of a typed answer, and what it ignores: its free-form
// reader takes as many values as the question reads, a comma separates
// values like a blank, and the rest of the line is never seen. A decimal
// comma ("0,62") is read as 0; numbers beyond the values read are dropped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::rules {

// The value kestrel reads from an answer to a question of one real; none
// when the reader refuses it or it gives no value.
std::optional<float> read_value(std::string_view answer);

// Text of an answer that kestrel ignores although it looks meant: the
// digits after a decimal comma, or more numbers than the question reads.
// A remark after the answer ("1   VTUR: yes") is not such text.
struct IgnoredText {
    std::string answer;     // the words of the answer concerned: "0,62"
    std::string read;       // what is read of them: "0"
    std::string ignored;    // what is ignored: ",62"; every number up to a remark
    std::string corrected;  // with a decimal point ("0.62"); empty unless a decimal comma
};

// The ignored text of `answer` to a question that reads `values` values;
// none when everything meant is read.
std::optional<IgnoredText> ignored_text(std::string_view answer, std::size_t values = 1);

// True when `text` has a decimal comma: digits, a comma, digits.
bool has_decimal_comma(std::string_view text);

// `text` with its first comma made a decimal point.
std::string with_decimal_point(std::string_view text);

}  // namespace kestrel::rules
