#include "check/progress.h"

#include <unistd.h>

#include <cstdio>

namespace kestrel::check {

Progress::Progress(std::string name, std::uint64_t size) : name_(std::move(name)), size_(size) {
    shown_ = size_ >= large_file && ::isatty(STDERR_FILENO) == 1;
    if (shown_) show(0);
}

Progress::~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
}

void Progress::show(std::uint64_t bytes) {
    const std::uint64_t percent = size_ > 0 ? bytes * 100 / size_ : 0;
    std::fprintf(stderr, "\rkestrel-check: reading %s: %llu%%", name_.c_str(),
                 static_cast<unsigned long long>(percent > 100 ? 100 : percent));
    std::fflush(stderr);
    next_ = (percent + 1) * size_ / 100;
}

}  // namespace kestrel::check
