// The standard conversion between wavelengths in air and in vacuum that
// astronomers use (the IAU's, from Edlen's formula for the refractive
// index of standard air), for wavelengths above 200 nm.
#pragma once

namespace kestrel::deck {

// The lowest wavelength, in nm, at which wavelengths are given in air.
inline constexpr double lowest_air_wavelength = 200.0;

double vacuum_to_air(double vacuum_nm);
double air_to_vacuum(double air_nm);

}  // namespace kestrel::deck
