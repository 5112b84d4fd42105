// The medium of the catalogue's wavelengths: a band file holds air
// wavelengths above 200 nm and vacuum wavelengths at and below it, as the
// public line lists do; the bound is on the vacuum wavelength. A line's
// wavenumber (and so the distance between its levels) comes from its
// vacuum wavelength.
#pragma once

namespace kestrel::rules {

// True when a line of vacuum wavelength `vacuum_nm` is written in air.
bool written_in_air(double vacuum_nm);

// The vacuum wavelength of a wavelength given in air (`in_air`) or vacuum.
double vacuum_wavelength(double nm, bool in_air);

// The catalogue's wavelength of a line given in air or vacuum: unchanged
// when it is given in the medium the catalogue writes it in.
double catalogue_wavelength(double nm, bool in_air);

// The wavenumber, cm⁻¹, of a vacuum wavelength in nm: 10⁷ / λ.
inline double wavenumber_of(double vacuum_nm) {
    return 1e7 / vacuum_nm;
}

}  // namespace kestrel::rules
