// Console answers: the free-form reader, which turns typed text into values
// for a list of numeric variables, and the whole-line reader, which copies
// one typed line into a text variable. Every request starts on a new line;
// whatever the previous request left unread of its line is never seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "records/console_input.h"
#include "records/text.h"

namespace kestrel::records {

// A real list: up to `count` reals into consecutive variables from `first`
// (none when count is 0 or negative). The caller bounds the count.
struct RealList {
    float* first;
    std::int32_t count;
};

// One receiving item of a free-form request.
struct AnswerItem {
    enum class Kind { integer, real, real_list } kind;
    std::int32_t* integer = nullptr;
    float* real = nullptr;
    std::int32_t count = 0;

    AnswerItem(std::int32_t& target) : kind(Kind::integer), integer(&target) {}  // NOLINT
    AnswerItem(float& target) : kind(Kind::real), real(&target) {}               // NOLINT
    AnswerItem(RealList list)                                                    // NOLINT
        : kind(Kind::real_list), real(list.first), count(list.count) {}
};

// How a request ended: report 0 when it succeeded, otherwise the number of
// the report that ends the run (24, 39, 59 or 64), and for 39 the system's
// error code. `used` counts the characters of the last line read that the
// request took (or reached, when it failed): the rest of that line is
// never seen.
struct AnswerOutcome {
    int report = 0;
    int os_error = 0;
    std::size_t used = 0;
};

// Reads one free-form answer into `items`. Items that receive no value
// (null values, a slash) keep what they held; items filled before a failure
// keep their new values.
AnswerOutcome parse_free_form(LineSource& input, std::span<const AnswerItem> items);

// Reads the next line into a text variable of `length` characters: its
// first characters, blank-padded.
AnswerOutcome parse_whole_line(LineSource& input, char* variable, std::size_t length);

}  // namespace kestrel::records
