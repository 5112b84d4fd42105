#include "rules/air_vacuum.h"

#include <cmath>

namespace kestrel::rules {

double air_refractive_index(double vacuum_nm) {
    // s is the vacuum wavenumber in inverse micrometres.
    const double s = 1000.0 / vacuum_nm;
    const double s2 = s * s;
    return 1.0 + 1e-8 * (8342.13 + 2406030.0 / (130.0 - s2) + 15997.0 / (38.9 - s2));
}

double vacuum_to_air(double vacuum_nm) {
    return vacuum_nm / air_refractive_index(vacuum_nm);
}

double air_to_vacuum(double air_nm) {
    // The index belongs to the vacuum wavelength being sought: each step
    // gains some four orders of magnitude, so a few steps from the air
    // wavelength settle it to the last bits of a double.
    double vacuum = air_nm;
    for (int step = 0; step < 8; ++step) {
        const double next = air_nm * air_refractive_index(vacuum);
        if (next == vacuum || !std::isfinite(next)) break;
        vacuum = next;
    }
    return vacuum;
}

}  // namespace kestrel::rules
