// The console answer readers over in-memory lines: which typed text fills
// which variable, what stays unchanged, and which text ends the run.
#include "records/answers.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::records {
namespace {

// Start values of the receiving variables, distinctive so that a variable
// left unchanged shows as such.
constexpr std::int32_t I0 = 77;
// Both reals, and the five below, are exact binary fractions. A start value therefore comes
// through the trip from float to double and back in expected_values unchanged, and its text
// matches that of the untouched variable.
constexpr float R0 = -7.25f;
constexpr float R1 = -8.5f;
// The five differ from one another, so a value put into the wrong element, or one element copied
// over another, shows in the comparison.
constexpr std::array<float, 5> L0 = {-1.25f, -2.25f, -3.25f, -4.25f, -5.25f};
// Held as a double because expected values are doubles, which represent each 32-bit integer
// exactly. It is also the result expected for a real too large for an integer: 3e10 reads as
// int_min with report 0.
constexpr double int_min = std::numeric_limits<std::int32_t>::min();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The item lists kestrel asks for.
struct Request {
    enum Kind { integer, real, list, curv } kind;
    // May be zero or negative: such a list has no elements to fill but still takes a line of
    // input.
    std::int32_t count = 0;  // for a list
};
constexpr Request one_integer{Request::integer};
constexpr Request one_real{Request::real};
constexpr Request list(std::int32_t n) {
    return {Request::list, n};
}
constexpr Request curv{Request::curv};  // integer, real, real

std::string shown(std::int32_t value) {
    return std::to_string(value);
}
std::string shown(float value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return {text, end};
}

// The receiving variables of one request.
struct Variables {
    // The items made from this object fill its members, so it has to outlive them, and values()
    // must be called on the same object after the answer.
    std::int32_t i = I0;
    float r = R0;
    float r2 = R1;
    std::array<float, 5> list = L0;  // one more than any list asks for

    // One item for each variable, in the order the answer fills them. A list is a single item that
    // stands for count reals.
    std::vector<AnswerItem> items(Request request) {
        switch (request.kind) {
            case Request::integer: return {AnswerItem(i)};
            case Request::real: return {AnswerItem(r)};
            // The count goes in as it was asked for, even zero or negative, so that the reader
            // itself has to deal with it.
            case Request::list: return {AnswerItem(RealList{list.data(), request.count})};
            case Request::curv: return {AnswerItem(i), AnswerItem(r), AnswerItem(r2)};
        }
        // Each kind returns above; this gives the function a value on the remaining path.
        return {};
    }

    // The values of the request's variables, as exact text.
    std::vector<std::string> values(Request request) const {
        switch (request.kind) {
            case Request::integer: return {shown(i)};
            case Request::real: return {shown(r)};
            case Request::list: {
                std::vector<std::string> out;
                // The signed index keeps a negative count harmless: the loop does not run and the
                // result is empty.
                for (std::int32_t k = 0; k < request.count; ++k) {
                    out.push_back(shown(list[static_cast<std::size_t>(k)]));
                }
                return out;
            }
            case Request::curv: return {shown(i), shown(r), shown(r2)};
        }
        return {};
    }
};

// The expected values in the same text: integers for the integer items,
// singles for the real ones.
std::vector<std::string> expected_values(Request request, const std::vector<double>& expected) {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const bool integer_item =
            request.kind == Request::integer || (request.kind == Request::curv && k == 0);
        out.push_back(integer_item ? shown(static_cast<std::int32_t>(expected[k]))
                                   : shown(static_cast<float>(expected[k])));
    }
    return out;
}

// One answer on its own. The expected list names each variable of the request, those left
// unchanged included, so a case also proves what was not touched.
struct Case {
    std::string_view input;
    Request request;
    std::vector<double> expected;  // the variables after the answer
    int report = 0;
};

// Each case gets new variables and a new input, so nothing filled or left over by one case can
// reach the next.
void check(const Case& c) {
    SCOPED_TRACE("input [" + std::string(c.input) + "]");
    Variables v;
    TextLines input(c.input);
    const std::vector<AnswerItem> items = v.items(c.request);
    const AnswerOutcome outcome = parse_free_form(input, items);
    EXPECT_EQ(outcome.report, c.report);
    EXPECT_EQ(v.values(c.request), expected_values(c.request, c.expected));
    // A list never reaches past its count.
    if (c.request.kind == Request::list) {
        // For a list of 2 this looks at elements 2, 3 and 4. A negative count would become a huge
        // index here and check nothing, so the negative list is tested separately, against the
        // whole array.
        for (auto k = static_cast<std::size_t>(c.request.count); k < v.list.size(); ++k) {
            EXPECT_EQ(shown(v.list[k]), shown(L0[k])) << "element " << k << " past the list";
        }
    }
}

