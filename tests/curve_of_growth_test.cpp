// The curve of growth of one species: the isotonic fit on small exact
// cases, the curve between and beyond its knots, and the robust fit that
// flags planted bad widths (a unit slip among them) and nothing on a clean
// species.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rules/curve_of_growth.h"

namespace kestrel::rules {
namespace {

TEST(PoolAdjacentViolators, SmallExactCases) {
    struct Case {
        const char* name;
        std::vector<double> values;
        std::vector<double> weights;  // none: each 1
        std::vector<double> fitted;
    };
    const Case cases[] = {
        {"Nothing", {}, {}, {}},
        {"One", {3}, {}, {3}},
        {"AlreadyRising", {1, 2, 2, 5}, {}, {1, 2, 2, 5}},
        {"Falling", {3, 2, 1}, {}, {2, 2, 2}},
        {"OneViolation", {1, 3, 2, 4}, {}, {1, 2.5, 2.5, 4}},
        {"PoolThatGrowsBackwards", {1, 4, 2, 0}, {}, {1, 2, 2, 2}},
        {"TwoPools", {2, 1, 6, 4}, {}, {1.5, 1.5, 5, 5}},
        {"Weighted", {4, 1}, {3, 1}, {3.25, 3.25}},
        {"WeightedNoViolation", {1, 4}, {3, 1}, {1, 4}},
        {"TieThenDrop", {2, 2, -1}, {}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pool_adjacent_violators(c.values, c.weights), c.fitted);
    }
}

TEST(GrowthCurve, StraightBetweenKnotsAndBeyondThemBetweenFlatAndSlopeOne) {
    const GrowthCurve curve{{0, 1, 3}, {0, 1, 1.5}};
    EXPECT_EQ(curve.at(0.5), 0.5);
    EXPECT_EQ(curve.at(2), 1.25);
    EXPECT_EQ(curve.at(-1), 0);
    EXPECT_EQ(curve.at(5), 1.5);
    struct Case {
        const char* name;
        double x, y, expected;
    };
    const Case cases[] = {
        {"OnTheCurve", 2, 7, 1.25},       {"BelowWithinTheRange", -1, -0.5, -0.5},
        {"BelowTooLow", -1, -3, -1},      {"BelowAboveFlat", -1, 0.5, 0},
        {"AboveWithinTheRange", 5, 2, 2}, {"AboveTooHigh", 5, 4, 3.5},
        {"AboveUnderFlat", 5, 1, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(curve.expected(c.x, c.y), c.expected);
    }
}

TEST(GrowthCurve, ReducedWidthAndAbscissa) {
    EXPECT_DOUBLE_EQ(reduced_width(5, 500), -5);  // 5 pm at 500 nm
    EXPECT_DOUBLE_EQ(width_of_reduced(-5, 500), 5);
    EXPECT_DOUBLE_EQ(growth_abscissa(-1, 100, 1.008, 2), -1 + 2 - 2.016);
}

// A curve of growth of the usual shape: widths that grow as gf for weak
// lines, flatten, then grow as its square root; and a scatter of a few
// hundredths of a dex that repeats.
double model_width(double x) {
    const double weak = x + 2.5;  // log(W/λ) = x + 2.5 on the linear part
    const double saturated = -4.6;
    const double linear = std::pow(10.0, weak);
    const double flat = std::pow(10.0, saturated);
    const double damping = std::pow(10.0, saturated + 0.5 * (x + 5.5));
    return std::log10(1.0 / (1.0 / linear + 1.0 / flat) + (x > -5.5 ? damping - flat : 0) * 0.3);
}

std::vector<GrowthPoint> species(std::size_t lines, double scatter) {
    std::vector<GrowthPoint> points;
    for (std::size_t k = 0; k < lines; ++k) {
        const double x = -8.5 + 4.0 * static_cast<double>(k) / static_cast<double>(lines - 1) +
                         0.03 * std::sin(3.1 * static_cast<double>(k));
        points.push_back({x, model_width(x) + scatter * std::sin(7.3 * static_cast<double>(k))});
    }
    return points;
}

TEST(CurveOfGrowthFit, ACleanSpeciesFlagsNothing) {
    for (const std::size_t lines : {std::size_t{5}, std::size_t{12}, std::size_t{80}}) {
        for (const double scatter : {0.0, 0.05, 0.1}) {
            SCOPED_TRACE(testing::Message() << lines << " lines, scatter " << scatter);
            const GrowthFit fit = fit_curve_of_growth(species(lines, scatter));
            ASSERT_TRUE(fit.refused.empty());
            EXPECT_EQ(fit.outliers(), 0u);
            EXPECT_EQ(fit.limit, width_outlier_floor_dex);
            for (std::size_t k = 1; k < fit.curve.y.size(); ++k)
                EXPECT_LE(fit.curve.y[k - 1], fit.curve.y[k]);
        }
    }
}

TEST(CurveOfGrowthFit, PlantedBadWidthsStandOutAUnitSlipNamed) {
    struct Planted {
        std::size_t line;
        double shift;  // dex
        bool slip;
    };
    // Ten times too wide (mÅ typed as pm) in the middle and at both ends,
    // ten times too narrow, and a third of the width: no unit slip.
    const Planted planted[] = {
        {0, 1, true}, {7, 1, true}, {15, -1, true}, {22, -0.48, false}, {29, 1, true}};
    std::vector<GrowthPoint> points = species(30, 0.04);
    for (const Planted& p : planted)
        points[p.line].y += p.shift;
    const GrowthFit fit = fit_curve_of_growth(points);
    ASSERT_TRUE(fit.refused.empty());
    EXPECT_EQ(fit.outliers(), std::size(planted));
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.line);
        EXPECT_TRUE(fit.outlier[p.line]);
        EXPECT_EQ(fit.unit_slip[p.line], p.slip);
        // The curve expects about the width before it was spoilt (at an
        // end, the nearest the curve allows).
        EXPECT_NEAR(fit.residual[p.line], p.shift, 0.35);
    }
    EXPECT_GT(fit.rounds, 1u);
    EXPECT_LT(fit.spread, 0.1);
}

TEST(CurveOfGrowthFit, RefusedWithFewLinesOrALogarithmThatIsNotFinite) {
    EXPECT_FALSE(fit_curve_of_growth(species(4, 0)).refused.empty());
    std::vector<GrowthPoint> points = species(6, 0);
    points[2].y = -INFINITY;  // a width of zero
    EXPECT_FALSE(fit_curve_of_growth(points).refused.empty());
}

}  // namespace
}  // namespace kestrel::rules
