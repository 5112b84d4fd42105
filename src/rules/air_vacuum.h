// The conversion between wavelengths in air and in vacuum that the major
// line databases use: the refractive index of standard air of Birch and
// Downs in the form Morton (2000) gives, for wavelengths above 200 nm; and
// the one energy unit constant every program reads level energies with.
#pragma once

namespace kestrel::rules {

// The lowest wavelength, in nm, at which wavelengths are given in air.
inline constexpr double lowest_air_wavelength = 200.0;

// Wavenumbers (cm⁻¹) in one electronvolt: a level energy E in cm⁻¹ is
// E / wavenumbers_per_ev in eV.
inline constexpr double wavenumbers_per_ev = 8065.543937;

// The refractive index of standard air at the vacuum wavelength, in nm.
double air_refractive_index(double vacuum_nm);

double vacuum_to_air(double vacuum_nm);
double air_to_vacuum(double air_nm);

}  // namespace kestrel::rules
