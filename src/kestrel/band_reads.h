// One read of a band file for many measured lines, with what a batch
// session's report tells of each: how its own lookup from the first record
// ends, the record it takes, the records of its code within the tolerance,
// the codes of the other records there; and, for the slips' candidates
// looked up in the same read, how each one's own lookup ends and how many
// records of its code lie within the window a slip's odds are counted in.
// The batch session reads its own lines so; a survey reads the lines of
// all its stars together.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"
#include "rules/found_record.h"
#include "rules/transition_choice.h"
#include "rules/transitions.h"

namespace kestrel::front {

using namespace rules;

// What a report tells of a line beyond how its lookup ended, filled by a
// read with any setting.
struct LineDetails {
    // Of a line found: WL, CODE and GFLOG of the record taken.
    float taken_wavelength = 0;
    float taken_code = 0;
    float taken_gflog = 0;
    std::uint64_t candidates = 0;  // with `components`: the records that match it
    // The codes of records of other codes within the tolerance, the first
    // few distinct ones in the file's order, and how many there are.
    std::array<float, 3> other_codes{};
    std::uint32_t other_count = 0;
    // Of a line found: its window's transitions, as the report tells them,
    // and the fields of the record taken that the deck's cards cannot write.
    std::string transitions = "[]";
    std::vector<std::string> field_overflow;
};

// The transitions of a found line's window, held from its read until the
// session has chosen among them: the transitions its records make, and
// where each one's first record begins in the file.
struct LineWindow {
    Transitions transitions;
    std::vector<std::uint64_t> first_at;  // bytes, of each kept transition
    // Of a line with details: the fields of each kept transition's first
    // record that the deck's cards cannot write.
    std::vector<std::vector<std::string>> first_overflow;
};

// What one read finds for one line: a few dozen bytes, the record taken
// known by where it stands in its file (read again where it is needed).
struct LineFound {
    LineLookup lookup;                   // the typed line in; its end and counter out
    std::uint64_t record_at = 0;         // of a line found: where its record begins, in bytes
    LineDetails* details = nullptr;      // where a read with any setting tells more
    std::unique_ptr<LineWindow> window;  // with `components`, of a line found

    // Back to a line not yet read: its typed line and its details' place kept.
    void forget() {
        lookup = LineLookup{lookup.typed};
        record_at = 0;
        window.reset();
        if (details != nullptr) *details = LineDetails{};
    }
};

// A slip's candidate looked up with the lines of a read: the line as it
// would have been typed in; how its own lookup from the first record ends,
// and the records of its code in its slip window (rules/slips.h), out.
struct CandidateFound {
    LineLookup lookup;
    std::uint32_t code_nearby = 0;

    // Back to a candidate not yet read: it finds nothing.
    void forget() {
        lookup = LineLookup{lookup.typed};
        code_nearby = 0;
    }
};

struct BandReadSettings {
    bool components = false;  // read to the file's end: every line's matches and transitions
    bool others = false;      // note the other codes at each line's wavelength
};

// Reads the catalogue file `path` once for all `lines` and `candidates`;
// false when it cannot be read here (a FIFO, refused, or a read that fails
// part way: the lines' ends are then not to be used). A device is read as
// a file. Without any setting or candidate the read stops as soon as every
// line has ended; otherwise it reads the whole file, and every line has
// its details.
bool read_band(const std::string& path, std::span<LineFound* const> lines,
               const BandReadSettings& settings, std::span<CandidateFound* const> candidates = {});

}  // namespace kestrel::front
