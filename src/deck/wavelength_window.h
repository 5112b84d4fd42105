// The wavelength window of one lookup: which catalogue wavelengths, as
// they are written, can lie within the tolerance of the typed wavelength.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "deck/catalogue.h"

namespace kestrel::deck {

// The wavelengths within the tolerance of a typed wavelength, as catalogue
// text. A WL field written the usual way (no sign, the point in its column,
// all its decimals) compares like its value once its blanks are read as
// zeros, and the texts whose values lie within the tolerance form one range
// of such texts: a record outside it cannot match, and its WL need not be
// converted at all.
class WavelengthWindow {
public:
    // The columns of WL.
    static constexpr auto width = static_cast<std::size_t>(catalogue::wavelength_field.width);

    explicit WavelengthWindow(float typed_wavelength);
    // False when `field` (the columns of WL of a plain record) certainly
    // lies outside the tolerance; true when it may lie within.
    bool may_match(std::string_view field) const;

private:
    bool usable_ = false;             // false: every WL is converted and compared
    std::uint64_t low_[2] = {0, 0};   // the range's ends, as usual texts
    std::uint64_t high_[2] = {0, 0};  // read as big-endian numbers
};

}  // namespace kestrel::deck
