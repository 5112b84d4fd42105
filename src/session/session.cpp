#include "session/session.h"

namespace kestrel::session {

records::LineResult CountedLines::next_line(std::string_view& line) {
    const records::LineResult result = lines_.next_line(line);
    if (result.status == records::LineResult::Status::line) {
        ++count_;
        last_ = line;
    }
    return result;
}

bool Session::answered(Question question, std::uint64_t lines_before, std::size_t values,
                       const records::AnswerOutcome& outcome) {
    last_answer = {++answers, question};
    AnswerRead read;
    read.place = last_answer;
    read.values = values;
    read.outcome = outcome;
    if (lines.count() > lines_before) {
        read.first_line = lines_before + 1;
        read.last_line = lines.count();
        read.last_text = lines.last();
    }
    observer.answered(read);
    if (outcome.report == 0) return true;
    end = SessionEnd{SessionEnd::Kind::report,
                     static_cast<records::Report>(outcome.report),
                     records::console_input_unit,
                     outcome.os_error,
                     {},
                     last_answer};
    return false;
}

bool Session::fail(const UnitFailure& failure) {
    end = SessionEnd{SessionEnd::Kind::report, failure.report, failure.unit,
                     failure.os_error,         failure.path,   std::nullopt};
    return false;
}

}  // namespace kestrel::session
