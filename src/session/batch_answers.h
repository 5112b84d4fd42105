// The answers of the scripted session that a batch session stands for: the
// star name, the VTUR block when velocities are given, the sections of a
// table of measured lines in their order with a yes at the LINE question
// for each line, and the end (the model file's name, or the stop question
// answered yes when there is none). A batch session is this session, run by
// the session engine like any other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/console_input.h"
#include "rules/lines_table.h"

namespace kestrel::session {

using namespace rules;

// A group of lines: those before any header (the VTUR part), or a section.
struct BatchGroup {
    std::optional<TableSection> section;  // none: the lines after the VTUR block
    std::vector<std::string> parameters;  // CURV's nablog, fminlog, dablog
    std::vector<std::uint32_t> lines;     // of the plan's table, in order
};

struct BatchPlan {
    std::string star;
    std::vector<std::string> velocities;   // none: the VTUR question answered no
    bool replay = false;                   // the saved lines replayed (with velocities)
    std::optional<std::string> model;      // none: the short end
    std::vector<BatchGroup> groups;        // in table order
    const MeasuredLines* table = nullptr;  // whose lines the groups' are, and their answers
};

// The answers, one a line, given as the session reads them: a line of the
// table becomes its answers only when the session comes to it, so that
// the answers take no memory of their own. `plan` outlives them.
class ScriptedAnswers final : public records::LineSource {
public:
    explicit ScriptedAnswers(const BatchPlan& plan);
    records::LineResult next_line(std::string_view& line) override;

private:
    // An answer of its own, or the answers of a group's lines.
    struct Step {
        std::string answer;
        const BatchGroup* lines = nullptr;
    };
    void add(std::string answer) { steps_.push_back({std::move(answer), nullptr}); }

    const MeasuredLines& table_;
    std::vector<Step> steps_;
    std::size_t step_ = 0;
    std::size_t line_ = 0;    // of the step's group
    std::size_t answer_ = 0;  // of the line's four: yes, wavelength, width, code
};

}  // namespace kestrel::session
