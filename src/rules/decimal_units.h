// A measured value's text in kestrel's unit, exactly: the angstrom is a
// tenth of a nm and the milliangstrom a tenth of a pm, so a value is
// converted by moving its decimal point one place, never through a binary
// number: 5044.211 A is typed as 504.4211 nm and 74.8 mA as 7.48 pm, the
// very text a person would type at the prompt.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::rules {

// `text`, a decimal number ("5044.211", "-0.5", "5.044211E3"), divided by
// ten as decimal text ("504.4211", "-0.05", "5.044211E2"); an infinity or
// a NaN as it stands; none when the text is no plain decimal number.
std::optional<std::string> tenth_of(std::string_view text);

}  // namespace kestrel::rules
