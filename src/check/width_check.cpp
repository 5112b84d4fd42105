#include "check/width_check.h"

#include <cmath>
#include <map>
#include <optional>

#include "records/json.h"
#include "rules/answer_text.h"
#include "rules/chemical_names.h"

namespace kestrel::check {

using rules::counted;
using rules::Finding;
using rules::Findings;
using rules::fixed;
using rules::Place;
using rules::Severity;
namespace kinds = rules::kinds;

namespace {

std::string width_words(double pm) {
    return fixed(pm, pm < 10 ? 2 : 1) + " pm";
}

std::string code_words(float code) {
    std::string words = "code " + fixed(code, 2);
    const std::string name = rules::species_name(code);
    if (!name.empty()) words += " (" + name + ")";
    return words;
}

}  // namespace

void warn_of_width(std::string_view width, const Place& place, Findings& findings,
                   bool zero_or_below) {
    const std::optional<float> read = rules::read_value(width);
    if (!read || std::isnan(*read)) return;
    const double pm = *read;
    if (pm > rules::widest_usual_width_pm) {
        findings.add(Finding{Severity::warning, kinds::width_too_large, place,
                             "a width of " + std::string(width) + " pm (" + fixed(pm * 10, 0) +
                                 " mA) is above " + fixed(rules::widest_usual_width_pm, 0) +
                                 " pm, wider than lines measured for abundances: a width in mA "
                                 "typed as pm?"}
                         .with("width", std::string(width))
                         .with_number("limit_pm", fixed(rules::widest_usual_width_pm, 0)));
    } else if (zero_or_below && pm <= 0) {
        findings.add(Finding{Severity::warning, kinds::width_not_positive, place,
                             "a width of " + std::string(width) +
                                 " pm: zero or below, no width measured; the deck takes it as it "
                                 "stands"}
                         .with("width", std::string(width)));
    }
}

std::vector<SpeciesCurve> tell_width_outliers(const std::vector<MeasuredWidth>& widths,
                                              Findings& findings) {
    std::vector<SpeciesCurve> curves;
    std::map<float, std::size_t> by_code;
    for (const MeasuredWidth& w : widths) {
        const auto [at, added] = by_code.try_emplace(w.code_value, curves.size());
        if (added) curves.push_back({w.code_value, {}, {}});
        curves[at->second].lines.push_back(&w);
    }
    std::vector<SpeciesCurve> fitted;
    for (SpeciesCurve& curve : curves) {
        if (curve.lines.size() < rules::curve_of_growth_lines) continue;
        std::vector<rules::GrowthPoint> points;
        points.reserve(curve.lines.size());
        for (const MeasuredWidth* w : curve.lines)
            points.push_back(w->point);
        curve.fit = rules::fit_curve_of_growth(points);
        if (!curve.fit.refused.empty()) continue;
        const rules::GrowthFit& fit = curve.fit;
        const double theta = curve.lines.front()->theta;
        const bool theta_from_model = curve.lines.front()->theta_from_model;
        const std::string species = code_words(curve.code);
        const std::string theta_words =
            "theta " + fixed(theta, 3) +
            (theta_from_model ? " from the model's TEFF" : ", for want of a model's TEFF");
        findings.add(
            Finding{Severity::note, kinds::curve_of_growth, curve.lines.front()->place,
                    "the curve of growth of " + species + ": " +
                        counted(curve.lines.size(), "line") + " found, spread " +
                        fixed(fit.spread, 3) + " dex, a width further than " + fixed(fit.limit, 2) +
                        " dex from it is an outlier: " + counted(fit.outliers(), "outlier") +
                        "; log(W/lambda) against " + "log(gf lambda) - theta chi, " + theta_words}
                .with_data_object(
                    records::JsonObject()
                        .text("code", fixed(curve.code, 2))
                        .integer("lines", static_cast<std::int64_t>(curve.lines.size()))
                        .number("spread_dex", fixed(fit.spread, 3))
                        .number("limit_dex", fixed(fit.limit, 3))
                        .integer("outliers", static_cast<std::int64_t>(fit.outliers()))
                        .number("theta", fixed(theta, 3))
                        .boolean("theta_from_model", theta_from_model)
                        .done()));
        for (std::size_t k = 0; k < curve.lines.size(); ++k) {
            if (!fit.outlier[k]) continue;
            const MeasuredWidth& w = *curve.lines[k];
            const double residual = fit.residual[k];
            const double expected = rules::width_of_reduced(w.point.y - residual, w.wavelength_nm);
            std::string text = "the width " + w.width + " pm of " + w.wavelength + " " + w.code +
                               " lies " + fixed(std::fabs(residual), 2) + " dex " +
                               (residual > 0 ? "above" : "below") + " the curve of growth of " +
                               species + " (" + counted(curve.lines.size(), "line") + ", limit " +
                               fixed(fit.limit, 2) + " dex): the curve expects " +
                               width_words(expected) + " there";
            if (fit.unit_slip[k]) {
                text += residual > 0 ? "; divided by 10 it fits: likely a unit slip (a width in "
                                       "mA typed as pm)"
                                     : "; multiplied by 10 it fits: likely a unit slip (a width "
                                       "in pm read as mA)";
            }
            findings.add(
                Finding{Severity::warning, kinds::width_outlier, w.place, text}.with_data_object(
                    records::JsonObject()
                        .text("wavelength", w.wavelength)
                        .text("width", w.width)
                        .text("code", w.code)
                        .number("expected_width", fixed(expected, 2))
                        .number("residual_dex", fixed(residual, 3))
                        .boolean("unit_slip", fit.unit_slip[k])
                        .integer("species_lines", static_cast<std::int64_t>(curve.lines.size()))
                        .number("limit_dex", fixed(fit.limit, 3))
                        .done()));
        }
        fitted.push_back(std::move(curve));
    }
    return fitted;
}

}  // namespace kestrel::check
