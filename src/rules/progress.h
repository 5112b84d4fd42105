// A progress line on standard error while a large file is read, on a
// terminal only: "kestrel-check: reading fort.15: 42%", rewritten in place
// and wiped before each finding and at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "rules/findings.h"

namespace kestrel::rules {

class Progress {
public:
    // Shown for files of at least this many bytes.
    static constexpr std::uint64_t large_file = 256ull * 1024 * 1024;

    // Each finding told to `findings` meanwhile wipes the line first.
    Progress(std::string name, std::uint64_t size, Findings& findings);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Called often: cheap unless a new percentage is due.
    void at(std::uint64_t bytes) {
        if (shown_ && bytes >= next_) show(bytes);
    }
    // Wipes the line; the next call of at() draws it again.
    void wipe();

private:
    void show(std::uint64_t bytes);

    std::string name_;
    std::uint64_t size_;
    Findings& findings_;
    bool shown_ = false;
    bool drawn_ = false;
    std::uint64_t next_ = 0;
};

}  // namespace kestrel::rules
