// A survey's manifest: one star a row, under a header row that names the
// columns star, table, model, velocities and directory (in any order; only
// table and directory must be there), the cells separated by tabs or by
// commas, as the header row is. Blank rows and rows that begin with '#'
// are passed over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrel::front {

struct ManifestRow {
    std::uint64_t line = 0;  // in the manifest, from 1
    std::string star;
    std::string table;
    std::string model;       // empty: the short end
    std::string velocities;  // up to three values separated by blanks; empty: none
    std::string directory;
};

struct ManifestError {
    std::uint64_t line = 0;
    std::string message;
};

// The rows of a manifest, or its first error.
std::variant<std::vector<ManifestRow>, ManifestError> read_manifest(std::string_view text);

}  // namespace kestrel::front
