// The empirical curve of growth of one species: each measured line's
// reduced width log(W/λ) against log(gf·λ) − θχ (λ in nm, χ its lower
// level in eV), fitted as a curve that never falls, robustly, so that a few
// bad widths do not bend it.
//
// The fit is isotonic (pool adjacent violators, lines of one abscissa
// pooled first); it is made again without the lines it flags until the
// lines flagged stay the same. The spread is 1.4826 × the median absolute
// residual of the lines fitted (σ of a normal scatter), and a line is an
// outlier when it lies further than max(0.3 dex, 4 × the spread) from the
// curve. A width that fits once divided or multiplied by 10 is a likely
// unit slip (mÅ typed as pm, or the reverse).
//
// Between its fitted abscissae the curve is the straight line between
// them. Beyond them it is only known to lie between flat and rising as fast
// as gf itself (slope 1, the weak-line part; a curve of growth never grows
// faster): a line there is expected at the nearest value of that range. A
// lone line at either end would set the curve there by itself alone; it
// is judged against the curve of the others, that way.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace kestrel::rules {

// A species needs this many lines for a curve of growth.
inline constexpr std::size_t curve_of_growth_lines = 5;
// A line further than max(floor, spreads × spread) from the curve is an outlier.
inline constexpr double width_outlier_floor_dex = 0.3;
inline constexpr double width_outlier_spreads = 4.0;
// σ of a normal scatter from its median absolute deviation.
inline constexpr double spread_per_median_deviation = 1.4826;
// Wider than this (pm) is seldom measured for an abundance: said wherever a width is read.
inline constexpr double widest_usual_width_pm = 50.0;
// A curve of growth rises no faster than this.
inline constexpr double steepest_slope = 1.0;

// The reduced width log10(W/λ), W in pm and λ in nm.
double reduced_width(double width_pm, double wavelength_nm);
// The width in pm of a reduced width at λ.
double width_of_reduced(double reduced, double wavelength_nm);
// The abscissa log10(gf·λ) − θχ, λ in nm and χ in eV.
double growth_abscissa(double log_gf, double wavelength_nm, double theta, double chi_ev);

// The least-squares non-decreasing fit of `values`, in their order, each
// with its weight (all positive): pool adjacent violators. One fitted
// value per value.
std::vector<double> pool_adjacent_violators(std::span<const double> values,
                                            std::span<const double> weights);

// A curve that never falls: straight between its knots (x increasing, y
// non-decreasing).
struct GrowthCurve {
    std::vector<double> x;
    std::vector<double> y;
    // The curve at `abscissa`, flat beyond its knots; NaN without knots.
    double at(double abscissa) const;
    // Where the curve expects a line at `abscissa` whose ordinate is
    // `ordinate`: on the curve between its knots, and beyond them the value
    // nearest to `ordinate` between flat and slope steepest_slope.
    double expected(double abscissa, double ordinate) const;
};

struct GrowthPoint {
    double x = 0;  // log(gf·λ) − θχ
    double y = 0;  // log(W/λ)
};

// What the fit of one species comes to; `refused` says why there is none.
struct GrowthFit {
    std::string refused;  // empty when fitted
    GrowthCurve curve;    // the curve the lines are judged against
    // Point by point, in the order given: the residual y − curve (dex),
    // whether it is an outlier, and whether it fits once its width is
    // divided (residual above) or multiplied (below) by 10.
    std::vector<double> residual;
    std::vector<bool> outlier;
    std::vector<bool> unit_slip;
    double spread = 0;  // dex, of the lines fitted
    double limit = 0;   // dex: max(floor, spreads × spread)
    std::size_t rounds = 0;
    std::size_t outliers() const;
};

// Fits the points of one species: refused with fewer than
// curve_of_growth_lines points, or a point that is not finite.
GrowthFit fit_curve_of_growth(std::span<const GrowthPoint> points);

}  // namespace kestrel::rules
