// The transitions among the records of one species code that one typed
// wavelength reaches. Records belong to one transition when their two
// level energies agree, in either order, within half a wavenumber and
// their J values agree. Within a transition, records that carry fractions
// (a log fraction X1 or X2 not zero, or isotopes that differ) are its
// components, and its gf is their sum of 10^(GFLOG + X1 + X2); records
// without fractions are one line listed more than once (two sources): its
// gf is that of the first, and the others are duplicates, not summed.
// Distinct transitions are told apart by their strength, log gf − θχ, χ the
// lower level's energy in eV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/catalogue.h"

namespace kestrel::rules {

// Two level energies agree within this many cm⁻¹.
inline constexpr double same_level_wavenumbers = 0.5;
// A transition is taken for the one measured when it is stronger than
// every other of its window by at least this much.
inline constexpr double clear_strength_margin = 1.0;
// θ = 5040 / Teff; without a model's Teff, that of a solar-type star.
inline constexpr double default_theta = 1.008;
// Fractions of one transition that add up to more than this are said.
inline constexpr double fraction_sum_limit = 1.02;

// The energy of a record's lower level in eV: the lower of its two level
// energies in magnitude (a negative energy marks a predicted level).
double lower_level_ev(const line_catalogue::Line& record);

// θ of a model's effective temperature; the default without one.
double theta_of(std::optional<double> teff);

// What a transition keeps of its first record: the fields that tell it
// apart and those it is told by, no more (a lookup of many lines holds
// dozens of transitions for each).
// NOLINTBEGIN(readability-identifier-naming): the catalogue's field names
struct FirstRecord {
    float WL = 0;
    float GFLOG = 0;
    float E = 0;
    float XJ = 0;
    float EP = 0;
    float XJP = 0;
    std::int16_t ISO1 = 0;  // 3 columns
    std::int16_t ISO2 = 0;
};
// NOLINTEND(readability-identifier-naming)
double lower_level_ev(const FirstRecord& record);

struct Transition {
    std::uint64_t first_line = 0;  // of the band file, its first record
    FirstRecord first{};           // the fields of its first record
    float plain_low = 0;           // the lowest and highest GFLOG of the records
    float plain_high = 0;          //   without fractions
    bool isotopes_differ = false;  // ISO1 or ISO2 not that of the first record
    std::uint64_t records = 0;
    std::uint64_t fractional = 0;  // records with X1 or X2 not zero
    double fractional_gf = 0;      // Σ 10^(GFLOG + X1 + X2) over them
    double all_gf = 0;             // the same over every record
    double fraction_sum = 0;       // Σ 10^(X1 + X2) over the records with fractions
    double all_fraction_sum = 0;   // the same over every record

    double e_low_ev() const { return lower_level_ev(first); }  // χ

    // Components (summed) and duplicates (not), as the records say.
    std::uint64_t components() const;
    std::uint64_t duplicates() const;
    // The transition's log gf, its components summed with their fractions.
    double summed_gflog() const;
    // The sum of its components' fractions; 0 when none carries one.
    double fractions() const;
    // The spread of log gf among its duplicates, dex.
    double duplicate_spread() const { return duplicates() > 0 ? plain_high - plain_low : 0.0; }
    double strength(double theta) const { return summed_gflog() - theta * e_low_ev(); }
};

// The transitions of a window, in the order of their first records, built
// record by record in file order; a few dozen are kept, the others counted.
class Transitions {
public:
    static constexpr std::size_t kept = 64;

    // True when `a` and `b` are records of one transition.
    static bool same_transition(const line_catalogue::Line& a, const line_catalogue::Line& b);
    static bool same_transition(const FirstRecord& a, const line_catalogue::Line& b);

    void add(std::uint64_t line, const line_catalogue::Line& fields);

    const std::vector<Transition>& all() const { return kept_; }
    // Records of transitions beyond the kept ones (each counted, its
    // transition not).
    std::uint64_t records_beyond() const { return beyond_; }
    // The distinct transitions: at least this many.
    std::uint64_t count() const { return kept_.size() + (beyond_ > 0 ? 1 : 0); }

private:
    std::vector<Transition> kept_;
    std::uint64_t beyond_ = 0;
};

// What a lookup's window comes to: several transitions, and whether the
// one taken is not clearly the strongest.
struct Ambiguity {
    bool several = false;
    bool ambiguous = false;
};
Ambiguity judge(const Transitions& transitions, std::size_t taken, double theta);

// The transitions of a window of band file `file` as a JSON array, one
// object each: file, line (its first record), wavelength, e_low_ev,
// summed_gflog, strength and taken (true for transition `taken`; for none
// when `taken` is past the last: a line left out).
std::string transitions_json(const Transitions& transitions, std::string_view file,
                             std::size_t taken, double theta);

}  // namespace kestrel::rules
