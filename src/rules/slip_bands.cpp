#include "rules/slip_bands.h"

#include "rules/catalogue.h"

namespace kestrel::rules {

int slip_band(float wavelength) {
    return line_catalogue::truncate(line_catalogue::band_unit(wavelength, 0.0f));
}

void SlipBands::add(std::size_t number, float wavelength) {
    const int unit = slip_band(wavelength);
    for (std::size_t b = 0; b < by_band_.size(); ++b) {
        if (line_catalogue::bands[b].unit == unit) {
            by_band_[b].push_back(number);
            return;
        }
    }
}

std::vector<SlipBands::Band> SlipBands::bands() const {
    std::vector<Band> bands;
    for (std::size_t b = 0; b < by_band_.size(); ++b) {
        if (!by_band_[b].empty()) bands.push_back({line_catalogue::bands[b].unit, by_band_[b]});
    }
    return bands;
}

}  // namespace kestrel::rules
