// The options that tell how to read a table of lines, the same in kestrel
// --lines and kestrel-check --lines, each as --opt=VALUE or --opt VALUE:
//   --column ROLE=NAME      the column of a role (wavelength, width, code,
//                           ep, loggf), by the table's name for it
//   --width-column LABEL    the width's column (one of a star's)
//   --wavelength-unit=nm|A  of a wavelength column with no unit
//   --width-unit=pm|mA      of a width column with no unit
//   --section SECTION       the section of a table with no section header:
//                           PROF, AVER or 'CURV nablog fminlog dablog'
//   --decimal-comma         the table writes decimals with a comma
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "rules/lines_table.h"

namespace kestrel::rules {

struct TakenOption {
    bool taken = false;  // argv[i] is a table option
    std::string error;   // of an option refused: its message
};

// Takes the table option at argv[i], and its value (advancing i past it
// when it is the next argument), into `options`.
TakenOption take_table_option(int argc, char** argv, int& i, TableOptions& options);
TakenOption take_table_option(const std::vector<std::string>& arguments, std::size_t& i,
                              TableOptions& options);

// The lines of --help that tell the table options.
extern const char* const table_options_help;

}  // namespace kestrel::rules
