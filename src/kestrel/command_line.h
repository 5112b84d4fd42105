// The command line: kestrel --help and kestrel --version.
#pragma once

namespace kestrel::front {

// With exactly one argument, --help or --version, prints the usage or the
// version on standard output and returns true: the program then ends with
// status 0, having opened no file. Any other command line is ignored
// (false), as it always has been.
bool answer_command_line(int argc, char** argv);

}  // namespace kestrel::front
