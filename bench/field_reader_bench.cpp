// How fast catalogue records are read: the lookup reads every record of a
// band file, whole, until a line matches, so this is kestrel's hot path.
//
// A fixed buffer of realistic 166-column catalogue records (valid fields,
// varying values, always the same for a given count) is read one record
// after another, as the lookup does: find the line end, then read the
// record by the catalogue layout into the catalogue variables.
//
//   cmake --preset default && cmake --build build --target field_reader_bench
//   build/bench/field_reader_bench
//
// items_per_second counts records, bytes_per_second the record bytes with
// their line feeds, and per_record is the time for one record.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "records/layout.h"
#include "records/text.h"
#include "rules/catalogue.h"
#include "rules/program_variables.h"

namespace {

using kestrel::records::format_records;
using kestrel::records::Text;
using kestrel::rules::line_catalogue::record;

// The catalogue variables are the program's own, read by the deck's own
// reader of a whole catalogue record.
using kestrel::rules::ProgramVariables;
using kestrel::rules::line_catalogue::read_fields;

// A small deterministic generator (splitmix64), the same on every machine.
class Generator {
public:
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // An integer in [low, high].
    std::int32_t between(std::int32_t low, std::int32_t high) {
        const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low + 1);
        return static_cast<std::int32_t>(low + static_cast<std::int64_t>(next() % span));
    }
    // A value in [low, high] with `decimals` decimals, as a float.
    float decimal(std::int32_t low, std::int32_t high, int decimals) {
        float scale = 1;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
        const auto steps = static_cast<std::int32_t>(static_cast<float>(high - low) * scale);
        return static_cast<float>(low) + static_cast<float>(between(0, steps)) / scale;
    }
    template <class T, std::size_t N>
    const T& pick(const std::array<T, N>& choices) {
        return choices[next() % N];
    }

private:
    std::uint64_t state_ = 0x6b657374726c;
};

constexpr std::array<std::string_view, 8> level_labels{"d7s 5D", "d6s2 a5D", "d6s4s 5F", "d7p z5G",
                                                       "2p 2P",  "3d 2D",    "s2p 2P",   "X1+ 0"};
constexpr std::array<std::string_view, 6> references{"K88", "K14", "NBS", "GUS", "RU", "FMW"};

// `count` records, each with its line feed: a band file from 500 to 600 nm
// in wavelength order, with the species, energies and damping constants of
// a real line list.
std::string make_catalogue(std::size_t count) {
    Generator g;
    std::string out;
    out.reserve(count * 167);
    auto append = [&](std::string_view line, bool line_end) {
        out.append(line);
        if (line_end) out.push_back('\n');
    };
    for (std::size_t i = 0; i < count; ++i) {
        kestrel::rules::line_catalogue::Line f;
        f.WL = 500.0f + 100.0f * static_cast<float>(i) / static_cast<float>(count) +
               static_cast<float>(g.between(0, 99)) * 1e-5f;
        f.GFLOG = g.decimal(-6, 1, 3);
        f.CODE = static_cast<float>(g.between(1, 28)) + static_cast<float>(g.between(0, 2)) / 100;
        f.E = g.decimal(0, 90000, 3);
        if (g.between(0, 9) == 0) f.E = -f.E;  // a predicted level
        f.XJ = static_cast<float>(g.between(0, 20)) / 2;
        f.LABEL = g.pick(level_labels);
        f.EP = (f.E < 0 ? -f.E : f.E) + 1e7f / f.WL;
        f.XJP = f.XJ + static_cast<float>(g.between(-1, 1));
        if (f.XJP < 0) f.XJP = 0;
        f.LABELP = g.pick(level_labels);
        f.GAMMAR = g.decimal(6, 9, 2);
        f.GAMMAS = g.decimal(-7, -3, 2);
        f.GAMMAW = g.between(0, 4) == 0 ? 0.0f : g.decimal(-8, -6, 2);
        f.REF = g.pick(references);
        if (g.between(0, 19) == 0) {  // a hydrogen-like line with its levels
            f.NBLO = g.between(1, 9);
            f.NBUP = f.NBLO + g.between(1, 9);
        }
        if (g.between(0, 9) == 0) {  // isotopic components
            f.ISO1 = g.between(1, 120);
            f.X1 = g.decimal(-2, 0, 3);
            f.ISO2 = g.between(1, 120);
            f.X2 = g.decimal(-2, 0, 3);
            f.ISOSHIFT = g.between(-9999, 9999);
        }
        f.LANDE = g.between(0, 3000);
        f.LANDEG = g.between(0, 3000);
        if (g.between(0, 9) == 0) {  // configuration notes
            f.OTHER1 = g.pick(level_labels);
            f.OTHER2 = g.pick(level_labels);
        }
        f.ALPHA = static_cast<float>(g.between(0, 400)) / 1000;
        std::apply([&](const auto&... fields) { format_records(append, record, fields...); },
                   kestrel::rules::line_catalogue::fields_of(f));
    }
    return out;
}

void read_catalogue_records(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string catalogue = make_catalogue(count);

    ProgramVariables fields;
    for (auto _ : state) {
        std::string_view rest = catalogue;
        while (!rest.empty()) {
            const std::size_t feed = rest.find('\n');
            if (!read_fields(rest.substr(0, feed), fields)) {
                state.SkipWithError("a generated record does not read");
                return;
            }
            benchmark::DoNotOptimize(&fields);
            benchmark::ClobberMemory();
            rest.remove_prefix(feed + 1);
        }
    }
    const auto records = static_cast<std::int64_t>(count);
    state.SetItemsProcessed(state.iterations() * records);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(catalogue.size()));
    state.counters["per_record"] = benchmark::Counter(
        static_cast<double>(records),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 20,000 records (3.3 MB) are about one band file of a real line list.
BENCHMARK(read_catalogue_records)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
