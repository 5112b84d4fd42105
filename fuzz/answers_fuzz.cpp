// Fuzzes the console answer readers with arbitrary typed text.
//
// The first byte chooses the request, as kestrel makes them: one integer,
// one real, a real list of 0 to 3 values, or the three CURV parameters
// (integer, real, real). The rest is the console input: one free-form
// answer is read from it, then one whole-line answer from what remains.
// Every input must end in values or in one of the reports the console
// readers may raise (24, 59, 64), and no reader may write past the
// variables it was given.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "records/answers.h"
#include "records/console_input.h"
#include "records/text.h"

namespace {

using namespace kestrel::records;

struct Request {
    enum class Shape { integer, real, real_list, curv } shape;
    const char* name;
    int list_count = 0;
};

// Selected by the first byte modulo 7; '1' to '7' pick them in this order.
constexpr std::array<Request, 7> requests{{
    {Request::Shape::integer, "one integer"},
    {Request::Shape::real, "one real"},
    {Request::Shape::real_list, "real list of 0", 0},
    {Request::Shape::real_list, "real list of 1", 1},
    {Request::Shape::real_list, "real list of 2", 2},
    {Request::Shape::real_list, "real list of 3", 3},
    {Request::Shape::curv, "integer, real, real"},
}};

[[noreturn]] void fail(const char* what, int report, std::size_t choice, std::string_view input) {
    std::fprintf(stderr, "answers_fuzz: %s (report %d), request %s, input [%.*s]\n", what, report,
                 requests[choice].name, static_cast<int>(input.size()), input.data());
    std::abort();
}

bool is_console_report(int report) {
    return report == 0 || report == 24 || report == 59 || report == 64;
}

// Start values of the variables: list elements past the count must still
// hold theirs at the end.
constexpr std::int32_t integer_sentinel = 0x5a5a5a5a;
constexpr float real_sentinel = -1234.5678f;

bool untouched(float value) {
    return std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(real_sentinel);
}

// What one run of the two readers leaves behind.
struct Outcome {
    AnswerOutcome free_form;
    std::int32_t integer = integer_sentinel;
    float real = real_sentinel;
    float second = real_sentinel;
    // The list's variables and, past them, guards that must stay untouched.
    std::array<float, 3 + 2> list{};
    AnswerOutcome whole;
    Text<80> line{"sentinel"};

    bool operator==(const Outcome& other) const {
        auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (bits(list[i]) != bits(other.list[i])) return false;
        }
        return free_form.report == other.free_form.report && integer == other.integer &&
               bits(real) == bits(other.real) && bits(second) == bits(other.second) &&
               whole.report == other.whole.report && line.view() == other.line.view();
    }
};

Outcome run(std::size_t choice, std::string_view console) {
    const Request& request = requests[choice];
    TextLines lines(console);
    Outcome out;
    out.list.fill(real_sentinel);
    switch (request.shape) {
        case Request::Shape::integer: {
            const AnswerItem items[] = {out.integer};
            out.free_form = parse_free_form(lines, items);
            break;
        }
        case Request::Shape::real: {
            const AnswerItem items[] = {out.real};
            out.free_form = parse_free_form(lines, items);
            break;
        }
        case Request::Shape::real_list: {
            const AnswerItem items[] = {RealList{out.list.data(), request.list_count}};
            out.free_form = parse_free_form(lines, items);
            break;
        }
        case Request::Shape::curv: {
            const AnswerItem items[] = {out.integer, out.real, out.second};
            out.free_form = parse_free_form(lines, items);
            break;
        }
    }
    out.whole = parse_whole_line(lines, out.line.chars.data(), out.line.length);
    return out;
}

void check(std::size_t choice, std::string_view console, const Outcome& out) {
    const AnswerOutcome& free_form = out.free_form;
    if (!is_console_report(free_form.report)) {
        fail("free-form answer ended in a report the console never raises", free_form.report,
             choice, console);
    }
    if (free_form.os_error != 0) {
        fail("an error code came with a report that has none", free_form.report, choice, console);
    }
    const Request& request = requests[choice];
    const auto count = static_cast<std::size_t>(
        request.shape == Request::Shape::real_list ? request.list_count : 0);
    for (std::size_t i = count; i < out.list.size(); ++i) {
        if (!untouched(out.list[i]))
            fail("a real list was written past its count", 0, choice, console);
    }
    if (out.whole.report != 0 && out.whole.report != 24) {
        fail("whole-line answer ended in a report other than end of input", out.whole.report,
             choice, console);
    }
    if (out.whole.report == 24 && !(out.line == "sentinel")) {
        fail("whole-line answer changed its variable at end of input", 24, choice, console);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t choice = data[0] % requests.size();
    const std::string_view console(reinterpret_cast<const char*>(data + 1), size - 1);
    const Outcome out = run(choice, console);
    check(choice, console, out);

    // Carriage-return line ends read exactly like line feeds alone.
    if (console.find('\r') == std::string_view::npos &&
        console.find('\n') != std::string_view::npos) {
        std::string crlf;
        for (const char c : console) {
            if (c == '\n') crlf.push_back('\r');
            crlf.push_back(c);
        }
        if (!(run(choice, crlf) == out)) {
            fail("the same answer with carriage returns reads differently", 0, choice, console);
        }
    }
    return 0;
}
