// A number as text with a fixed count of decimals, "614.3410": as the JSON
// records and kestrel-check's findings write a catalogue value.
#pragma once

#include <string>

namespace kestrel::records {

std::string fixed(double value, int decimals);

}  // namespace kestrel::records
