#include "rules/components.h"

#include <cmath>
#include <limits>

namespace kestrel::deck {

ComponentSearch::ComponentSearch(const TypedLine& typed)
    : typed_(typed), window_(typed.wavelength) {}

void ComponentSearch::examine(std::string_view record, std::uint64_t line) {
    if (plain_record.plain(record)) {
        const std::string_view wl =
            record.substr(catalogue::wavelength_column, WavelengthWindow::width);
        if (!window_.may_match(wl)) return;
        if (!catalogue::within_tolerance(plain_record.real(record, catalogue::wavelength_item),
                                         typed_.wavelength)) {
            return;
        }
    }
    if (!catalogue::read_fields(record, fields_)) return;
    if (!catalogue::matches(fields_.WL, fields_.CODE, typed_.wavelength, typed_.code)) return;
    if (first_.size() < kept) first_.push_back({line, fields_.WL, fields_.GFLOG});
    ++count_;
    summed_gf_ += std::pow(10.0, static_cast<double>(fields_.GFLOG));
}

double ComponentSearch::summed_gflog() const {
    if (count_ == 0) return std::numeric_limits<double>::quiet_NaN();
    return std::log10(summed_gf_);
}

}  // namespace kestrel::deck
