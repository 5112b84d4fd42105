// A survey's progress, for a person at a terminal: the stars done of all,
// the lines a second and the time left, on one line of standard error
// rewritten at most a few times a second, and cleared at the end. Nothing
// unless standard input and standard error are terminals.
#pragma once

#include <chrono>
#include <cstdint>

namespace kestrel::front {

class SurveyProgress {
public:
    SurveyProgress(std::uint64_t stars, std::uint64_t lines);
    ~SurveyProgress();
    SurveyProgress(const SurveyProgress&) = delete;
    SurveyProgress& operator=(const SurveyProgress&) = delete;

    // One star more is done, of `lines` lines.
    void star_done(std::uint64_t lines);
    // Clears the line before something else is said on standard error.
    void clear();

private:
    bool shown_ = false;
    bool on_terminal_ = false;
    std::uint64_t stars_ = 0, lines_ = 0, stars_done_ = 0, lines_done_ = 0;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace kestrel::front
