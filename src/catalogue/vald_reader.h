// VALD extracts, short or long format, "extract stellar" or "extract all":
// quoted, comma-separated fields; the column header (or the request block
// of comments) tells air or vacuum, eV or cm⁻¹, and the format; a long
// record is four lines (values, the two levels' terms, the references);
// after the records, the model, the abundances and the references, none
// of them records.
#pragma once

#include <memory>
#include <string_view>

#include "catalogue/line_reader.h"

namespace kestrel::catalogue {

// True when `text` is a VALD record line: a quoted species, then numbers.
bool looks_like_vald_record(std::string_view text);

std::unique_ptr<LineReader> vald_reader(InputFacts facts);

}  // namespace kestrel::catalogue
