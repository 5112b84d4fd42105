// What a model file holds, as its first record tells: the deck's model
// layout starts with a record "TEFF <temperature> GRAVITY <log g> ...", and
// its effective temperature sets θ = 5040 / Teff wherever line strengths
// are compared.
#pragma once

#include <optional>
#include <string_view>

namespace kestrel::rules {

struct ModelLayout {
    bool deck_layout = false;
    std::optional<double> teff;     // of a model in the deck's layout
    std::optional<double> gravity;  // log g
};

// The layout of a model file whose first record is `first_record`.
ModelLayout model_layout_of(std::string_view first_record);

}  // namespace kestrel::rules
