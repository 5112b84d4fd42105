/*
 * Turns each gflog back into gf before adding, since logarithms do not add: two components of
 * -1.00 give log10(0.2), about -0.70.
 */
#include "rules/components.h"

#include <cmath>
#include <limits>

namespace kestrel::deck {

void Components::add(std::uint64_t line, const catalogue::Line& fields) {
    if (first_.size() < kept) first_.push_back({line, fields.WL, fields.GFLOG});
    ++count_;
    summed_gf_ += std::pow(10.0, static_cast<double>(fields.GFLOG));
}

double Components::summed_gflog() const {
    if (count_ == 0) return std::numeric_limits<double>::quiet_NaN();
    return std::log10(summed_gf_);
}

}  // namespace kestrel::deck
