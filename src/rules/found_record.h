// A record found by a read of a band file, known by where it begins, read
// again from there: the batch session reads so the record it takes, and
// the checker the first record of a transition chosen after the read.
#pragma once

#include <cstdint>

#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"

namespace kestrel::rules {

// Reads again, from the file open on `fd`, the record a read found at
// `record_at` for `typed`, into `line`: false when it is not there now (a
// read that fails, a record that does not convert or does not match).
bool read_found_record(int fd, std::uint64_t record_at, const TypedLine& typed,
                       line_catalogue::Line& line);

}  // namespace kestrel::rules
