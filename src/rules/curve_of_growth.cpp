#include "rules/curve_of_growth.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrel::rules {

namespace {

// A fit that has not settled after this many rounds keeps its last.
constexpr std::size_t most_rounds = 50;
// Fewer lines than this left to fit: the lines flagged stay as they are.
constexpr std::size_t fewest_fitted = 3;
constexpr double picometres_per_nm = 1000.0;

// The curve of the points not excluded: their abscissae pooled, fitted,
// and a lone line at either end left out of it.
GrowthCurve curve_of(std::span<const GrowthPoint> points, const std::vector<std::size_t>& order,
                     const std::vector<bool>& excluded) {
    std::vector<double> x;
    std::vector<double> mean;
    std::vector<double> weight;
    x.reserve(order.size());
    mean.reserve(order.size());
    weight.reserve(order.size());
    for (const std::size_t i : order) {
        if (excluded[i]) continue;
        if (!x.empty() && points[i].x == x.back()) {
            mean.back() += points[i].y;
            weight.back() += 1;
        } else {
            x.push_back(points[i].x);
            mean.push_back(points[i].y);
            weight.push_back(1);
        }
    }
    for (std::size_t k = 0; k < x.size(); ++k)
        mean[k] /= weight[k];
    const std::vector<double> fitted = pool_adjacent_violators(mean, weight);
    std::size_t from = 0;
    std::size_t to = x.size();
    // A block of one line at an end (its value its own, the next one's
    // another) is that line alone.
    if (to - from > 2 && weight[from] == 1 && fitted[from] < fitted[from + 1]) ++from;
    if (to - from > 2 && weight[to - 1] == 1 && fitted[to - 1] > fitted[to - 2]) --to;
    GrowthCurve curve;
    curve.x.assign(x.begin() + static_cast<std::ptrdiff_t>(from),
                   x.begin() + static_cast<std::ptrdiff_t>(to));
    curve.y.assign(fitted.begin() + static_cast<std::ptrdiff_t>(from),
                   fitted.begin() + static_cast<std::ptrdiff_t>(to));
    return curve;
}

double median_of(std::vector<double>& values) {
    if (values.empty()) return 0;
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half),
                     values.end());
    const double upper = values[half];
    if (values.size() % 2 == 1) return upper;
    const double lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
    return (lower + upper) / 2;
}

}  // namespace

double reduced_width(double width_pm, double wavelength_nm) {
    return std::log10(width_pm / picometres_per_nm / wavelength_nm);
}

double width_of_reduced(double reduced, double wavelength_nm) {
    return std::pow(10.0, reduced) * wavelength_nm * picometres_per_nm;
}

double growth_abscissa(double log_gf, double wavelength_nm, double theta, double chi_ev) {
    return log_gf + std::log10(wavelength_nm) - theta * chi_ev;
}

std::vector<double> pool_adjacent_violators(std::span<const double> values,
                                            std::span<const double> weights) {
    struct Block {
        double sum;     // of weight × value
        double weight;  // of its values
        std::size_t count;
        double mean() const { return sum / weight; }
    };
    std::vector<Block> blocks;
    blocks.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double w = i < weights.size() ? weights[i] : 1.0;
        blocks.push_back({values[i] * w, w, 1});
        while (blocks.size() > 1 && blocks[blocks.size() - 2].mean() > blocks.back().mean()) {
            const Block last = blocks.back();
            blocks.pop_back();
            blocks.back().sum += last.sum;
            blocks.back().weight += last.weight;
            blocks.back().count += last.count;
        }
    }
    std::vector<double> fitted;
    fitted.reserve(values.size());
    for (const Block& b : blocks) {
        const double mean = b.mean();
        for (std::size_t k = 0; k < b.count; ++k)
            fitted.push_back(mean);
    }
    return fitted;
}

double GrowthCurve::at(double abscissa) const {
    if (x.empty()) return std::nan("");
    if (abscissa <= x.front()) return y.front();
    if (abscissa >= x.back()) return y.back();
    const std::size_t k =
        static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), abscissa) - x.begin());
    const double along = (abscissa - x[k - 1]) / (x[k] - x[k - 1]);
    return y[k - 1] + along * (y[k] - y[k - 1]);
}

double GrowthCurve::expected(double abscissa, double ordinate) const {
    if (x.empty()) return std::nan("");
    if (abscissa < x.front()) {
        const double low = y.front() - steepest_slope * (x.front() - abscissa);
        return std::clamp(ordinate, low, y.front());
    }
    if (abscissa > x.back()) {
        const double high = y.back() + steepest_slope * (abscissa - x.back());
        return std::clamp(ordinate, y.back(), high);
    }
    return at(abscissa);
}

std::size_t GrowthFit::outliers() const {
    return static_cast<std::size_t>(std::count(outlier.begin(), outlier.end(), true));
}

GrowthFit fit_curve_of_growth(std::span<const GrowthPoint> points) {
    GrowthFit fit;
    if (points.size() < curve_of_growth_lines) {
        fit.refused = "fewer than " + std::to_string(curve_of_growth_lines) + " lines";
        return fit;
    }
    for (const GrowthPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            fit.refused = "a line whose width, wavelength or log gf has no finite logarithm";
            return fit;
        }
    }
    const std::size_t n = points.size();
    // The points by abscissa, those of one abscissa in their order.
    std::vector<std::pair<double, std::size_t>> by_x(n);
    for (std::size_t i = 0; i < n; ++i)
        by_x[i] = {points[i].x, i};
    std::sort(by_x.begin(), by_x.end());
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k)
        order[k] = by_x[k].second;

    std::vector<bool> excluded(n, false);
    std::vector<double> deviations;
    deviations.reserve(n);
    fit.residual.assign(n, 0.0);
    while (true) {
        ++fit.rounds;
        fit.curve = curve_of(points, order, excluded);
        deviations.clear();
        // In the order of their abscissae, each point's place on the curve
        // follows the last one's.
        const GrowthCurve& curve = fit.curve;
        std::size_t knot = 0;
        for (const std::size_t i : order) {
            const GrowthPoint& p = points[i];
            while (knot < curve.x.size() && curve.x[knot] <= p.x)
                ++knot;
            double expected = 0;
            if (knot == 0 || knot == curve.x.size()) {
                expected = curve.expected(p.x, p.y);
            } else {
                const double along =
                    (p.x - curve.x[knot - 1]) / (curve.x[knot] - curve.x[knot - 1]);
                expected = curve.y[knot - 1] + along * (curve.y[knot] - curve.y[knot - 1]);
            }
            fit.residual[i] = p.y - expected;
            if (!excluded[i]) deviations.push_back(std::fabs(fit.residual[i]));
        }
        fit.spread = spread_per_median_deviation * median_of(deviations);
        fit.limit = std::max(width_outlier_floor_dex, width_outlier_spreads * fit.spread);
        std::vector<bool> flagged(n);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            flagged[i] = std::fabs(fit.residual[i]) > fit.limit;
            if (!flagged[i]) ++kept;
        }
        fit.outlier = flagged;
        if (flagged == excluded || kept < fewest_fitted || fit.rounds >= most_rounds) break;
        excluded = std::move(flagged);
    }
    fit.unit_slip.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        if (!fit.outlier[i]) continue;
        // Divided by 10 when it lies above, multiplied when below.
        const double y = points[i].y + (fit.residual[i] > 0 ? -1.0 : 1.0);
        fit.unit_slip[i] = std::fabs(y - fit.curve.expected(points[i].x, y)) <= fit.limit;
    }
    return fit;
}

}  // namespace kestrel::rules
