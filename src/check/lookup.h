// Looking measured lines up as kestrel would, and telling why one is not
// found: the file and record a lookup takes and the deck cards it would
// write; or what it read, what lies near, and the likely slip.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "check/findings.h"

namespace kestrel::check {

// A measured line as the user would type it at kestrel's prompts.
struct TypedAnswers {
    Place place;             // where the line was given
    std::string wavelength;  // the answer at the wavelength prompt
    std::string code;        // the answer at the code prompt
};

// Looks one line up; false when it is not found or cannot be looked up.
bool look_up(const TypedAnswers& typed, Findings& findings);

// Looks lines up, told in their order, with one scan of each band file for
// all of its lines; false when any is not found.
bool look_up_together(std::span<const TypedAnswers> typed, Findings& findings);

// Looks up the lines of a file of measured lines, one "wavelength [width]
// code" a line ('#' starts a comment); false when any is not found.
bool look_up_lines(const std::string& name, int fd, Findings& findings);

}  // namespace kestrel::check
