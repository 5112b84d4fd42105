// How a session ended: what a front end turns into the end of its run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/reports.h"
#include "session/prompts.h"

namespace kestrel::session {

// An answer of the session: its number (the first answer is 1) and the
// question it answered.
struct AnswerPlace {
    std::int32_t number = 0;
    Question question = Question::star_name;
};

struct SessionEnd {
    enum class Kind {
        normal_end,  // END, the model and its trailer, END and STOP are in the deck
        short_end,   // a yes at the stop question: END and STOP are in the deck
        report,      // the session ends with `report`
    };
    Kind kind = Kind::normal_end;
    records::Report report{};
    int unit = 0;      // the report's unit: the console input for a refused answer
    int os_error = 0;  // the system's error code, where the report has one
    std::string path;  // the report's file, where the rule that ended it knew it
    // The answer that caused the report, when an answer did: refused, or
    // missing at the end of the answers.
    std::optional<AnswerPlace> answer;
    bool at_start_up = false;  // the report came as the session's files were opened
};

}  // namespace kestrel::session
