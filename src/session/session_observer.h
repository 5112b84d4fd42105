// What a front end may be told while a session runs: each answer as it is
// read, and each lookup as it ends. Every call does nothing unless a front
// end overrides it; none can change the session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/answers.h"
#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"
#include "session/session_end.h"

namespace kestrel::session {

using namespace rules;

// One answer as the session read it.
struct AnswerRead {
    AnswerPlace place;
    // The lines of the answers it took, from 1: a numeric answer reads on
    // over lines that hold no value. last_line is 0 when none was left.
    std::uint64_t first_line = 0;
    std::uint64_t last_line = 0;
    std::string_view last_text;  // the last line, as it was read
    std::size_t values = 1;      // how many values the question reads (0 for a whole line)
    // The outcome: report 0 when the answer was taken; `used` characters
    // of the last line were read, and the rest of it is ignored.
    records::AnswerOutcome outcome;
};

// One lookup of a typed line, as it ended.
struct LookupDone {
    AnswerPlace code_answer;  // the answer at the code question
    TypedLine typed;
    int unit = 0;  // the catalogue file's unit; 0 when the wavelength names none
    ScanEnd end = ScanEnd::end_of_file;
    std::int32_t records_read = 0;  // the lookup's counter: the record found, or how far it read
    const line_catalogue::Line* line = nullptr;  // the record taken, when found
};

class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    virtual void answered(const AnswerRead& /*answer*/) {}
    virtual void looked_up(const LookupDone& /*lookup*/) {}
};

}  // namespace kestrel::session
