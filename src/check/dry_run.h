// The dry run of an answers file (or a transcript): kestrel's own session
// engine run over the answers and the directory's files, only read, the
// deck kept in memory. It tells, answer line by answer line, the question
// each line answers, what kestrel reads of it and what it ignores; where
// and how the session would end; and what the deck would hold.
#pragma once

#include <optional>
#include <string>

#include "check/lookup.h"
#include "rules/findings.h"

namespace kestrel::check {

using rules::Finding;
using rules::Findings;

// Runs the answers read from `fd` (named `name` in the findings), over the
// directory as the session would change it, to the first verdict that
// would end it, as kestrel does. True when the session would end without a
// report and every line it looks up is found. The lines are compared at
// the θ of `settings`, or of the model the answers name when it is in the
// deck's layout. `end` is the finding of the session's end (kind
// session-end), for the caller to tell last, before the summary.
bool dry_run(const std::string& name, int fd, Findings& findings, std::optional<Finding>& end,
             const LookupSettings& settings = {});

}  // namespace kestrel::check