void check_all(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        check(c);
}

TEST(FreeFormAnswer, BlanksTabsLineEndsAndOneCommaSeparateValues) {
    // A line end counts like a blank, so it may stand on either side of the one comma between two
    // values: in "10,\n-2.5\n,0.1" the comma that opens the third line belongs to -2.5 and leaves
    // no null.
    check_all({
        {"10 -2.5 0.1\n", curv, {10, -2.5, 0.1f}},
        {"10\n-2.5,0.1\n", curv, {10, -2.5, 0.1f}},
        {"\t10\t-2.5\t\t0.1\t\n", curv, {10, -2.5, 0.1f}},
        {"  10 ,  -2.5 ,0.1\n", curv, {10, -2.5, 0.1f}},
        {"10,\n-2.5\n,0.1\n", curv, {10, -2.5, 0.1f}},
        {"10\r\n-2.5\r\n0.1\r\n", curv, {10, -2.5, 0.1f}},
        {"10 -2.5 0.1", curv, {10, -2.5, 0.1f}},  // no line feed at the end
        // Values beyond the last item are never looked at.
        {"10 -2.5 0.1 99 abc 'x\n", curv, {10, -2.5, 0.1f}},
        {"1.5 2.5\n3.5\n", list(3), {1.5, 2.5, 3.5}},
        // Empty and blank lines do not answer: the reader goes on waiting.
        {"\n\n1\n", one_integer, {1}},
        {"\n   \n\t\n\r\n10\n\n-2.5\n \n0.1\n", curv, {10, -2.5, 0.1f}},
    });
}

TEST(FreeFormAnswer, CommasWithoutValueGiveNulls) {
    // The same texts run against one item of three elements and against three separate items,
    // since nulls have to count the same way in both.
    for (const Request three : {list(3), curv}) {
        const double first = three.kind == Request::curv ? I0 : L0[0];
        const double second = three.kind == Request::curv ? R0 : L0[1];
        const double third = three.kind == Request::curv ? R1 : L0[2];
        // A comma that follows a value closes it; the next comma with nothing in between is a
        // null. In "1,\n,3" the first comma closes 1, the second skips the second variable, and 3
        // goes to the third. A comma before any value is a null at once, so ",2,3" leaves the
        // first variable alone.
        check_all({
            {"1 2 3,\n", three, {1, 2, 3}},
            {"1,2,3,\n", three, {1, 2, 3}},
            {"1 , 2 ,3\n", three, {1, 2, 3}},
            {"1,,3\n", three, {1, second, 3}},
            {"1, ,3\n", three, {1, second, 3}},
            {",2,3\n", three, {first, 2, 3}},
            {"1\n,2,3\n", three, {1, 2, 3}},
            {"1,\n,3\n", three, {1, second, 3}},
            {",,,\n", three, {first, second, third}},
            {" ,\t,\n5\n", three, {first, second, 5}},
            {"\n,2 3\n", three, {first, 2, 3}},
        });
    }
    // A lone comma is a complete answer to a single item: the report is 0 and the variable keeps
    // its start value, whereas a blank line would make the reader wait for more.
    check({",\n", one_integer, {I0}});
    check({",\n", one_real, {R0}});
}

