// What a band file's records say of themselves: whether WL is in air or in
// vacuum, and whether the level energies are in cm⁻¹. A record's two level
// energies differ by the wavenumber of its line, so |EP - E| - σ, σ the
// wavenumber of WL read as vacuum and as air, is near zero for the medium
// the file is in; the medians of these residuals over the file tell it.
//
// Every record is compared, in constant memory: the residuals are counted
// in fixed histograms of logarithmic bins, each bin with the first line
// that fell in it, and the records whose residual lies at or above a bin's
// lower edge are counted exactly by that bin and those above it. A record
// costs little: its energies read in thousandths of cm⁻¹ from the usual
// "%12.3f" text, the wavelength in units of its last decimal as the check
// has read it already, and the refractive index of air tabled by whole nm.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "rules/findings.h"
#include "rules/record_columns.h"
#include "rules/wavelength_window.h"

namespace kestrel::rules {

// Positive values in bins of 1/32 octave from 2^-16 to 2^24, the smaller
// ones (and zero) in a first bin, the larger in a last; each bin keeps its
// count and the first line that fell in it. 1.0 is a bin's lower edge.
class LogHistogram {
public:
    static constexpr int lowest_exponent = -16;
    static constexpr int octaves = 40;
    static constexpr int per_octave = 32;
    static constexpr std::size_t bins = static_cast<std::size_t>(octaves * per_octave) + 2;

    static std::size_t bin_of(double value) {
        // The exponent and the top five bits of the mantissa of a positive
        // double order as the value does: 1/32 octave each.
        constexpr int shift = 52 - 5;
        constexpr std::int64_t first = (std::int64_t{1023} + lowest_exponent) << 5;
        const std::int64_t at =
            static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(value) >> shift) - first + 1;
        const std::int64_t last = static_cast<std::int64_t>(bins) - 1;
        return static_cast<std::size_t>(at < 0 ? 0 : (at > last ? last : at));
    }
    // The lower edge of a bin (0 for the first), and its middle.
    static double lower_edge_of(std::size_t bin);
    static double middle_of(std::size_t bin);

    void add(std::size_t bin, std::uint32_t line, double value) {
        Bin& b = bins_[bin];
        if (line < b.first_line) {
            b.first_line = line;
            first_value_[bin] = value;
        }
        ++b.count;
    }
    std::uint64_t total() const;
    // The median, to a bin (its middle); 0 without values.
    double median() const;
    // The values in `bin` and those above: their count, their first line
    // and its value.
    struct Above {
        std::uint64_t count = 0;
        std::uint64_t first_line = 0;
        double first_value = 0;
    };
    Above from(std::size_t bin) const;

private:
    struct Bin {
        std::uint32_t count = 0;
        std::uint32_t first_line = ~std::uint32_t{0};
    };
    std::array<Bin, bins> bins_{};
    std::array<double, bins> first_value_{};
};

class EnergyCheck {
public:
    EnergyCheck();

    // The records compared: every one of the first 2^17, then, so that a
    // large file is checked in about the time a lookup's scan of it takes,
    // the first 2^11 of every 2^16 (runs of records that follow each
    // other, so that the components of a transition, which do, are
    // compared together).
    static constexpr std::uint64_t every_record = std::uint64_t{1} << 17;
    static constexpr std::uint64_t run = std::uint64_t{1} << 11;
    static constexpr std::uint64_t run_every = std::uint64_t{1} << 16;
    static bool takes(std::uint64_t line) {
        return line <= every_record || (line & (run_every - 1)) < run;
    }

    // Record `line` of code key `code` whose WL is usual, `units` of its
    // last decimal, and whose level energies' fields (12 columns each)
    // start at `e_field` and `ep_field`. A record's energies written the
    // usual way are read here; any other way, by the general reader.
    void add_usual(std::uint64_t line, std::uint64_t code, std::int64_t units, const char* e_field,
                   const char* ep_field) {
        std::int64_t e = 0;
        std::int64_t ep = 0;
        if (!usual_energy(e_field, e) || !usual_energy(ep_field, ep)) {
            add_text(line, code, static_cast<double>(units) / rules::wavelength_text::units_per_nm,
                     {e_field, energy_width}, {ep_field, energy_width});
            return;
        }
        enter(line, code, static_cast<double>(units), e, ep);
    }
    // Record `line`: WL in nm and the two level energies in cm⁻¹ (as the
    // file says), read by the general reader.
    void add(std::uint64_t line, std::uint64_t code, double wavelength, double e, double ep);
    // The same with the energies' texts.
    void add_text(std::uint64_t line, std::uint64_t code, double wavelength, std::string_view e,
                  std::string_view ep);

