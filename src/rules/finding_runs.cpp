#include "rules/finding_runs.h"

namespace kestrel::rules {

void FindingRuns::add(std::uint64_t line, std::uint64_t key, Finding alone, std::string of_run,
                      std::optional<Finding> then) {
    if (alone.severity == Severity::error) ++errors_;
    if (alone.severity == Severity::warning) ++warnings_;
    if (run_ && run_->alone.kind == alone.kind && run_->key == key && run_->last + 1 == line) {
        run_->last = line;
        return;
    }
    flush();
    run_.emplace(Run{key, line, line, std::move(alone), std::move(of_run), std::move(then)});
}

bool FindingRuns::starts_told_run(std::uint64_t line, std::string_view kind,
                                  std::uint64_t key) const {
    if (run_ && run_->alone.kind == kind && run_->key == key && run_->last + 1 == line)
        return false;
    const auto told = told_.find(kind);
    return told == told_.end() || told->second < told_per_kind;
}

void FindingRuns::flush() {
    if (!run_) return;
    Run run = std::move(*run_);
    run_.reset();
    const std::string_view kind = run.alone.kind;
    const std::uint64_t records = run.last - run.first + 1;
    if (told_[kind] >= told_per_kind) {
        Untold& untold = untold_[kind];
        if (untold.runs == 0) untold.first_line = run.first;
        untold.severity = run.alone.severity;
        ++untold.runs;
        untold.records += records;
        return;
    }
    ++told_[kind];
    if (records == 1) {
        findings_.add(run.alone);
    } else {
        Finding finding(run.alone.severity, kind,
                        {file_, run.first, run.alone.place.column, run.last},
                        "lines " + std::to_string(run.first) + "-" + std::to_string(run.last) +
                            " (" + counted(records, "record") + "): " + run.of_run);
        finding.data = run.alone.data;
        finding.with_number("records", std::to_string(records));
        findings_.add(finding);
    }
    // A diagnosis made from one record holds for a run only.
    if (run.then && records > 1) findings_.add(*run.then);
}

void FindingRuns::finish() {
    flush();
    for (const auto& [kind, untold] : untold_) {
        findings_.add(Finding(untold.severity, kind, {file_, untold.first_line, 0},
                              counted(untold.records, "more record") + " in " +
                                  counted(untold.runs, "more run") +
                                  " from here on have faults of this kind (" + std::string(kind) +
                                  "), not told one by one")
                          .with_number("records", std::to_string(untold.records)));
    }
    untold_.clear();
}

}  // namespace kestrel::rules