TEST(FreeFormAnswer, RepeatCounts) {
    // "n*value" stands for n values and "n*" followed by a separator for n nulls. In "2*,4.0" two
    // elements are skipped and the comma closes the nulls, so 4 lands in the third. Each item
    // converts the repeated value for itself: "3*1.5" over curv gives 1, 1.5 and 1.5. Repeats left
    // over when the items run out are dropped, as "5*1.5" shows with a list of two.
    check_all({
        {"3*2.0\n", list(3), {2, 2, 2}},
        {"2*,4.0\n", list(3), {L0[0], L0[1], 4}},
        {"2* 4\n", list(3), {L0[0], L0[1], 4}},
        {"2*\t4\n", list(3), {L0[0], L0[1], 4}},
        {"2*\n4\n", list(3), {L0[0], L0[1], 4}},
        {"2*/ 4\n", list(3), {L0[0], L0[1], L0[2]}},
        {"3*\n", list(3), {L0[0], L0[1], L0[2]}},
        {"5*1.5\n", list(2), {1.5, 1.5}},
        // A repeat runs on into the following items.
        {"2*7 0.5\n", curv, {7, 7, 0.5}},
        {"3*1.5\n", curv, {1, 1.5, 1.5}},
        {"1 2*5e-1\n", curv, {1, 0.5, 0.5}},
        {"2*1,3\n", list(3), {1, 1, 3}},
        // Items filled by the repeat keep their values when a later one fails.
        {"2*3 x\n", curv, {3, 3, R1}, 59},
        // Without a count, a zero count or a signed count: refused.
        {"*5\n", one_integer, {I0}, 59},
        {"0*1\n", one_integer, {I0}, 59},
        {"-2*1\n", one_integer, {I0}, 59},
        {"+2*1\n", list(2), {L0[0], L0[1]}, 59},
        {"1 *2\n", list(2), {1, L0[1]}, 59},
        {"2*T\n", one_integer, {I0}, 64},
    });
}

TEST(FreeFormAnswer, SlashEndsTheAnswerLeavingTheRestUnchanged) {
    // The report is 0 even when no value came before the slash. It also closes the value it
    // touches, so "1.5/2" reads 1.5 and stops, and no further line is waited for: the 5 in "
    // /\n5" is not taken.
    check_all({
        {"/\n", one_integer, {I0}},
        {"  /\n5\n", one_real, {R0}},
        {"1.5 /\n", list(3), {1.5, L0[1], L0[2]}},
        {"1.5/2\n", list(3), {1.5, L0[1], L0[2]}},
        {"1\n/ 2\n", list(3), {1, L0[1], L0[2]}},
        {"10,/\n", curv, {10, R0, R1}},
        {"10,,/ 9 9\n", curv, {10, R0, R1}},
    });
}

TEST(FreeFormAnswer, ValueTextThatBreaksTheScanIsASyntaxError) {
    // A sign after digits begins an exponent, as in "1+2" for 100, so "5-" and "1+-2" fail for
    // want of exponent digits. Values before the bad one stay: "10 4000A" leaves 10 in the
    // integer. A carriage return separates only at the end of a line or of the input; in "1\r 2"
    // it is part of the value's text and breaks it.
    check_all({
        {"4000A\n", one_real, {R0}, 59},
        {"yes\n", one_integer, {I0}, 59},
        {"+-1\n", one_real, {R0}, 59},
        {"1+-2\n", one_real, {R0}, 59},
        {"1e+-2\n", one_real, {R0}, 59},
        {"1.2.3\n", one_real, {R0}, 59},
        {"1e2e3\n", one_real, {R0}, 59},
        {"1d2E3\n", one_real, {R0}, 59},
        {"e5\n", one_real, {R0}, 59},
        {".e5\n", one_real, {R0}, 59},
        {"-e5\n", one_real, {R0}, 59},
        {"5-\n", one_real, {R0}, 59},
        {"1e+\n", one_real, {R0}, 59},
        {"-\n", one_integer, {I0}, 59},
        {".\n", one_real, {R0}, 59},
        {"-.\n", one_real, {R0}, 59},
        {"1'2\n", one_real, {R0}, 59},
        {"1\"2\n", one_real, {R0}, 59},
        {"1(2\n", one_real, {R0}, 59},
        {"1\r2\n", one_real, {R0}, 59},
        {"1\r 2\n", one_real, {R0}, 59},
        {"10 4000A\n", curv, {10, R0, R1}, 59},
        // A carriage return that ends its line is a separator.
        {"1\r\r\n", one_real, {1}},
        {"1\r", one_real, {1}},
    });
}

