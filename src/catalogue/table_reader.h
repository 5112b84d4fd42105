// Tables with a header row, comma- or blank-separated: survey line lists
// and other codes' exports. The header names each column's role
// (wavelength, species or formula and ionization, ep, eup, loggf,
// gamma_rad, gamma_stark, vdw, j_low, j_up, ref, label_low, label_up, and
// the isotopes iso1, iso2 with their log fractions x1, x2) and may carry its unit
// ("wavelength_A", "ep(eV)", "wave_vac_nm"); the roles every table of lines
// has are named, and units read, by the rules' table columns, the
// catalogue's own roles on top; --column ROLE=NAME names the rest, and
// --wavelength-unit, --energy-unit and --medium say what a header does not.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/line_reader.h"

namespace kestrel::catalogue {

struct TableSettings {
    std::vector<std::pair<std::string, std::string>> columns;  // ROLE=NAME
    std::optional<WavelengthUnit> wavelength_unit;
    std::optional<EnergyUnit> energy_unit;
};

// True when `text` is a table's header row: a column of wavelengths and
// at least two more of the roles above, by their names.
bool looks_like_table_header(std::string_view text);

std::unique_ptr<LineReader> table_reader(InputFacts facts, TableSettings settings);

}  // namespace kestrel::catalogue
