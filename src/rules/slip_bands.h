// The slips' candidates by the band file each is looked up in, and the
// likely slip among those found. Whoever looks candidates up (a batch
// session for the lines of a table, kestrel's words at a terminal, the
// checker) groups them so, and reads each band file once for all the
// candidates in it, with the lines it reads there anyway.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "rules/bands.h"
#include "rules/slips.h"

namespace kestrel::rules {

// The band unit a candidate is looked up in: that of its wavelength, which
// is a number (slip_candidates gives no other).
int slip_band(float wavelength);

// Candidates gathered by band as they are given, each known by a number
// of the caller's (its place in a list of the caller's).
class SlipBands {
public:
    // The candidates of one band file, in the order they were given.
    struct Band {
        int unit = 0;
        std::vector<std::size_t> candidates;
    };

    // Adds candidate `number`, whose line has `wavelength`.
    void add(std::size_t number, float wavelength);

    // The bands that hold any candidate, in the order of the bands.
    std::vector<Band> bands() const;

private:
    std::array<std::vector<std::size_t>, std::size(line_catalogue::bands)> by_band_;
};

// The likely slips of a line not found, among its `candidates`: those that
// are found (`found(k)`) and that chance does not explain (`nearby(k)`:
// the records of the candidate's code in its slip window), of one slip if
// any is, else of two, in the order of the candidates. The first is the
// likely slip a report names.
template <class Found, class Nearby>
std::vector<std::size_t> likely_slips(const std::vector<SlipCandidate>& candidates, Found&& found,
                                      Nearby&& nearby) {
    std::vector<std::size_t> slips;
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}}) {
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (candidates[k].count == count && found(k) && slip_named(slip_odds(nearby(k)))) {
                slips.push_back(k);
            }
        }
        if (!slips.empty()) break;
    }
    return slips;
}

}  // namespace kestrel::rules
