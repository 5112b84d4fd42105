#include "catalogue/conversion.h"

#include <cmath>

#include "rules/air_vacuum.h"
#include "rules/catalogue_medium.h"

namespace kestrel::catalogue {

namespace {

double in_nm(double wavelength, WavelengthUnit unit) {
    switch (unit) {
        case WavelengthUnit::angstrom: return wavelength / 10.0;
        case WavelengthUnit::nm: return wavelength;
        case WavelengthUnit::wavenumber: return 1e7 / wavelength;
    }
    return wavelength;
}

double in_wavenumbers(double energy, EnergyUnit unit) {
    return unit == EnergyUnit::ev ? energy * rules::wavenumbers_per_ev : energy;
}

// The widest packed pair GAMMAW's columns hold, rounded to its decimals.
bool fits_gammaw(double value) {
    char text[48];
    const auto& span = line_catalogue::spans[item("GAMMAW")];
    return fixed_text(value, span.decimals, text) <= span.width;
}

}  // namespace

Conversion convert(const SourceLine& line, const InputFacts& facts,
                   const ConversionSettings& settings) {
    Conversion out;
    RecordValues& v = out.values;
    if (!(std::isfinite(line.wavelength) && line.wavelength > 0)) {
        out.refusal = "wavelength not a positive number";
        return out;
    }
    // A wavenumber is a vacuum wavelength whatever the file's medium.
    const bool in_air =
        facts.medium == Medium::air && facts.wavelength_unit != WavelengthUnit::wavenumber;
    const double nm = in_nm(line.wavelength, facts.wavelength_unit);
    out.vacuum_nm = rules::vacuum_wavelength(nm, in_air);
    out.written_nm = settings.keep_medium ? nm : rules::catalogue_wavelength(nm, in_air);
    v[item("WL")] = out.written_nm;

    if (line.species <= 0 || line.charge < 0 || line.charge > 99) {
        out.refusal = "no species code";
        return out;
    }
    v[item("CODE")] = line.species + line.charge / 100.0;
    v[item("GFLOG")] = line.gflog;

    // Level energies in cm⁻¹; the one missing from the other and the
    // line's wavenumber, from its vacuum wavelength.
    const double sigma = rules::wavenumber_of(out.vacuum_nm);
    if (!line.e_low && !line.e_up) {
        out.refusal = "no level energy";
        return out;
    }
    double low = 0;
    double up = 0;
    if (line.e_low) low = in_wavenumbers(*line.e_low, facts.energy_unit);
    if (line.e_up) up = in_wavenumbers(*line.e_up, facts.energy_unit);
    if (!line.e_up) {
        // A negative energy marks a predicted level: the size is the energy.
        up = low < 0 ? -(std::fabs(low) + sigma) : low + sigma;
        out.upper_level_computed = true;
    } else if (!line.e_low) {
        low = up < 0 ? -(std::fabs(up) - sigma) : up - sigma;
        out.lower_level_computed = true;
    }
    if (!std::isfinite(low) || !std::isfinite(up) || !std::isfinite(line.gflog)) {
        out.refusal = "a value not a number";
        return out;
    }
    v[item("E")] = low;
    v[item("EP")] = up;
    v[item("XJ")] = line.j_low;
    v[item("XJP")] = line.j_up;
    v.texts[item("LABEL")] = line.label_low;
    v.texts[item("LABELP")] = line.label_up;

    v[item("GAMMAR")] = line.gamma_rad;
    v[item("GAMMAS")] = line.gamma_stark;
    switch (line.vdw_kind) {
        case VanDerWaals::none: v[item("GAMMAW")] = 0; break;
        case VanDerWaals::log: v[item("GAMMAW")] = line.vdw; break;
        case VanDerWaals::packed:
            if (fits_gammaw(line.vdw)) {
                v[item("GAMMAW")] = line.vdw;
                out.damping = DampingNote::packed_rounded;
            } else {
                v[item("GAMMAW")] = 0;
                out.damping = DampingNote::packed_dropped;
            }
            break;
        case VanDerWaals::factor:
            v[item("GAMMAW")] = 0;
            out.damping = DampingNote::factor_dropped;
            break;
    }
    v.texts[item("REF")] = line.ref;
    v[item("ISO1")] = line.iso1;
    v[item("X1")] = line.x1;
    v[item("ISO2")] = line.iso2;
    v[item("X2")] = line.x2;
    // Where the line came from, for the deck's second card.
    if (settings.source_name.size() <= line_catalogue::spans[item("OTHER1")].width) {
        v.texts[item("OTHER1")] = settings.source_name;
    }
    // The line number right-justified, apart from a name that fills OTHER1.
    const std::string number = std::to_string(line.line);
    const std::size_t other2 = line_catalogue::spans[item("OTHER2")].width;
    v.texts[item("OTHER2")] =
        number.size() < other2 ? std::string(other2 - number.size(), ' ') + number : number;
    return out;
}

}  // namespace kestrel::catalogue
