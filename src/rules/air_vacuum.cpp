#include "rules/air_vacuum.h"

namespace kestrel::deck {

namespace {
// The refractive index of standard air at the vacuum wavenumber `sigma`,
// in inverse micrometres.
double refractive_index(double sigma) {
    const double s2 = sigma * sigma;
    return 1.0 + 6.4328e-5 + 2.94981e-2 / (146.0 - s2) + 2.5540e-4 / (41.0 - s2);
}
}  // namespace

double vacuum_to_air(double vacuum_nm) {
    return vacuum_nm / refractive_index(1000.0 / vacuum_nm);
}

double air_to_vacuum(double air_nm) {
    // The index depends on the vacuum wavelength being sought: a few
    // steps from the air wavelength settle it far below 0.0001 nm.
    double vacuum = air_nm;
    for (int step = 0; step < 4; ++step)
        vacuum = air_nm * refractive_index(1000.0 / vacuum);
    return vacuum;
}

}  // namespace kestrel::deck
