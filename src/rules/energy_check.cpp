#include "rules/energy_check.h"

#include <algorithm>
#include <cmath>

#include "rules/air_vacuum.h"
#include "rules/catalogue.h"

namespace kestrel::rules {

namespace {

// σ in cm⁻¹ of a vacuum wavelength in nm.
double wavenumber(double vacuum_nm) {
    return 1e7 / vacuum_nm;
}

// The records below this many nm are in vacuum by convention; the air
// formula holds above it, and the air reading of a record below takes the
// index there.
constexpr double lowest_air = rules::lowest_air_wavelength;

double air_index(double nm) {
    return rules::air_refractive_index(std::max(nm, lowest_air));
}

}  // namespace

double LogHistogram::lower_edge_of(std::size_t bin) {
    if (bin == 0) return 0;
    const std::size_t at = bin - 1;
    const int exponent = lowest_exponent + static_cast<int>(at / per_octave);
    const double fraction = 1.0 + static_cast<double>(at % per_octave) / per_octave;
    return std::ldexp(fraction, exponent);
}

double LogHistogram::middle_of(std::size_t bin) {
    if (bin == 0) return 0;
    if (bin == bins - 1) return lower_edge_of(bin);
    return 0.5 * (lower_edge_of(bin) + lower_edge_of(bin + 1));
}

std::uint64_t LogHistogram::total() const {
    std::uint64_t total = 0;
    for (const Bin& b : bins_)
        total += b.count;
    return total;
}

double LogHistogram::median() const {
    const std::uint64_t all = total();
    if (all == 0) return 0;
    const std::uint64_t half = (all + 1) / 2;
    std::uint64_t seen = 0;
    for (std::size_t bin = 0; bin < bins; ++bin) {
        seen += bins_[bin].count;
        if (seen >= half) return middle_of(bin);
    }
    return middle_of(bins - 1);
}

LogHistogram::Above LogHistogram::from(std::size_t first) const {
    Above a;
    for (std::size_t bin = first; bin < bins; ++bin) {
        const Bin& b = bins_[bin];
        if (b.count == 0) continue;
        a.count += b.count;
        if (a.first_line == 0 || b.first_line < a.first_line) {
            a.first_line = b.first_line;
            a.first_value = first_value_[bin];
        }
    }
    return a;
}

double EnergyCheck::plain_double(std::string_view field) {
    bool negative = false;
    bool point = false;
    std::uint64_t digits = 0;
    int scale = 0;
    for (const char c : field) {
        if (c >= '0' && c <= '9') {
            if (digits < (std::uint64_t{1} << 59)) {
                digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
                if (point) ++scale;
            } else if (!point) {
                --scale;
            }
        } else if (c == '.') {
            point = true;
        } else if (c == '-') {
            negative = true;
        }
    }
    const double value = static_cast<double>(digits) / std::pow(10.0, scale);
    return negative ? -value : value;
}

EnergyCheck::EnergyCheck() : nm_(tabled_nm), nm_counts_(tabled_nm, 0), waiting_(slots) {
    for (std::size_t at = 0; at < tabled_nm; ++at) {
        // n of the middle of the nm, which changes σ in air by far less
        // than the energies' last decimal across it.
        const double n = air_index(static_cast<double>(at) + 0.5);
        nm_[at].air_q = exact_q / n;
        nm_[at].third = (exact_q - nm_[at].air_q) / 3;
    }
}

void EnergyCheck::add(std::uint64_t line, std::uint64_t code, double wavelength, double e_read,
                      double ep_read) {
    if (!std::isfinite(e_read) || !std::isfinite(ep_read) || std::fabs(e_read) > 1e12 ||
        std::fabs(ep_read) > 1e12 || !std::isfinite(wavelength) || wavelength > 1e9) {
        return;
    }
    enter(line, code, wavelength * rules::wavelength_text::units_per_nm,
          std::llround(std::fabs(e_read) * 1000), std::llround(std::fabs(ep_read) * 1000));
}

void EnergyCheck::add_text(std::uint64_t line, std::uint64_t code, double wavelength,
                           std::string_view e, std::string_view ep) {
    add(line, code, wavelength, plain_double(e), plain_double(ep));
}

void EnergyCheck::tell(const std::string& file, Findings& findings) {
    for (Waiting& w : waiting_) {
        if (w.state == waiting) count(w.line, w.units, w.e, w.ep);
        w.state = empty;
    }
    // Too few records say nothing of a file.
    constexpr std::uint64_t enough = 5;
    const std::uint64_t records = vacuum_.total();
    if (records < enough) return;
    // σ / ΔE: 1 for cm⁻¹; 8065.5 for eV. Within a tenth either way.
    const double ratio = 1.0 / ratio_.median();
    const Place place{file, 0, 0};
    const auto near = [](double value, double to) { return std::fabs(value / to - 1) < 0.1; };
    if (!near(ratio, 1.0)) {
        const bool ev = near(ratio, rules::wavenumbers_per_ev);
        const std::string about = std::isfinite(ratio) ? fixed(ratio, ratio < 10 ? 2 : 0) : "0";
        findings.add(Finding{Severity::warning, kinds::energy_units, place,
                             std::string("the level energies E and EP ") +
                                 (ev ? "read as eV, not cm-1: " : "are not in cm-1: ") +
                                 "the wavenumber of WL is about " + about +
                                 " times the difference of the two energies over the median of " +
                                 counted(records, "record") +
                                 (ev ? " (1 eV is 8065.544 cm-1)" : "") +
                                 "; kestrel writes them into the deck as they are"}
                         .with("unit", ev ? "eV" : "other")
                         .with_number("records", std::to_string(records))
                         .with_number("ratio", about));
        return;
    }
    std::uint64_t half = (records + 1) / 2;
    std::size_t median_nm = 0;
    for (std::uint64_t seen = 0; median_nm + 1 < tabled_nm; ++median_nm) {
        seen += nm_counts_[median_nm];
        if (seen >= half) break;
    }
    const double median_wavelength = static_cast<double>(median_nm) + 0.5;
    const double sigma = wavenumber(median_wavelength);
    const double n = air_index(median_wavelength);
    const double air_vacuum = sigma - sigma / n;
    const double vacuum_median = vacuum_.median();
    const double air_median = air_.median();
    std::string medium = "unknown";
    if (std::min(vacuum_median, air_median) < air_vacuum / 3) {
        medium = air_median < vacuum_median ? "air" : "vacuum";
    }
    const bool below = median_wavelength < lowest_air;
    const double shift = median_wavelength * (n - 1);
    const std::string medians =
        "median residual of |EP - E| against the wavenumber of WL: " + fixed(air_median, 3) +
        " cm-1 read in air, " + fixed(vacuum_median, 3) + " cm-1 read in vacuum, over " +
        counted(records, "record") + ", at a median wavelength of " + fixed(median_wavelength, 1) +
        " nm";
    Severity severity = Severity::note;
    std::string text;
    if (medium == "unknown") {
        text = "WL reads as neither air nor vacuum: the " + medians +
               ", where air and vacuum differ by " + fixed(air_vacuum, 3) + " cm-1";
    } else if (medium == "air" && !below) {
        text = "WL is in air, as typed wavelengths usually are: the " + medians;
    } else if (medium == "vacuum" && below) {
        text = "WL is in vacuum, as wavelengths below 200 nm are: the " + medians;
    } else if (medium == "vacuum") {
        severity = Severity::warning;
        text = "WL is in vacuum, not air: the " + medians + "; here vacuum wavelengths lie " +
               fixed(shift, 4) + " nm above air, so a line typed in air lies beyond the lookup's " +
               "tolerance of " + fixed(rules::line_catalogue::tolerance, 3) +
               " nm and is not found, or takes another record";
    } else {
        severity = Severity::warning;
        text = "WL is in air below 200 nm, where wavelengths are given in vacuum: the " + medians;
    }
    findings.add(Finding{severity, kinds::wavelength_medium, place, text}
                     .with("medium", medium)
                     .with_number("records", std::to_string(records))
                     .with_number("air_records", std::to_string(air_records_))
                     .with_number("vacuum_records", std::to_string(vacuum_records_))
                     .with_number("exempt_records", std::to_string(exempt_))
                     .with_number("air_median", fixed(air_median, 3))
                     .with_number("vacuum_median", fixed(vacuum_median, 3)));
    if (medium == "unknown") return;
    const LogHistogram& own = medium == "air" ? air_ : vacuum_;
    // The limit, max(1 cm-1, 5 × the median), taken up to a bin's lower
    // edge: every record at or above it is counted, none below.
    const double wanted = std::max(1.0, 5 * own.median());
    std::size_t from = LogHistogram::bin_of(wanted);
    if (LogHistogram::lower_edge_of(from) < wanted && from + 1 < LogHistogram::bins) ++from;
    const double limit = LogHistogram::lower_edge_of(from);
    const LogHistogram::Above off = own.from(from);
    if (off.count == 0) return;
    const std::string among = last_line_ <= every_record
                                  ? std::string()
                                  : "among the records compared (every one of the first " +
                                        grouped(every_record) + ", then the first " + grouped(run) +
                                        " of every " + grouped(run_every) + "), ";
    findings.add(Finding{Severity::warning,
                         kinds::energy_mismatch,
                         {file, off.first_line, 0},
                         among + counted(off.count, "record") +
                             " whose level energies differ from the " + "wavenumber of WL (in " +
                             medium + ") by " + fixed(limit, 3) + " cm-1 or more, the first by " +
                             fixed(off.first_value, 3) +
                             " cm-1 (hyperfine components, which share their energies, "
                             "exempt): E, EP or WL is wrong in " +
                             (off.count == 1 ? "it" : "them")}
                     .with_number("records", std::to_string(off.count))
                     .with_number("first_line", std::to_string(off.first_line))
                     .with_number("limit", fixed(limit, 3)));
}

}  // namespace kestrel::rules