TEST(FreeFormAnswer, ConstantsWordsAndOutOfRangeIntegersAreConversionErrors) {
    // Text that scans as a value but does not suit the variable gives 64 instead of 59. Words fall
    // on both sides: "no" and "nonsense" are here, "yes" is in the table above. An integer written
    // without point or exponent is range checked, so 2147483647 is taken and 2147483648 refused,
    // while 2147483648.0 is taken in the next test. "1+2" is refused for an integer, though
    // "1.0+2" gives it 100.
    check_all({
        {"no\n", one_integer, {I0}, 64},
        {"No\n", one_integer, {I0}, 64},
        {"T\n", one_integer, {I0}, 64},
        {"f\n", one_integer, {I0}, 64},
        {".TRUE.\n", one_integer, {I0}, 64},
        {".f.\n", one_real, {R0}, 64},
        {"'quoted'\n", one_integer, {I0}, 64},
        {"\"quoted\"\n", one_real, {R0}, 64},
        {"'runs over\nthe line end'\n", one_integer, {I0}, 64},
        {"12345678901\n", one_integer, {I0}, 64},
        {"2147483648\n", one_integer, {I0}, 64},
        {"-2147483649\n", one_integer, {I0}, 64},
        {"1+2\n", one_integer, {I0}, 64},
        {"inf\n", one_integer, {I0}, 64},
        {"NaN\n", one_integer, {I0}, 64},
        {"-nan\n", one_real, {R0}, 64},
        {"(1,2)\n", one_integer, {I0}, 64},
        {"(1.0,2.0)\n", one_real, {R0}, 64},
        {"nonsense\n", one_real, {R0}, 64},
        {"10 T\n", curv, {10, R0, R1}, 64},
        {"2147483647\n", one_integer, {2147483647}},
        {"-2147483648\n", one_integer, {int_min}},
    });
}

TEST(FreeFormAnswer, RealLikeValueIsTruncatedIntoAnInteger) {
    // Truncation is toward zero, so -1.9 gives -1, and it comes before the range matters:
    // 2147483647.9 still fits. From 2147483648.0 upward the result is int_min, positive values
    // included, and the report stays 0, so an overflow cannot be told from the outcome.
    check_all({
        {"1.9\n", one_integer, {1}},
        {"-0.5\n", one_integer, {0}},
        {"-1.9\n", one_integer, {-1}},
        {"1e3\n", one_integer, {1000}},
        {"1.5D2\n", one_integer, {150}},
        {"1.0+2\n", one_integer, {100}},
        {"2147483647.9\n", one_integer, {2147483647}},
        {"-2147483648.9\n", one_integer, {int_min}},
        {"2147483648.0\n", one_integer, {int_min}},
        {"3e10\n", one_integer, {int_min}},
        {"-3e10\n", one_integer, {int_min}},
        {"10.9 -2.5 0.1\n", curv, {10, -2.5, 0.1f}},
        {"3e10 0 0\n", curv, {int_min, 0, 0}},
    });
}

TEST(FreeFormAnswer, YesNoAnswers) {
    // Each of these reads as exactly 1, "1.7" by truncation and "1 2" because the 2 is not looked
    // at.
    for (const std::string_view yes : {"1\n", "+1\n", "1.0\n", "1.7\n", "1 2\n", "\n1\n"}) {
        check({yes, one_integer, {1}});
    }
    // The reader does not reduce an answer to yes or no: 2 and -1 arrive as they are, and telling
    // them apart is left to the caller. "0.9" counts as 0.
    check_all({
        {"0\n", one_integer, {0}},
        {"0.9\n", one_integer, {0}},
        {"2\n", one_integer, {2}},
        {"-1\n", one_integer, {-1}},
    });
}

TEST(FreeFormAnswer, RealForms) {
    for (const std::string_view text : {"1.5e2", "1.5E+2", "150", "+150", "1.5D2", "1.5q2",
                                        "1.5Q+2", "15e1", "1500e-1", "1.5+2", "150.", "0150.000"}) {
        check({text, one_real, {150}});
    }
    check_all({
        {".5\n", one_real, {0.5}},
        {"5.\n", one_real, {5}},
        {"5\n", one_real, {5}},
        {"-.5\n", one_real, {-0.5}},
        {"1+2\n", one_real, {100}},
        {"500.1\n", one_real, {500.1f}},
        {"500.1\r\n", one_real, {500.1f}},
        {"0.1\n", one_real, {0.1f}},
        // Nearest single, ties to even.
        {"16777217\n", one_real, {16777216}},
        {"16777219\n", one_real, {16777220}},
        {"INF\n", one_real, {inf}},
        {"inf\n", one_real, {inf}},
        {"Infinity\n", one_real, {inf}},
        {"+INFINITY\n", one_real, {inf}},
        {"-Infinity\n", one_real, {-inf}},
        {"-inf\n", one_real, {-inf}},
        {"nan\n", one_real, {nan}},
        {"NaN\n", one_real, {nan}},
        {"NAN\n", one_real, {nan}},
        // Beyond the single range an infinity of its sign; below it the
        // nearest single.
        {"1e39\n", one_real, {inf}},
        {"-3.5e38\n", one_real, {-inf}},
        {"3.4028235e38\n", one_real, {std::numeric_limits<float>::max()}},
        {"1e-40\n", one_real, {std::ldexp(71362.0, -149)}},
        {"1.4e-45\n", one_real, {std::ldexp(1.0, -149)}},
        {"1e-46\n", one_real, {0}},
        {"-1e-50\n", one_real, {-0.0}},
        {"1.5 -inf NaN\n", list(3), {1.5, -inf, nan}},
    });
}

