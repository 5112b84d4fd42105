#include "rules/progress.h"

#include <unistd.h>

#include <cstdio>

#include "records/reports.h"
#include "records/terminal_text.h"

namespace kestrel::rules {

Progress::Progress(std::string name, std::uint64_t size, Findings& findings)
    : name_(records::terminal_text(name)), size_(size), findings_(findings) {
    shown_ = size_ >= large_file && ::isatty(STDERR_FILENO) == 1;
    if (!shown_) return;
    findings_.show_progress(this);
    show(0);
}

Progress::~Progress() {
    if (!shown_) return;
    wipe();
    findings_.show_progress(nullptr);
}

void Progress::wipe() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
    next_ = 0;
}

void Progress::show(std::uint64_t bytes) {
    const std::uint64_t percent = size_ > 0 ? bytes * 100 / size_ : 0;
    std::fprintf(stderr, "\rkestrel-check: reading %s: %llu%%", name_.c_str(),
                 static_cast<unsigned long long>(percent > 100 ? 100 : percent));
    std::fflush(stderr);
    drawn_ = true;
    next_ = (percent + 1) * size_ / 100;
}

}  // namespace kestrel::rules
