// The measured widths held against each other: a width too large for an
// abundance line, or of zero and below, is warned of where it is read; the
// lines found are gathered, and each species with enough of them gets its
// empirical curve of growth (rules/curve_of_growth.h), against which a
// width far from the others is a warning that names the width the curve
// expects there, and a likely unit slip.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rules/curve_of_growth.h"
#include "rules/findings.h"
#include "rules/transitions.h"

namespace kestrel::check {

using rules::Findings;
using rules::Place;

// A width of a line found, where it was given, and its point of the curve.
struct MeasuredWidth {
    Place place;
    std::string wavelength;  // as given to the session
    std::string width;
    std::string code;
    float code_value = 0;
    double wavelength_nm = 0;
    double width_pm = 0;
    rules::GrowthPoint point;  // log(gf·λ) − θχ, log(W/λ)
    double theta = rules::default_theta;
    bool theta_from_model = false;
};

// The curve of growth of one species code, as fitted, with its lines.
struct SpeciesCurve {
    float code = 0;
    std::vector<const MeasuredWidth*> lines;
    rules::GrowthFit fit;
};

// Warns of a width above rules::widest_usual_width_pm, and, with
// `zero_or_below`, of a width of zero or below (a table refuses those
// itself). A width that is no number is left to the session.
void warn_of_width(std::string_view width, const Place& place, Findings& findings,
                   bool zero_or_below);

// Fits the curve of growth of every species code with enough lines among
// `widths`, in the order their codes first come; tells each (a note of
// kind curve-of-growth, with the θ its lines were placed by) and each
// width-outlier.
std::vector<SpeciesCurve> tell_width_outliers(const std::vector<MeasuredWidth>& widths,
                                              Findings& findings);

}  // namespace kestrel::check
