#include "session/batch_answers.h"

#include "records/line_feed.h"

namespace kestrel::session {

using namespace rules;

namespace {

// The question the dialogue asks next, between sections.
enum class Next { prof, aver, curv, end_of_data };

std::string joined(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& v : values)
        text += (text.empty() ? "" : " ") + v;
    return text;
}

}  // namespace

ScriptedAnswers::ScriptedAnswers(const BatchPlan& plan) : table_(*plan.table) {
    add(plan.star);
    const auto lines = [&](const BatchGroup& group) {
        steps_.push_back({{}, &group});  // LINE ? yes, and the line's answers, for each
        add("0");                        // LINE ? no
    };
    Next next = Next::prof;
    std::size_t first = 0;
    if (plan.velocities.empty()) {
        add("0");  // VTUR? no
    } else {
        add("1");
        add(std::to_string(plan.velocities.size()));
        add(joined(plan.velocities));
        add(plan.replay ? "1" : "0");
        if (!plan.groups.empty() && !plan.groups.front().section) {
            lines(plan.groups.front());
            first = 1;
        } else {
            add("0");  // LINE ? no: on to the PROF question
        }
    }
    for (std::size_t g = first; g < plan.groups.size(); ++g) {
        const BatchGroup& group = plan.groups[g];
        if (!group.section) continue;  // lines before any header come only after velocities
        const TableSection section = *group.section;
        // No to each question before the section's own.
        const Next own = section == TableSection::prof   ? Next::prof
                         : section == TableSection::aver ? Next::aver
                                                         : Next::curv;
        for (; next < own; next = static_cast<Next>(static_cast<int>(next) + 1))
            add("0");
        add("1");
        if (section == TableSection::curv) add(joined(group.parameters));
        lines(group);
        next = section == TableSection::curv ? Next::end_of_data : Next::aver;
    }
    for (; next < Next::end_of_data; next = static_cast<Next>(static_cast<int>(next) + 1))
        add("0");
    if (plan.model) {
        add("1");  // end of data: yes
        add(*plan.model);
    } else {
        add("0");  // end of data: no
        add("1");  // stop: yes
    }
}

records::LineResult ScriptedAnswers::next_line(std::string_view& line) {
    while (step_ < steps_.size()) {
        const Step& step = steps_[step_];
        if (step.lines == nullptr) {
            ++step_;
            line = records::without_carriage_return(step.answer);
            return {};
        }
        if (line_ == step.lines->lines.size()) {
            ++step_;
            line_ = 0;
            continue;
        }
        const MeasuredLine measured = table_[step.lines->lines[line_]];
        switch (answer_++) {
            case 0: line = "1"; break;  // LINE ? yes
            case 1: line = measured.wavelength; break;
            case 2: line = measured.width; break;
            default:
                line = measured.code;
                answer_ = 0;
                ++line_;
                break;
        }
        // Read as a line of text is: a carriage return at its end dropped.
        line = records::without_carriage_return(line);
        return {};
    }
    return {records::LineResult::Status::end_of_file, 0};
}

}  // namespace kestrel::session
