// One transition as a line list gives it, before any conversion: its
// values in the units and the medium its file uses (InputFacts says which,
// and where each came from), with the place it came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrel::catalogue {

enum class Medium { air, vacuum };
enum class WavelengthUnit { angstrom, nm, wavenumber };  // wavenumber: cm⁻¹, in vacuum
enum class EnergyUnit { ev, wavenumber };                // wavenumber: cm⁻¹

// Where an assumption about a file came from.
enum class Origin { header, content, option, format, default_value };

const char* medium_word(Medium medium);
const char* unit_word(WavelengthUnit unit);
const char* unit_word(EnergyUnit unit);
const char* origin_word(Origin origin);

// What a file says of its values, and where each was learnt.
struct InputFacts {
    std::string format;  // "VALD short stellar", "MOOG", ...
    Medium medium = Medium::air;
    Origin medium_from = Origin::default_value;
    WavelengthUnit wavelength_unit = WavelengthUnit::angstrom;
    Origin wavelength_from = Origin::format;
    EnergyUnit energy_unit = EnergyUnit::ev;
    Origin energy_from = Origin::format;
    // Whether the gf values are isotope-scaled already, when the file says.
    std::optional<bool> isotope_scaled;
    Origin isotope_scaled_from = Origin::header;
};

// How a van der Waals damping is given.
enum class VanDerWaals {
    none,    // 0, or not given
    log,     // log10 of the damping constant per perturber at 10,000 K
    packed,  // an ABO pair, sigma.alpha
    factor,  // an enhancement factor over the classical damping
};

struct SourceLine {
    std::uint64_t line = 0;  // the record's first line in its file, from 1
    double wavelength = 0;   // in the file's unit and medium
    // The species: kestrel's element number (or the two, lower first, of a
    // diatomic molecule, 607 for CN) and the charge (0 neutral).
    int species = 0;
    int charge = 0;
    int iso1 = 0;   // mass number of the lower (or only) element's isotope, 0 for none
    int iso2 = 0;   // of the higher element's
    double x1 = 0;  // log10 fractions
    double x2 = 0;
    double gflog = 0;
    std::optional<double> e_low;  // in the file's energy unit
    std::optional<double> e_up;
    double j_low = 0;
    double j_up = 0;
    std::string label_low;
    std::string label_up;
    double gamma_rad = 0;    // log10, 0 none
    double gamma_stark = 0;  // log10, 0 none
    double vdw = 0;
    VanDerWaals vdw_kind = VanDerWaals::none;
    std::string ref;
};

}  // namespace kestrel::catalogue
