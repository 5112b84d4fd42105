// The components of a typed line: every record of the typed species code
// within the tolerance of the typed wavelength, in file order. A lookup
// takes the first; the others (hyperfine and isotopic components, repeats,
// blends of one species) are never used by the deck, and their summed gf
// tells what the one taken leaves out. A read of a band file for many
// lines (read_band_for_lines) finds them; this keeps their tally, in
// constant memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rules/catalogue.h"

namespace kestrel::deck {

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
    void add(std::uint64_t line, const catalogue::Line& fields);

    // The components found, the first `kept` of them.
    const std::vector<Component>& first() const { return first_; }
    std::uint64_t count() const { return count_; }
    // log10 of the sum of gf over every component; NaN for none.
    double summed_gflog() const;

private:
    std::vector<Component> first_;
    std::uint64_t count_ = 0;
    double summed_gf_ = 0;
};

}  // namespace kestrel::deck
