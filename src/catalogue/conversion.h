// One line of a list made into the values of a catalogue record: ångström
// to nm, the catalogue's medium (air above 200 nm, vacuum below), level
// energies in cm⁻¹ with the missing level from the other and the line's
// wavenumber, kestrel's species code, the dampings as logarithms, the
// reference, and where the line came from.
#pragma once

#include <string>

#include "catalogue/record_values.h"
#include "catalogue/source_line.h"

namespace kestrel::catalogue {

struct ConversionSettings {
    bool keep_medium = false;  // write wavelengths in the medium the file gives
    std::string source_name;   // for OTHER1 (empty: left blank)
};

// What became of a van der Waals damping the catalogue's logarithmic
// GAMMAW cannot hold as it is: a packed pair (written rounded where it
// fits, else 0.00), an enhancement factor (0.00).
enum class DampingNote { none, packed_rounded, packed_dropped, factor_dropped };

struct Conversion {
    RecordValues values;
    std::string refusal;  // why the line makes no record; empty when it does
    double vacuum_nm = 0;
    double written_nm = 0;  // before rounding to the record's decimals
    DampingNote damping = DampingNote::none;
    bool upper_level_computed = false;
    bool lower_level_computed = false;
};

Conversion convert(const SourceLine& line, const InputFacts& facts,
                   const ConversionSettings& settings);

}  // namespace kestrel::catalogue
