#include "rules/files.h"

#include <cstdlib>

namespace kestrel::deck {

std::string catalogue_file_name(int unit) {
    const std::string variable = "FORT" + std::to_string(unit);
    if (std::getenv(variable.c_str()) != nullptr) return records::default_unit_name(unit);
    const std::string file = "fort." + std::to_string(unit);
    const char* directory = std::getenv(catalogue_directory_variable);
    if (directory == nullptr || *directory == '\0') return file;
    std::string name = directory;
    if (name.back() != '/') name.push_back('/');
    return name + file;
}

}  // namespace kestrel::deck
