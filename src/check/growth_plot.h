// The curves of growth as one picture (kestrel-check --plot): plain SVG
// that any browser opens, one panel a species fitted, with its lines, the
// curve they are judged against, and each outlier marked and labelled with
// its line of the table. Every text from outside (a file name, a typed
// value) is escaped for XML, bytes that are not UTF-8 written as \xNN.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/width_check.h"

namespace kestrel::check {

// The picture of `curves`, the lines of the file `source`.
std::string growth_plot_svg(const std::vector<SpeciesCurve>& curves, std::string_view source);

// Writes `content` as the file `path`: a regular file or a new name beside
// its name, put in place once it is whole, so that a run that fails leaves
// the file that had the name as it was; a FIFO or a device in place. The
// system's error on failure, 0 when written.
int write_plot_file(const std::string& path, std::string_view content);

}  // namespace kestrel::check
