#include "session/batch_answers.h"

namespace kestrel::deck {

namespace {

// The question the dialogue asks next, between sections.
enum class Next { prof, aver, curv, end_of_data };

void add(std::string& answers, std::string_view answer) {
    answers += answer;
    answers += '\n';
}

}  // namespace

std::string scripted_answers(const BatchPlan& plan) {
    std::string answers;
    add(answers, plan.star);
    const auto lines = [&](const BatchGroup& group) {
        for (const BatchLine& line : group.lines) {
            add(answers, "1");  // LINE ? yes
            add(answers, line.wavelength);
            add(answers, line.width);
            add(answers, line.code);
        }
        add(answers, "0");  // LINE ? no
    };
    Next next = Next::prof;
    std::size_t first = 0;
    if (plan.velocities.empty()) {
        add(answers, "0");  // VTUR? no
    } else {
        add(answers, "1");
        add(answers, std::to_string(plan.velocities.size()));
        std::string values;
        for (const std::string& v : plan.velocities)
            values += (values.empty() ? "" : " ") + v;
        add(answers, values);
        add(answers, plan.replay ? "1" : "0");
        if (!plan.groups.empty() && !plan.groups.front().section) {
            lines(plan.groups.front());
            first = 1;
        } else {
            add(answers, "0");  // LINE ? no: on to the PROF question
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
            add(answers, "0");
        add(answers, "1");
        if (section == TableSection::curv) {
            std::string values;
            for (const std::string& p : group.parameters)
                values += (values.empty() ? "" : " ") + p;
            add(answers, values);
        }
        lines(group);
        next = section == TableSection::curv ? Next::end_of_data : Next::aver;
    }
    for (; next < Next::end_of_data; next = static_cast<Next>(static_cast<int>(next) + 1))
        add(answers, "0");
    if (plan.model) {
        add(answers, "1");  // end of data: yes
        add(answers, *plan.model);
    } else {
        add(answers, "0");  // end of data: no
        add(answers, "1");  // stop: yes
    }
    return answers;
}

}  // namespace kestrel::deck
