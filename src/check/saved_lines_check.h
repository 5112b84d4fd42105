// The check of the saved line file: what a replay would put into the deck,
// where it would stop, and every entry that would end it with a report.
#pragma once

#include <string>

#include "check/findings.h"

namespace kestrel::check {

void check_saved_lines(const std::string& name, const std::string& path, Findings& findings);

}  // namespace kestrel::check