TEST(FreeFormAnswer, EndOfInputKeepsWhatWasFilled) {
    // Running out of input gives 24 and undoes nothing. In "1,\n" the comma only closes the 1, so
    // the second element is still awaited when the input ends. A list of count 0 needs a line as
    // well, hence 24 on empty input.
    check_all({
        {"", one_integer, {I0}, 24},
        {"\n\n  \n", one_integer, {I0}, 24},
        {"10\n", curv, {10, R0, R1}, 24},
        {"10 -2.5", curv, {10, -2.5, R1}, 24},
        {"1,\n", list(3), {1, L0[1], L0[2]}, 24},
        {"", list(0), {}, 24},
    });
}

// A list of count 0 takes one whole line, whatever it holds, and nothing else.
TEST(FreeFormAnswer, EmptyListConsumesExactlyOneLine) {
    for (const Request empty : {list(0), list(-3)}) {
        for (const std::string_view line : {"abc", "", "1 2 3", "'open quote", "*", "/"}) {
            SCOPED_TRACE("count " + std::to_string(empty.count) + ", line [" + std::string(line) +
                         "]");
            const std::string text = std::string(line) + "\n42\n";
            TextLines input(text);
            Variables v;
            EXPECT_EQ(parse_free_form(input, v.items(empty)).report, 0);
            EXPECT_EQ(v.list, L0);
            EXPECT_EQ(parse_free_form(input, v.items(one_integer)).report, 0);
            EXPECT_EQ(v.i, 42);
        }
    }
}

