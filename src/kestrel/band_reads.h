// One read of a band file for many measured lines, with what a batch
// session's report tells of each: how its own lookup from the first record
// ends, the record it takes, the records of its code within the tolerance,
// the codes of the other records there, and, for the slips' candidates,
// how many records of the code lie within the window a slip's odds are
// counted in. The batch session reads its own lines so; a survey reads the
// lines of all its stars together.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"

namespace kestrel::deck {

// What one read finds for one line.
struct LineFound {
    LineLookup lookup;             // the typed line in; its end and counter out
    catalogue::Line taken{};       // of a line found: the record taken
    std::uint64_t candidates = 0;  // with `components`: the records that match it
    // The codes of records of other codes within the tolerance, the first
    // few distinct ones in the file's order, and how many there are.
    std::array<float, 3> other_codes{};
    std::uint32_t other_count = 0;
    std::uint32_t code_nearby = 0;  // with `nearby`: records of the code in the slip window
};

struct BandReadSettings {
    bool components = false;  // read to the file's end and count every line's matches
    bool others = false;      // note the other codes at each line's wavelength
    bool nearby = false;      // count the records of each line's code in the slip window
};

// Reads the catalogue file `path` once for all `lines`; false when it
// cannot be read here (a FIFO, refused, or a read that fails part way: the
// lines' ends are then not to be used). A device is read as a file. Without any
// setting the read stops as soon as every line has ended.
bool read_band(const std::string& path, std::span<LineFound* const> lines,
               const BandReadSettings& settings);

}  // namespace kestrel::deck
