#include "catalogue/moog_reader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "catalogue/line_fields.h"

namespace kestrel::catalogue {

namespace {

// An excitation potential above this is in cm⁻¹, as MOOG takes it.
constexpr double highest_ev = 50.0;

bool blank(std::string_view text) {
    return trimmed(text).empty();
}

}  // namespace

std::optional<MoogSpecies> moog_species(std::string_view text) {
    text = trimmed(text);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    std::string_view decimals =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (whole.empty() || whole.size() > 4 ||
        whole.find_first_not_of("0123456789") != std::string_view::npos ||
        decimals.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    MoogSpecies out;
    const int number = std::stoi(std::string(whole));
    out.species.number = number;
    out.charge = decimals.empty() ? 0 : decimals[0] - '0';
    const std::string_view masses = decimals.empty() ? decimals : decimals.substr(1);
    auto mass = [](std::string_view digits) {
        return digits.empty() ? 0 : std::stoi(std::string(digits));
    };
    if (number >= 100) {
        const int low = number / 100;
        const int high = number % 100;
        if (low < 1 || high < low) return std::nullopt;
        // MOOG's own lists give a molecule's masses two digits a nucleus
        // (606.01213, 112.00124) where the notes we follow say three: the
        // digits are shared equally between the two nuclei, lower Z first,
        // which reads both.
        if (masses.size() % 2 != 0) return std::nullopt;
        out.species.iso1 = mass(masses.substr(0, masses.size() / 2));
        out.species.iso2 = mass(masses.substr(masses.size() / 2));
    } else {
        if (number < 1) return std::nullopt;
        out.species.iso1 = mass(masses);
    }
    return out;
}

bool moog_fields(std::string_view text, MoogFields& f) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // Fixed columns, ten a value, when every column of ten holds a number
    // or nothing; else blank-separated words.
    bool fixed = text.size() > 30;
    std::string_view chunk[7];
    for (std::size_t k = 0; k < 7 && fixed; ++k) {
        chunk[k] = k * 10 < text.size() ? text.substr(k * 10, 10) : std::string_view{};
        if (!blank(chunk[k]) && !number_of(chunk[k])) fixed = false;
    }
    if (fixed && !blank(chunk[0]) && !blank(chunk[1]) && !blank(chunk[3])) {
        f = {trimmed(chunk[0]), trimmed(chunk[1]), trimmed(chunk[2]), trimmed(chunk[3]),
             trimmed(chunk[4])};
        return true;
    }
    thread_local std::vector<std::string_view> all;
    split_fields(text, Separator::blanks, '\0', all);
    // The first five: wavelength, species, excitation, log gf, damping.
    std::string_view words[5];
    const std::size_t count = std::min<std::size_t>(all.size(), 5);
    std::copy_n(all.begin(), count, words);
    if (count < 4) return false;
    for (std::size_t k = 0; k < count; ++k) {
        if (!number_of(words[k])) return false;
    }
    f = {words[0], words[1], words[2], words[3], words[4]};
    return true;
}

namespace {

class MoogReader final : public LineReader {
public:
    MoogReader(InputFacts facts_, bool gf_column_is_log)
        : LineReader(std::move(facts_)), gf_is_log_(gf_column_is_log) {
        facts.format = gf_is_log_ ? "MOOG" : "MOOG (gf column: no value negative, read as gf)";
        facts.wavelength_unit = WavelengthUnit::angstrom;
        facts.wavelength_from = Origin::format;
        facts.energy_unit = EnergyUnit::ev;
        facts.energy_from = Origin::format;
    }

    void read(std::uint64_t number, std::string_view text, LineSink& sink) override {
        if (number == 1) return;  // the title
        if (blank(text)) return;
        MoogFields f;
        if (!moog_fields(text, f)) {
            sink.refuse(number, "not a MOOG line (wavelength, species, ep, log gf)", text);
            return;
        }
        const auto species = moog_species(f.species);
        if (!species) {
            sink.refuse(number, "species not a MOOG code (Z.i)", text);
            return;
        }
        SourceLine line;
        line.line = number;
        line.wavelength = *number_of(f.wavelength);
        line.species = species->species.number;
        line.charge = species->charge;
        line.iso1 = species->species.iso1;
        line.iso2 = species->species.iso2;
        const double ep = f.ep.empty() ? 0 : *number_of(f.ep);
        InputFacts line_facts = facts;
        // MOOG's own switch: an excitation potential above 50 is in cm⁻¹.
        if (ep > highest_ev) {
            line_facts.energy_unit = EnergyUnit::wavenumber;
        }
        line.e_low = ep;
        const double gf = *number_of(f.gf);
        if (gf_is_log_) {
            line.gflog = gf;
        } else if (gf > 0) {
            line.gflog = std::log10(gf);
        } else {
            sink.refuse(number, "gf of zero (the column is gf: no value of the file is negative)",
                        text);
            return;
        }
        if (!f.damping.empty()) {
            const double d = *number_of(f.damping);
            line.vdw = d;
            if (d < 0)
                line.vdw_kind = VanDerWaals::log;
            else if (d > 20)
                line.vdw_kind = VanDerWaals::packed;
            else if (d > 0)
                line.vdw_kind = VanDerWaals::factor;
        }
        sink.take(line, line_facts);
    }

private:
    bool gf_is_log_;
};

}  // namespace

std::unique_ptr<LineReader> moog_reader(InputFacts facts, bool gf_column_is_log) {
    return std::make_unique<MoogReader>(std::move(facts), gf_column_is_log);
}

}  // namespace kestrel::catalogue