    // One finding of the file's medium, one of its energy units when they
    // are not cm⁻¹, one of the records whose energies do not fit. The
    // records still waiting for a later component are counted first.
    void tell(const std::string& file, Findings& findings);

    // Reads a plain real field's text as a double.
    static double plain_double(std::string_view field);

    static constexpr std::size_t energy_width = 12;

private:
    // A record waiting for a later component of its transition: a record
    // of the same code and energies at another wavelength makes both
    // exempt (hyperfine components); one that a record of other energies
    // turns out of its slot is counted then.
    struct Waiting {
        std::int64_t e = 0;
        std::int64_t ep = 0;
        std::uint64_t code = 0;
        double units = 0;  // WL in units of 1e-4 nm
        std::uint32_t line = 0;
        std::uint32_t state = 0;  // empty, waiting, or exempt with a component
    };
    static constexpr std::uint32_t empty = 0, waiting = 1, exempt = 2;
    static constexpr std::size_t slots = 1024;

    // Energies in thousandths of cm⁻¹, their magnitudes; `units` as above.
    void enter(std::uint64_t line, std::uint64_t code, double units, std::int64_t e,
               std::int64_t ep) {
        if (e == ep || !(units > 0) || line > ~std::uint32_t{0}) return;
        last_line_ = line;
        Waiting& w = waiting_[slot_of(e, ep)];
        if (w.state != empty && w.e == e && w.ep == ep && w.code == code) {
            if (w.units != units) {
                exempt_ += w.state == waiting ? 2 : 1;
                w.state = exempt;
                return;
            }
            // The same line listed again: counted as it comes.
            count(static_cast<std::uint32_t>(line), units, e, ep);
            return;
        }
        if (w.state == waiting) count(w.line, w.units, w.e, w.ep);
        w = {e, ep, code, units, static_cast<std::uint32_t>(line), waiting};
    }
    static std::size_t slot_of(std::int64_t e, std::int64_t ep) {
        const std::uint64_t h = (static_cast<std::uint64_t>(e) * 0x9e3779b97f4a7c15u) ^
                                (static_cast<std::uint64_t>(ep) * 0xc2b2ae3d27d4eb4fu);
        return static_cast<std::size_t>(h >> (64 - 10));
    }
    static_assert(slots == std::size_t{1} << 10);

    // The residuals of one record, counted.
    void count(std::uint32_t line, double units, std::int64_t e, std::int64_t ep) {
        // With q = |EP - E| (thousandths) × units, a record whose WL is in
        // vacuum has q = 10^14 exactly, one in air q = 10^14 / n; the
        // residual in cm⁻¹ is |q - that| / (1000 units).
        const double q = static_cast<double>(e > ep ? e - ep : ep - e) * units;
        const Nm& nm = nm_[nm_of(units)];
        const double vacuum_off = std::abs(q - exact_q);
        const double air_off = std::abs(q - nm.air_q);
        const double per_cm = 1.0 / (1000.0 * units);
        const double vacuum_residual = vacuum_off * per_cm;
        const double air_residual = air_off * per_cm;
        vacuum_.add(LogHistogram::bin_of(vacuum_residual), line, vacuum_residual);
        air_.add(LogHistogram::bin_of(air_residual), line, air_residual);
        ratio_.add(LogHistogram::bin_of(q * (1.0 / exact_q)), line, 0);
        ++nm_counts_[nm_of(units)];
        vacuum_records_ += vacuum_off < nm.third ? 1 : 0;
        air_records_ += air_off < nm.third ? 1 : 0;
    }
    static constexpr double exact_q = 1e14;
    static constexpr std::size_t tabled_nm = 4096;
    static std::size_t nm_of(double units) {
        const double nm = units * (1.0 / rules::wavelength_text::units_per_nm);
        return nm < static_cast<double>(tabled_nm - 1) ? static_cast<std::size_t>(nm)
                                                       : tabled_nm - 1;
    }
    // Of each whole nm: q of a record in air, and a third of the
    // difference between air and vacuum, in q.
    struct Nm {
        double air_q = 0;
        double third = 0;
    };

    std::vector<Nm> nm_;
    std::vector<std::uint32_t> nm_counts_;
    std::vector<Waiting> waiting_;
    LogHistogram vacuum_;               // |ΔE - σ(WL as vacuum)|, cm⁻¹
    LogHistogram air_;                  // |ΔE - σ(WL as air)|
    LogHistogram ratio_;                // ΔE / σ(vacuum): 1 for cm⁻¹, 1/8065.5 for eV
    std::uint64_t air_records_ = 0;     // within a third of the air-vacuum difference, as air
    std::uint64_t vacuum_records_ = 0;  // as vacuum
    std::uint64_t exempt_ = 0;          // hyperfine components
    std::uint64_t last_line_ = 0;       // compared
};

}  // namespace kestrel::rules
