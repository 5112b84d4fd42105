// The records of a typed line's window: every record of the typed species
// code within the tolerance of the typed wavelength, in file order, and the
// transitions they make (rules/transitions.h). A lookup takes the first;
// the others (hyperfine and isotopic components, the same line from another
// source, other transitions of the species) are never used by the deck. A read of a band file for
// many lines (read_band_for_lines) finds them; this keeps their tally, in constant memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rules/catalogue.h"
#include "rules/transitions.h"

namespace kestrel::rules {

struct Component {
    std::uint64_t line = 0;  // of the band file, from 1
    float wavelength = 0;
    float gflog = 0;
};

class Components {
public:
    // The first few components are kept; the others only counted.
    static constexpr std::size_t kept = 5;

    // Adds record `line` of the band file, a component.
    void add(std::uint64_t line, const line_catalogue::Line& fields);

    // The components found, the first `kept` of them.
    const std::vector<Component>& first() const { return first_; }
    std::uint64_t count() const { return count_; }
    // The transitions of the window; the first is that of the record a
    // lookup takes.
    const Transitions& transitions() const { return transitions_; }
    // The log gf of the first record's transition, its components summed
    // with their fractions; NaN for none.
    double summed_gflog() const;

private:
    std::vector<Component> first_;
    std::uint64_t count_ = 0;
    Transitions transitions_;
};

}  // namespace kestrel::rules
