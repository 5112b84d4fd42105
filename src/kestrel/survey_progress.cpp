#include "kestrel/survey_progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace kestrel::front {

namespace {

void say(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

std::string duration(double seconds) {
    const auto s = static_cast<long long>(seconds + 0.5);
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

}  // namespace

SurveyProgress::SurveyProgress(std::uint64_t stars, std::uint64_t lines)
    : on_terminal_(::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1),
      stars_(stars),
      lines_(lines),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

SurveyProgress::~SurveyProgress() {
    clear();
}

void SurveyProgress::star_done(std::uint64_t lines) {
    ++stars_done_;
    lines_done_ += lines;
    if (!on_terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(200) && stars_done_ < stars_) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(lines_done_) / seconds : 0;
    std::string text = "\r\033[K" + std::to_string(stars_done_) + " of " + std::to_string(stars_) +
                       " stars, " + std::to_string(static_cast<long long>(rate)) +
                       " lines a second";
    if (rate > 0 && lines_ > lines_done_) {
        text += ", " + duration(static_cast<double>(lines_ - lines_done_) / rate) + " left";
    }
    say(text);
    shown_ = true;
}

void SurveyProgress::clear() {
    if (!shown_) return;
    say("\r\033[K");
    shown_ = false;
}

}  // namespace kestrel::front
