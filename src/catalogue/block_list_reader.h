// Turbospectrum line lists: blocks, one a species (and isotope), each
// opened by a quoted header, "'  26.000   '  1   312" (the element, its
// isotope in the decimals; the ion stage, 1 neutral; the block's count of
// lines), and a quoted name line; then one line a transition: wavelength
// (Å, air), lower level energy (eV), log gf, van der Waals damping, the
// upper level's 2J+1, radiative damping, and quoted level names.
#pragma once

#include <memory>
#include <string_view>

#include "catalogue/line_reader.h"

namespace kestrel::catalogue {

bool looks_like_turbospectrum_header(std::string_view text);

std::unique_ptr<LineReader> turbospectrum_reader(InputFacts facts);

}  // namespace kestrel::catalogue
