// Consecutive records of a file with the same flaw are one finding, with
// a count and the range of their lines; a damaged file is told in a few
// lines, not one per record. After a few runs of one kind, further runs
// of it are only counted, and told once at the end of the file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "rules/findings.h"

namespace kestrel::rules {

class FindingRuns {
public:
    // Runs of one kind told one by one; the rest are counted.
    static constexpr std::uint64_t told_per_kind = 10;

    FindingRuns(std::string file, Findings& findings)
        : file_(std::move(file)), findings_(findings) {}
    ~FindingRuns() { finish(); }
    FindingRuns(const FindingRuns&) = delete;
    FindingRuns& operator=(const FindingRuns&) = delete;

    // The flaw of one record. `key` tells flaws of one kind apart (two
    // different fields that do not convert are two flaws). `alone` is
    // the finding of the record by itself; `of_run` the text of a run of
    // them, after "lines A-B (N records): ". `then` follows a run's
    // finding (a diagnosis made from its first record).
    void add(std::uint64_t line, std::uint64_t key, Finding alone, std::string of_run,
             std::optional<Finding> then = std::nullopt);

    // True when a flaw of `kind` and `key` at `line` would start a run
    // that is told: the time to make a diagnosis of it.
    bool starts_told_run(std::uint64_t line, std::string_view kind, std::uint64_t key) const;

    // Says the last run and what was only counted.
    void finish();

    // The number of flawed records of each severity so far.
    std::uint64_t errors() const { return errors_; }
    std::uint64_t warnings() const { return warnings_; }

private:
    void flush();

    struct Run {
        std::uint64_t key;
        std::uint64_t first;
        std::uint64_t last;
        Finding alone;
        std::string of_run;
        std::optional<Finding> then;
    };
    struct Untold {
        Severity severity;
        std::uint64_t runs = 0;
        std::uint64_t records = 0;
        std::uint64_t first_line = 0;
    };
    std::string file_;
    Findings& findings_;
    std::optional<Run> run_;
    std::map<std::string_view, std::uint64_t> told_;
    std::map<std::string_view, Untold> untold_;
    std::uint64_t errors_ = 0;
    std::uint64_t warnings_ = 0;
};

}  // namespace kestrel::rules
