// The standard descriptors 0, 1 and 2 at the start of a program.
#pragma once

namespace kestrel::records {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes one of them and receives
// console text: prompts to a closed output go nowhere, and a closed input
// reads as its end. To be called first thing, before any file is opened.
// When /dev/null itself cannot be opened, the run ends with report 30 for
// the console unit of that descriptor, before any file is touched.
void open_closed_standard_descriptors();

}  // namespace kestrel::records
