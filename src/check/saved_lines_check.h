// The check of the saved line file: what a replay would put into the deck,
// where it would stop, and every entry that would end it with a report.
#pragma once

#include <string>

#include "records/record_file.h"
#include "rules/findings.h"

namespace kestrel::check {

using rules::Findings;

using records::RecordFile;

void check_saved_lines(const std::string& name, const std::string& path, Findings& findings);
// The same for the records of `in`, read as the file `name`'s.
void check_saved_line_records(const std::string& name, RecordFile& in, Findings& findings);

}  // namespace kestrel::check