// Whatever an answer leaves on its line is never seen by the next request.
TEST(FreeFormAnswer, NextRequestStartsOnAFreshLine) {
    struct Sequence {
        std::string_view input;
        Request first;
        std::vector<double> first_values;
    };
    const std::vector<Sequence> sequences = {
        {"1 2\n0\n", one_integer, {1}},    {"1,\n0\n", one_integer, {1}},
        {",5\n0\n", one_integer, {I0}},    {"/ 5\n0\n", one_integer, {I0}},
        {"2*9 9 9\n0\n", list(2), {9, 9}}, {"10 -2.5 0.1 /\n0\n", curv, {10, -2.5, 0.1f}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE("input [" + std::string(s.input) + "]");
        TextLines input(s.input);
        Variables v;
        EXPECT_EQ(parse_free_form(input, v.items(s.first)).report, 0);
        EXPECT_EQ(v.values(s.first), expected_values(s.first, s.first_values));
        std::int32_t next = I0;
        const AnswerItem item(next);
        EXPECT_EQ(parse_free_form(input, {&item, 1}).report, 0);
        EXPECT_EQ(next, 0);
    }
}

// Counts the lines a reader asks for.
class CountingLines final : public LineSource {
public:
    explicit CountingLines(std::string_view text) : inner_(text) {}
    LineResult next_line(std::string_view& line) override {
        // Counted before the read, so a request that meets the end of input is counted too.
        ++asked_;
        return inner_.next_line(line);
    }
    int asked() const { return asked_; }

private:
    TextLines inner_;
    int asked_ = 0;
};

// A script may follow its answers with other input: an answer must not ask
// for a line it does not need.
TEST(FreeFormAnswer, ReadsNoLineBeyondTheAnswer) {
    struct Need {
        std::string_view input;
        Request request;
        int lines;
        int report = 0;
    };
    const std::vector<Need> needs = {
        {"1\nX\n", one_integer, 1},  {"\n  \n1\nX\n", one_integer, 3},
        {"1,\nX\n", one_integer, 1}, {",\nX\n", one_integer, 1},
        {"1 2 3 4\nX\n", curv, 1},   {"10\n-2.5,\n0.1\nX\n", curv, 3},
        {"1 2\nX\n", list(2), 1},    {"3*\nX\n", list(3), 1},
        {"2*5\nX\n", list(2), 1},    {"1.5 /\nX\n", list(3), 1},
        {"abc\nX\n", list(0), 1},    {"'a\nb'\nX\n", one_integer, 2, 64},
    };
    for (const Need& n : needs) {
        SCOPED_TRACE("input [" + std::string(n.input) + "]");
        CountingLines input(n.input);
        Variables v;
        EXPECT_EQ(parse_free_form(input, v.items(n.request)).report, n.report);
        EXPECT_EQ(input.asked(), n.lines);
    }
}

// A source whose reads fail.
class FailingLines final : public LineSource {
public:
    LineResult next_line(std::string_view&) override { return {LineResult::Status::error, EIO}; }
};

TEST(FreeFormAnswer, ReadErrorIsReported) {
    FailingLines input;
    Variables v;
    const AnswerOutcome outcome = parse_free_form(input, v.items(one_integer));
    // The report tells a failed read from an end of input, which is 24, and the system's own
    // number travels beside it.
    EXPECT_EQ(outcome.report, 39);
    EXPECT_EQ(outcome.os_error, EIO);
    EXPECT_EQ(v.i, I0);
}

// Equals the size of the Text<80> that the console tests below fill.
constexpr std::size_t star_length = 80;

std::string padded(std::string_view text) {
    std::string out(text);
    // Blanks fill up a shorter text; a longer one would be cut to star_length.
    out.resize(star_length, ' ');
    return out;
}

TEST(WholeLineAnswer, TakesTheLineAsItIsBlankPadded) {
    struct LineCase {
        // Owned strings, because some rows are joined at run time and a view of such a temporary
        // would dangle once the table is built.
        std::string input;
        std::string expected;
    };
    const std::string long_line(100, 'x');
    // Commas, quotes, slashes and leading blanks have no meaning here. An empty line is an answer,
    // all blanks, where a free-form request would go on waiting. Of "\r\n" both characters go, but
    // a carriage return with no line feed after it stays in the text. Characters past the
    // eightieth are dropped: after 79 times "a", the b is kept and the c lost.
    const std::vector<LineCase> cases = {
        {"  Sun, the/star\n", padded("  Sun, the/star")},
        {"'quoted' 3*1 ,, / T\n", padded("'quoted' 3*1 ,, / T")},
        {"\ttab\n", padded("\ttab")},
        {"name\r\n", padded("name")},
        {"name", padded("name")},
        {"name\r", padded("name\r")},  // no line feed for it to go with
        {"\n", padded("")},
        {"   \nnext\n", padded("")},
        {"x\nnot a continuation\n", padded("x")},
        {long_line + "\n", std::string(star_length, 'x')},
        {std::string(79, 'a') + "bc\n", std::string(79, 'a') + "b"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE("input [" + std::string(c.input) + "]");
        TextLines input(c.input);
        // The filler differs from a blank, so any position the reader failed to pad would show.
        std::string variable(star_length, '#');
        EXPECT_EQ(parse_whole_line(input, variable.data(), star_length).report, 0);
        EXPECT_EQ(variable, c.expected);
    }
}

TEST(WholeLineAnswer, FollowsAFreeFormAnswerOnItsOwnLine) {
    TextLines input("5 remark\n  my star\nnext\n");
    std::int32_t count = I0;
    const AnswerItem item(count);
    // Takes the 5 and gives up " remark" with the rest of the line; otherwise that text would turn
    // up as the star's name.
    EXPECT_EQ(parse_free_form(input, {&item, 1}).report, 0);
    std::string star(star_length, '#');
    EXPECT_EQ(parse_whole_line(input, star.data(), star_length).report, 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(star, padded("  my star"));
    // And the next request starts on the line after it.
    EXPECT_EQ(parse_whole_line(input, star.data(), star_length).report, 0);
    EXPECT_EQ(star, padded("next"));
}

TEST(WholeLineAnswer, EndOfInputAndReadError) {
    TextLines empty("");
    std::string star(star_length, '#');
    EXPECT_EQ(parse_whole_line(empty, star.data(), star_length).report, 24);
    // A failed read does not blank the variable: padding happens only once a line has been read.
    EXPECT_EQ(star, std::string(star_length, '#'));

    FailingLines failing;
    const AnswerOutcome outcome = parse_whole_line(failing, star.data(), star_length);
    EXPECT_EQ(outcome.report, 39);
    EXPECT_EQ(outcome.os_error, EIO);
}

// How much of the last line an answer reads: the rest is never seen.
struct UsedCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    std::string name;
    std::string text;
    Request request;
    std::string read;  // the last line's part that is read
};

class AnswerReadsPartOfItsLine : public testing::TestWithParam<UsedCase> {};

TEST_P(AnswerReadsPartOfItsLine, UpToTheLastValueItTakes) {
    const UsedCase& c = GetParam();
    TextLines input(c.text);
    Variables v;
    const std::vector<AnswerItem> items = v.items(c.request);
    const AnswerOutcome outcome = parse_free_form(input, items);
    std::string_view last(c.text);
    last.remove_suffix(1);                     // its line feed
    last.remove_prefix(last.rfind('\n') + 1);  // npos + 1 is 0: the one line
    EXPECT_EQ(last.substr(0, outcome.used), c.read);
}

// The comma after a value is not counted as read, so "0,62" uses one character, but a slash is.
// For a refused value the count runs to the end of its text, "1x", which lets a message quote what
// was wrong.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerReadsPartOfItsLine,
    testing::Values(UsedCase{"WholeValue", "500.1234\n", one_real, "500.1234"},
                    UsedCase{"DecimalCommaStopsAtTheComma", "0,62\n", one_real, "0"},
                    UsedCase{"RemarkAfterTheValue", "1        VTUR: yes\n", one_integer, "1"},
                    UsedCase{"MoreValuesThanAsked", "1.5 2.5 3.5\n", list(2), "1.5 2.5"},
                    UsedCase{"SlashIsRead", "1.5/ 2.5\n", list(3), "1.5/"},
                    UsedCase{"OnTheLineAfterABlankOne", "\n  7 8\n", one_integer, "  7"},
                    UsedCase{"UpToTheRefusedValue", "1x 2\n", one_integer, "1x"}),
    [](const auto& row) { return row.param.name; });

TEST(WholeLineAnswer, ReadsAsManyCharactersAsTheVariableHolds) {
    const std::string long_line = std::string(star_length + 5, 'x') + "\n";
    TextLines input(long_line);
    std::string star(star_length, '#');
    // The line has 85 characters; the five beyond the variable's size are not counted.
    EXPECT_EQ(parse_whole_line(input, star.data(), star_length).used, star_length);
}

// The report a console answer ends the run with, as the outcome tells it.
TEST(ConsoleAnswer, AnUnreadableAnswerGivesItsReport) {
    std::int32_t answer = I0;
    const AnswerItem one[] = {answer};
    TextLines no("no\n");
    EXPECT_EQ(parse_free_form(no, one).report, 64);  // input conversion error
    TextLines yes("yes\n");
    EXPECT_EQ(parse_free_form(yes, one).report, 59);  // list-directed I/O syntax error
    float wavelength = R0;
    float width = R0;
    const AnswerItem two[] = {wavelength, width};
    TextLines half("500.1\n");
    EXPECT_EQ(parse_free_form(half, two).report, 24);  // end-of-file during read
}

TEST(ConsoleAnswer, EndOfInputAtAWholeLineAnswer) {
    Text<80> star;
    TextLines closed("");
    EXPECT_EQ(parse_whole_line(closed, star.chars.data(), star.length).report, 24);
}

TEST(ConsoleAnswer, SuccessfulAnswerReturns) {
    TextLines input("10 -2.5 0.1\n  star name\n");
    std::int32_t nablog = I0;
    float fminlog = R0;
    float dablog = R1;
    const AnswerItem items[] = {nablog, fminlog, dablog};
    EXPECT_EQ(parse_free_form(input, items).report, 0);
    Text<80> star;
    EXPECT_EQ(parse_whole_line(input, star.chars.data(), star.length).report, 0);
    EXPECT_EQ(nablog, 10);
    EXPECT_EQ(fminlog, -2.5f);
    EXPECT_EQ(dablog, 0.1f);
    EXPECT_EQ(star.view(), padded("  star name"));
}

}  // namespace
}  // namespace kestrel::records
