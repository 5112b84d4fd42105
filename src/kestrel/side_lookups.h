// Lookups made only for the words kestrel says at a terminal: the records
// right after a found one, and the likely slip behind a line not found.
// Each reads the unit's file through a reader of its own, by position: it
// leaves every unit where it stands, keeps its lock, and never ends the
// session; a file it cannot read tells nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "rules/catalogue_scan.h"
#include "rules/slips.h"
#include "rules/transitions.h"

namespace kestrel::front {

using namespace rules;

// How many records right after record `found_line` of catalogue unit
// `unit` are more records of the typed line (its code, within the
// tolerance), up to the first that is not and never past the scan limit.
std::uint64_t components_right_after(int unit, std::uint64_t found_line, const TypedLine& typed);

// The same records with the one found, `found` at `found_line`: their
// count and the transitions they make.
struct WindowRightAfter {
    std::uint64_t more = 0;
    Transitions transitions;
};
WindowRightAfter window_right_after(int unit, std::uint64_t found_line, const TypedLine& typed,
                                    const line_catalogue::Line& found);

// A slip that explains a line not found: the line as it would have been
// typed, found at `line` of the file of `unit`.
struct SlipFound {
    SlipCandidate candidate;
    int unit = 0;
    std::string path;
    std::uint64_t line = 0;
    double odds = 0;  // that the line is found so by chance
};

// The first candidate of `typed` (in the order the slips are tried) that a
// lookup from the first record of its band's file would find, and that
// chance does not explain (rules/slip_bands.h).
std::optional<SlipFound> likely_slip(const TypedTexts& typed);

}  // namespace kestrel::front
