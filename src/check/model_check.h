// What the model copy will do with a model file: the name typed at
// kestrel's last question, opened and read by kestrel's rules.
#pragma once

#include <string>

#include "check/findings.h"

namespace kestrel::check {

void check_model(const std::string& typed_name, Findings& findings);

}  // namespace kestrel::check
