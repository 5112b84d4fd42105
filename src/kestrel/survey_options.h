// The command line of a survey: kestrel --survey MANIFEST [--report FILE]
// [--part K/N] [--memory N[K|M|G]] [--redo-failed] [--replay] [TABLE OPTIONS].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kestrel::front {

struct SurveyOptions {
    std::string manifest;
    std::optional<std::string> report;  // JSON Lines: one object a star, the survey's summary last
    std::uint64_t part = 1;             // K of --part K/N
    std::uint64_t parts = 1;            // N
    std::uint64_t memory = 256ull << 20;  // bytes the stars' lines may take at once
    bool redo_failed = false;
    bool replay = false;  // given to every star's session
    // The table options (--take-first, --ep-tolerance, --column, ...), as
    // typed: given to every star's session after its own arguments.
    std::vector<std::string> session_arguments;
};

// True when the command line asks for a survey: --survey first.
bool survey_asked(int argc, char** argv);

// The options, or the message that refuses them.
std::variant<SurveyOptions, std::string> read_survey_options(
    const std::vector<std::string>& arguments);

// The usage line of a survey.
inline constexpr const char* survey_usage =
    "kestrel --survey MANIFEST [--report FILE] [--part K/N] [--memory N[K|M|G]] "
    "[--redo-failed] [--replay] [TABLE OPTIONS]";

}  // namespace kestrel::front
