// What a model file holds, as its first record tells: the deck's model
// layout starts with a record "TEFF <temperature> GRAVITY <log g> ...", and
// its effective temperature sets θ = 5040 / Teff wherever line strengths
// are compared.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::rules {

struct ModelLayout {
    bool deck_layout = false;
    std::optional<double> teff;     // of a model in the deck's layout
    std::optional<double> gravity;  // log g
};

// The layout of a model file whose first record is `first_record`.
ModelLayout model_layout_of(std::string_view first_record);

// The layout of the model file named `typed_name` as kestrel would open
// it (a relative name from `directory` when one is given, the directory
// the session will run in), read quietly from its first record; not
// readable when it does not open as a regular file: a FIFO or a device is
// never read here, what it gave would be lost to the session.
struct ModelRead {
    bool readable = false;
    ModelLayout layout;
};
ModelRead read_model_file(const std::string& typed_name, const std::string& directory = {});

}  // namespace kestrel::rules
