// MOOG line lists: a title line, then one line a transition: wavelength
// (Å), species as Z.i (26.1 Fe II; 607.0 CN; isotopes after the stage
// digit, 606.01213 for 12C13C, 25.0055 for 55Mn), excitation potential
// (eV, or cm⁻¹ when above 50), log gf (or gf, when no value of the file is
// negative), damping, dissociation energy and an equivalent width; in
// fixed columns (7e10.3) or blank-separated.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "catalogue/chemical_formula.h"
#include "catalogue/line_reader.h"

namespace kestrel::catalogue {

// A MOOG species code: "26.1" Fe II, "606.01213" 12C13C; with its charge.
struct MoogSpecies {
    Species species;
    int charge = 0;
};
std::optional<MoogSpecies> moog_species(std::string_view text);

// The values of a MOOG line, fixed or free: wavelength, species text, ep,
// gf, damping...; false when the line holds no transition.
struct MoogFields {
    std::string_view wavelength, species, ep, gf, damping;
};
bool moog_fields(std::string_view text, MoogFields& fields);

// `gf_column_is_log`: false when no gf of the file is negative (a scan
// before the reading tells it).
std::unique_ptr<LineReader> moog_reader(InputFacts facts, bool gf_column_is_log);

}  // namespace kestrel::catalogue
