// The catalogue's wavelength bands: one catalogue file, on its own unit,
// per band. A band runs from its lowest wavelength (which belongs to it)
// up to the next band's; the first has no lower bound. kestrel, its
// checker, the tests and the tools all take the bands from this table.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>

namespace kestrel::rules::line_catalogue {

struct Band {
    std::int32_t unit;
    float lowest;  // nm
};
inline constexpr Band bands[] = {
    {10, -std::numeric_limits<float>::infinity()},
    {11, 100.0f},
    {12, 150.0f},
    {13, 200.0f},
    {14, 300.0f},
    {15, 400.0f},
    {16, 500.0f},
    {17, 600.0f},
    {18, 800.0f},
};
inline constexpr int first_unit = bands[0].unit;
inline constexpr int last_unit = bands[std::size(bands) - 1].unit;

// Each band starts above the one before it and has a unit of its own.
static_assert([] {
    for (std::size_t i = 1; i < std::size(bands); ++i) {
        if (!(bands[i].lowest > bands[i - 1].lowest)) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (bands[j].unit == bands[i].unit) return false;
        }
    }
    return true;
}());

}  // namespace kestrel::rules::line_catalogue
