// The wavelength window of one lookup: which catalogue wavelengths, as
// they are written, can lie within the tolerance of the typed wavelength.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrel::deck {

// The wavelengths within the tolerance of a typed wavelength, as catalogue
// text. A WL field written the usual way (no sign, the point in its column,
// four decimals) compares like its value once its blanks are read as
// zeros, and the texts whose values lie within the tolerance form one range
// of such texts: a record outside it cannot match, and its WL need not be
// converted at all.
class WavelengthWindow {
public:
    static constexpr std::size_t width = 11;  // the columns of WL

    explicit WavelengthWindow(float typed_wavelength);
    // False when `field` (the 11 columns of WL of a plain record) certainly
    // lies outside the tolerance; true when it may lie within.
    bool may_match(std::string_view field) const;

private:
    bool usable_ = false;             // false: every WL is converted and compared
    std::uint64_t low_[2] = {0, 0};   // the range's ends, as usual texts
    std::uint64_t high_[2] = {0, 0};  // read as big-endian numbers
};

}  // namespace kestrel::deck
