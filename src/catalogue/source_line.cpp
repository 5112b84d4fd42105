#include "catalogue/source_line.h"

namespace kestrel::catalogue {

const char* medium_word(Medium medium) {
    return medium == Medium::air ? "air" : "vacuum";
}

const char* unit_word(WavelengthUnit unit) {
    switch (unit) {
        case WavelengthUnit::angstrom: return "A";
        case WavelengthUnit::nm: return "nm";
        case WavelengthUnit::wavenumber: return "cm-1";
    }
    return "A";
}

const char* unit_word(EnergyUnit unit) {
    return unit == EnergyUnit::ev ? "eV" : "cm-1";
}

const char* origin_word(Origin origin) {
    switch (origin) {
        case Origin::header: return "header";
        case Origin::content: return "content";
        case Origin::option: return "option";
        case Origin::format: return "format";
        case Origin::default_value: return "default";
    }
    return "default";
}

}  // namespace kestrel::catalogue
