// What the model copy will do with a model file: the name typed at
// kestrel's last question, opened and read by kestrel's rules.
#pragma once

#include <string>

#include "records/record_file.h"
#include "rules/findings.h"
#include "rules/model_layout.h"

namespace kestrel::check {

using rules::Findings;

void check_model(const std::string& typed_name, Findings& findings);

// What the copy does with the records of `in`, read as the model file `name`'s.
using records::RecordFile;
void check_model_records(const std::string& name, RecordFile& in, Findings& findings);

// The layout of the model file named `typed_name`, read quietly.
using rules::ModelRead;
using rules::read_model_file;

}  // namespace kestrel::check
