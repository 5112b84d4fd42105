// The answers of the scripted session that a batch session stands for: the
// star name, the VTUR block when velocities are given, the sections of a
// table of measured lines in their order with a yes at the LINE question
// for each line, and the end (the model file's name, or the stop question
// answered yes when there is none). A batch session is this session, run by
// the session engine like any other.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/lines_table.h"

namespace kestrel::deck {

// One measured line of a batch, as the table gives its answers (views of
// the table that holds them).
struct BatchLine {
    std::string_view wavelength;
    std::string_view width;
    std::string_view code;
};

// A group of lines: those before any header (the VTUR part), or a section.
struct BatchGroup {
    std::optional<TableSection> section;  // none: the lines after the VTUR block
    std::vector<std::string> parameters;  // CURV's nablog, fminlog, dablog
    std::vector<BatchLine> lines;
};

struct BatchPlan {
    std::string star;
    std::vector<std::string> velocities;  // none: the VTUR question answered no
    bool replay = false;                  // the saved lines replayed (with velocities)
    std::optional<std::string> model;     // none: the short end
    std::vector<BatchGroup> groups;       // in table order
};

// The answers, one a line, each line ended by a line feed.
std::string scripted_answers(const BatchPlan& plan);

}  // namespace kestrel::deck
