// The checker reads its files record by record as kestrel's units read
// them, through the record layer's reader.
#pragma once

#include "records/record_file.h"

namespace kestrel::check {
using records::RecordFile;
}  // namespace kestrel::check
