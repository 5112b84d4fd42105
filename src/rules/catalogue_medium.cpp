#include "rules/catalogue_medium.h"

#include "rules/air_vacuum.h"

namespace kestrel::rules {

bool written_in_air(double vacuum_nm) {
    return vacuum_nm > lowest_air_wavelength;
}

double vacuum_wavelength(double nm, bool in_air) {
    return in_air ? air_to_vacuum(nm) : nm;
}

double catalogue_wavelength(double nm, bool in_air) {
    const double vacuum = vacuum_wavelength(nm, in_air);
    if (written_in_air(vacuum)) return in_air ? nm : vacuum_to_air(vacuum);
    return vacuum;
}

}  // namespace kestrel::rules
