#include "rules/components.h"

#include <limits>

namespace kestrel::rules {

void Components::add(std::uint64_t line, const line_catalogue::Line& fields) {
    if (first_.size() < kept) first_.push_back({line, fields.WL, fields.GFLOG});
    ++count_;
    transitions_.add(line, fields);
}

double Components::summed_gflog() const {
    if (transitions_.all().empty()) return std::numeric_limits<double>::quiet_NaN();
    return transitions_.all().front().summed_gflog();
}

}  // namespace kestrel::rules
