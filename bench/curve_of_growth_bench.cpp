// How fast a species' curve of growth is fitted: kestrel-check fits one
// for every species of a table, and a survey's merged table may hold
// 100,000 lines of one species.
//
// The points follow a curve of growth of the usual shape with a scatter of
// about 0.05 dex, one in a hundred spoilt by a factor of 10 (the fit then
// takes several rounds). Beside the fit, its peer: sorting as many
// abscissae once, which every fit must do at least.
//
//   cmake --preset default && cmake --build build --target curve_of_growth_bench
//   build/bench/curve_of_growth_bench
//
// items_per_second counts lines; per_line is the time for one line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "rules/curve_of_growth.h"

namespace {

using kestrel::rules::GrowthPoint;

// A small deterministic generator (splitmix64), the same on every machine.
class Generator {
public:
    double uniform() {
        state_ += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) / 9007199254740992.0;
    }

private:
    std::uint64_t state_ = 20270104;
};

std::vector<GrowthPoint> points(std::size_t lines) {
    Generator g;
    std::vector<GrowthPoint> all(lines);
    for (std::size_t k = 0; k < lines; ++k) {
        const double x = -3 + 5 * g.uniform();
        const double linear = std::pow(10.0, x - 4.0);
        const double flat = std::pow(10.0, -4.6);
        double y = std::log10(1 / (1 / linear + 1 / flat)) + 0.1 * (g.uniform() - 0.5);
        if (k % 100 == 7) y += 1;
        all[k] = {x, y};
    }
    return all;
}

void BM_Fit(benchmark::State& state) {
    const std::vector<GrowthPoint> all = points(static_cast<std::size_t>(state.range(0)));
    std::size_t outliers = 0;
    std::size_t rounds = 0;
    for (auto _ : state) {
        const kestrel::rules::GrowthFit fit = kestrel::rules::fit_curve_of_growth(all);
        outliers = fit.outliers();
        rounds = fit.rounds;
        benchmark::DoNotOptimize(fit.spread);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["per_line"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["outliers"] = static_cast<double>(outliers);
    state.counters["rounds"] = static_cast<double>(rounds);
}
BENCHMARK(BM_Fit)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The peer: one sort of the abscissae.
void BM_SortAbscissae(benchmark::State& state) {
    const std::vector<GrowthPoint> all = points(static_cast<std::size_t>(state.range(0)));
    std::vector<double> x(all.size());
    for (auto _ : state) {
        for (std::size_t k = 0; k < all.size(); ++k)
            x[k] = all[k].x;
        std::sort(x.begin(), x.end());
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["per_line"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SortAbscissae)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
