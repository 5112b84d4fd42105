// One session as its steps share it: the program variables, the answers,
// the files, the observer, and the end once one is met. Every step that
// asks or reads returns false when the session has ended; the end is then
// held in `end`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "records/answers.h"
#include "records/console_input.h"
#include "rules/program_variables.h"
#include "session/session_end.h"
#include "session/session_files.h"
#include "session/session_observer.h"

namespace kestrel::session {

using namespace rules;

// The answers, counted line by line, the last one kept in view.
class CountedLines final : public records::LineSource {
public:
    explicit CountedLines(records::LineSource& lines) : lines_(lines) {}
    records::LineResult next_line(std::string_view& line) override;

    std::uint64_t count() const { return count_; }
    std::string_view last() const { return last_; }

private:
    records::LineSource& lines_;
    std::uint64_t count_ = 0;
    std::string_view last_;
};

struct Session {
    Session(ProgramVariables& variables, records::LineSource& answer_lines,
            SessionFiles& session_files, SessionObserver& session_observer)
        : v(variables), files(session_files), observer(session_observer), lines(answer_lines) {}

    ProgramVariables& v;
    SessionFiles& files;
    SessionObserver& observer;
    CountedLines lines;
    std::int32_t answers = 0;  // how many answers were asked for
    AnswerPlace last_answer;   // the last of them
    std::optional<SessionEnd> end;

    // Shows `prompt` and reads the answer to `question` into `targets`.
    template <class Prompt, class... Targets>
    bool ask(const Prompt& prompt, Question question, Targets&&... targets) {
        show_prompt(files, prompt);
        const std::uint64_t before = lines.count();
        const records::AnswerItem items[] = {records::AnswerItem(targets)...};
        std::size_t values = 0;
        for (const records::AnswerItem& item : items) {
            values += item.kind == records::AnswerItem::Kind::real_list
                          ? static_cast<std::size_t>(std::max<std::int32_t>(item.count, 0))
                          : 1;
        }
        return answered(
            question, before, values,
            records::parse_free_form(lines, std::span<const records::AnswerItem>(items)));
    }

    // Shows `prompt` and reads the whole next line into `text`.
    template <class Prompt, std::size_t N>
    bool ask_line(const Prompt& prompt, Question question, records::Text<N>& text) {
        show_prompt(files, prompt);
        const std::uint64_t before = lines.count();
        return answered(question, before, 0,
                        records::parse_whole_line(lines, text.chars.data(), N));
    }

    // Ends the session with a file's report; always false.
    bool fail(const UnitFailure& failure);

private:
    bool answered(Question question, std::uint64_t lines_before, std::size_t values,
                  const records::AnswerOutcome& outcome);
};

}  // namespace kestrel::session
