// Groups of catalogue records that one typed line reaches together: records
// of one species code whose wavelengths lie within twice the tolerance of
// each other. A lookup takes the first of its group and the deck never
// sees the others. Found among neighbouring records, as in a list sorted
// by wavelength: a group stays open while records of its code keep
// coming within a bounded window of records, so memory stays constant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rules/key_slot.h"

namespace kestrel::rules {

class ComponentGroups {
public:
    // Records after the last of a group within which it may still grow.
    static constexpr std::uint64_t window = 256;
    // Groups of different codes open at once.
    static constexpr std::size_t open_limit = 64;

    // Wavelengths in units of the last decimal of WL.
    static std::int64_t units(float wavelength);
    // Twice the tolerance, in units: the most two records one typed
    // wavelength reaches lie apart.
    static const std::int64_t reach;

    // A record of code `code` (its text as a key) at `wavelength` (in units).
    void add(std::uint64_t code, std::int64_t wavelength, std::uint64_t line) {
        // In a list sorted by wavelength, most records lie beyond the reach
        // of every open group: then none of them can grow any more, and the
        // new record's group, of one record, is all that stays open. It is
        // only noted, and made a group of open_ when a record comes within
        // its reach.
        if (wavelength - highest_ > reach) {
            if (!alone_) begin_alone();
            alone_code_ = code;
            alone_line_ = line;
            highest_ = wavelength;
            swept_ = line;
            return;
        }
        add_among_open(code, wavelength, line);
    }
    // Closes every group, at the end of the file.
    void finish();

    struct Group {
        std::uint64_t code = 0;
        std::int64_t first_wavelength = 0;  // the lowest, in units
        std::int64_t last_wavelength = 0;   // the highest
        std::uint64_t first_line = 0;
        std::uint64_t last_line = 0;
        std::uint64_t records = 0;
        bool distinct = false;  // not all of one wavelength (those are repeats)
    };
    std::uint64_t groups() const { return groups_; }
    // The largest group found, as an example.
    const Group& example() const { return example_; }

private:
    // A record within the reach of the open groups.
    void add_among_open(std::uint64_t code, std::int64_t wavelength, std::uint64_t line);
    // Closes every open group: a record beyond their reach is alone.
    void begin_alone();
    void close(Group& group);

    // Where the open group of each code stands in open_: a small table of
    // open addressing by the code, so that a record finds its group at the
    // first try or two, in a list whose codes come in no order. A slot is
    // empty unless it is of the current generation, so that forgetting
    // every group is one increment.
    struct Slot {
        std::uint32_t generation = 0;
        std::uint32_t index = 0;
    };
    // Eight slots an open group at the most, so that two codes seldom
    // share a first slot and a search seldom takes a second try.
    static constexpr unsigned slot_bits = 9;
    static constexpr std::size_t slot_count = std::size_t{1} << slot_bits;
    static_assert(slot_count >= 2 * open_limit, "half full at the most");
    static std::size_t slot_of(std::uint64_t code) { return key_slot(code, slot_bits); }
    // The index of the open group of `code`, or open_.size().
    std::size_t find(std::uint64_t code) const;
    void forget_all();
    void remember(std::size_t index);
    // After groups left open_: every remaining one put back in the table.
    void reindex();

    std::array<Slot, slot_count> slots_{};
    std::uint32_t generation_ = 1;
    std::vector<Group> open_;
    std::int64_t highest_ = 0;  // the highest wavelength of the open groups
    // The one group open is of the record seen last, beyond the reach of
    // all before it: not yet in open_.
    bool alone_ = false;
    std::uint64_t alone_code_ = 0;
    std::uint64_t alone_line_ = 0;
    std::size_t growing_ = 0;  // open groups of two records or more
    std::uint64_t groups_ = 0;
    Group example_;
    std::uint64_t swept_ = 0;
};

}  // namespace kestrel::rules
