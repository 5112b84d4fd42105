// The slips people make when they type a measured line, as one table of
// transformations of the typed wavelength and code. A line that is not
// found is tried again with each slip undone, alone and in pairs: the
// candidates that are found tell the likely slip.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::rules {

// A typed line as the texts of its two answers.
struct TypedTexts {
    std::string wavelength;
    std::string code;
};

// One kind of slip: a stable identifier, and what the user did, in words.
struct SlipKind {
    std::string_view id;
    std::string_view words;
};

// The slips, in the order they are tried.
enum class SlipId : std::size_t {
    decimal_comma,
    swapped,
    species_name,
    stage_in_tenths,
    angstrom,
    air_for_vacuum,
    vacuum_for_air,
};
extern const std::array<SlipKind, 7> slip_kinds;

// A reading of the typed line with one or two slips undone, and the line
// kestrel would look up had it been typed so.
struct SlipCandidate {
    TypedTexts texts;  // the answers as they would have been typed
    float wavelength = 0;
    float code = 0;
    std::array<SlipId, 2> slips{};
    std::size_t count = 0;  // of `slips`: 1 or 2

    // "a wavelength typed in angstrom rather than nm and an air wavelength ..."
    std::string words() const;
};

// Every candidate of a typed line: each slip that applies, then each pair,
// without repeating a line already among them or the typed line itself.
std::vector<SlipCandidate> slip_candidates(const TypedTexts& typed);

// A candidate that is found may have landed on a record by chance: with n
// records of its code within the window (1 nm wide, centred on the
// candidate's wavelength), a wavelength put anywhere there lies within the
// tolerance of one with the odds 1 - exp(-n * 0.004). A slip is named only
// when those odds are at most 5 %.
inline constexpr float slip_window_half_width = 0.5f;  // nm either side
inline constexpr double slip_odds_named = 0.05;
double slip_odds(std::uint64_t records_in_window);
inline bool slip_named(double odds) {
    return odds <= slip_odds_named;
}

}  // namespace kestrel::rules
