// The shared rules behind the likely slips: species written as names, the
// table of slips tried alone and in pairs, and what kestrel reads of an
// answer and what it ignores.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/air_vacuum.h"
#include "rules/answer_text.h"
#include "rules/chemical_names.h"
#include "rules/slip_bands.h"
#include "rules/slips.h"

namespace kestrel::rules {
namespace {

// A case without a code is a text the lookup must refuse, which is different from a code of zero.
struct Named {
    const char* text;
    std::optional<float> code;
};

TEST(Species, NamesInEveryConventionGiveTheCatalogueCode) {
    const Named cases[] = {
        {"Fe II", 26.01f},        {"FeII", 26.01f},        {"Fe 2", 26.01f},
        {"Fe+", 26.01f},          {"Fe", 26.00f},          {"Fe I", 26.00f},
        {"Fe2+", 26.02f},         {"Fe III", 26.02f},      {"Ba II", 56.01f},
        {"H I", 1.00f},           {"CH", 106.00f},         {"TiO", 822.00f},
        {"OH", 108.00f},          {"C2", 606.00f},         {"CH+", 106.01f},
        {"MgH", 112.00f},         {"H III", std::nullopt}, {"Xx", std::nullopt},
        {"26.01", std::nullopt},  {"", std::nullopt},      {"fe", std::nullopt},
        {"II III", std::nullopt},
    };
    for (const Named& c : cases) {
        EXPECT_EQ(species_code_of_name(c.text), c.code) << c.text;
    }
    EXPECT_EQ(species_code_of_tenths("26.1"), 26.01f);
    EXPECT_EQ(species_code_of_tenths("26.0"), std::nullopt);
    EXPECT_EQ(species_code_of_tenths("26.01"), std::nullopt);
    EXPECT_EQ(species_name(26.01f), "Fe II");
    EXPECT_EQ(species_name(822.00f), "TiO");
    EXPECT_EQ(species_name(606.00f), "C2");
    EXPECT_EQ(species_name(0.0f), "");
}

// Looks for an exact match, slips in the order given. The floats are compared with no tolerance,
// so expected values must round to the very same float. `slips` must hold one or two entries: the
// first is read unconditionally, the second when the count is not 1.
bool has_candidate(const std::vector<SlipCandidate>& candidates, float wavelength, float code,
                   std::vector<SlipId> slips) {
    for (const SlipCandidate& c : candidates) {
        if (c.wavelength != wavelength || c.code != code || c.count != slips.size()) continue;
        if (c.slips[0] == slips[0] && (c.count == 1 || c.slips[1] == slips[1])) return true;
    }
    return false;
}

TEST(Slips, EachAloneAndInPairsWithoutRepeats) {
    const std::vector<SlipCandidate> angstrom_air = slip_candidates({"6141.709", "56.01"});
    EXPECT_TRUE(has_candidate(angstrom_air, 614.1709f, 56.01f, {SlipId::angstrom}));
    EXPECT_TRUE(has_candidate(angstrom_air, static_cast<float>(air_to_vacuum(614.1709)), 56.01f,
                              {SlipId::angstrom, SlipId::air_for_vacuum}));
    const std::vector<SlipCandidate> swapped = slip_candidates({"26.01", "7245.7047"});
    EXPECT_TRUE(has_candidate(swapped, 7245.7047f, 26.01f, {SlipId::swapped}));
    EXPECT_TRUE(has_candidate(swapped, 724.5705f, 26.01f, {SlipId::swapped, SlipId::angstrom}));
    const std::vector<SlipCandidate> named = slip_candidates({"614,17", "Fe II"});
    EXPECT_TRUE(
        has_candidate(named, 614.17f, 26.01f, {SlipId::decimal_comma, SlipId::species_name}));
    // No candidate is the typed line itself, and none comes twice.
    for (const std::vector<SlipCandidate>* all : {&angstrom_air, &swapped, &named}) {
        for (std::size_t a = 0; a < all->size(); ++a) {
            EXPECT_FALSE((*all)[a].wavelength == 6141.709f && (*all)[a].code == 56.01f);
            for (std::size_t b = a + 1; b < all->size(); ++b) {
                EXPECT_FALSE((*all)[a].wavelength == (*all)[b].wavelength &&
                             (*all)[a].code == (*all)[b].code);
            }
        }
    }
    // Below the lowest air wavelength, air and vacuum are one.
    for (const SlipCandidate& c : slip_candidates({"150.0", "26"})) {
        EXPECT_NE(c.slips[0], SlipId::air_for_vacuum);
        EXPECT_NE(c.slips[0], SlipId::vacuum_for_air);
    }
}

// The candidates are grouped by the band each is looked up in, the bands
// in order and each band's candidates in the order given; the likely slip
// is one of a single slip when any is found and not explained by chance.
TEST(Slips, GroupedByBandAndTheLikelyOneChosen) {
    SlipBands grouped;
    const float wavelengths[] = {614.1709f, 26.01f, 99.99f, 100.0f, 614.3f, 1500.0f};
    for (std::size_t k = 0; k < std::size(wavelengths); ++k)
        grouped.add(k, wavelengths[k]);
    std::vector<std::pair<int, std::vector<std::size_t>>> bands;
    for (const SlipBands::Band& band : grouped.bands())
        bands.emplace_back(band.unit, band.candidates);
    EXPECT_EQ(bands, (std::vector<std::pair<int, std::vector<std::size_t>>>{
                         {10, {1, 2}}, {11, {3}}, {17, {0, 4}}, {18, {5}}}));

    // 6141.709 56.01: of one slip, the angstrom reading; of two, angstrom
    // and air.
    const std::vector<SlipCandidate> candidates = slip_candidates({"6141.709", "56.01"});
    const auto index_of = [&](std::vector<SlipId> slips) {
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (candidates[k].count == slips.size() && candidates[k].slips[0] == slips[0] &&
                (slips.size() == 1 || candidates[k].slips[1] == slips[1])) {
                return k;
            }
        }
        ADD_FAILURE() << "no such candidate";
        return std::size_t{0};
    };
    const std::size_t one = index_of({SlipId::angstrom});
    const std::size_t two = index_of({SlipId::angstrom, SlipId::air_for_vacuum});
    struct Case {
        std::vector<std::size_t> found;
        std::uint64_t nearby;  // records of the code in each one's window
        std::vector<std::size_t> likely;
    };
    const Case cases[] = {
        {{one, two}, 1, {one}},  // one slip before two
        {{two}, 1, {two}},
        {{one, two}, 13, {}},     // 1 - exp(-13 * 0.004) = 5.1 %: chance explains it
        {{one, two}, 12, {one}},  // 4.7 %: named
        {{}, 1, {}},
    };
    for (const Case& c : cases) {
        const std::vector<std::size_t> likely = likely_slips(
            candidates,
            [&](std::size_t k) {
                return std::find(c.found.begin(), c.found.end(), k) != c.found.end();
            },
            [&](std::size_t) { return c.nearby; });
        EXPECT_EQ(likely, c.likely) << c.nearby;
    }
}

// Air and vacuum wavelengths of well-measured lines (Na D, H alpha, Ca II H,
// in nm, as published to 0.0001 nm) agree with the conversion within two
// units of their last digit, and the two ways undo each other far below
// that.
TEST(AirVacuum, KnownLinesAndTheWayBack) {
    const std::pair<double, double> air_vacuum[] = {
        {588.9950, 589.1583}, {589.5924, 589.7558}, {656.2797, 656.4610}, {396.8469, 396.9591}};
    for (const auto& [air, vacuum] : air_vacuum) {
        EXPECT_NEAR(vacuum_to_air(vacuum), air, 2e-4) << vacuum;
        EXPECT_NEAR(air_to_vacuum(air), vacuum, 2e-4) << air;
    }
    for (double nm = 200.0; nm < 100000.0; nm *= 1.37) {
        EXPECT_NEAR(air_to_vacuum(vacuum_to_air(nm)), nm, 1e-9) << nm;
        EXPECT_GT(nm - vacuum_to_air(nm), 0.0) << nm;
    }
}

struct Answer {
    const char* text;
    std::size_t values;
    const char* answer;  // the words concerned
    const char* read;    // empty: nothing is ignored
    const char* ignored;
    const char* corrected;
};

TEST(AnswerText, WhatIsReadAndWhatIsIgnored) {
    const Answer cases[] = {
        {"0,62", 1, "0,62", "0", ",62", "0.62"},
        {"  7,5  ", 1, "7,5", "7", ",5", "7.5"},
        {"614.1,26", 1, "614.1,26", "614.1", ",26", ""},
        {"1.5 2.5", 1, "1.5 2.5", "1.5", "2.5", ""},
        {"1.5, 2.5", 1, "1.5, 2.5", "1.5", ", 2.5", ""},
        {"1 2 3 4", 3, "1 2 3 4", "1 2 3", "4", ""},
        // Every number after the values read, up to a remark or a slash.
        {"2 1.0 1.5 2.0", 1, "2 1.0 1.5 2.0", "2", "1.0 1.5 2.0", ""},
        {"12,5 7   from the paper", 1, "12,5 7", "12", ",5 7", "12.5"},
        {"1.0, 1.5 / 2.0", 1, "1.0, 1.5", "1.0", ", 1.5", ""},
        {"1        VTUR: yes", 1, "", "", "", ""},
        {"0.62", 1, "", "", "", ""},
        {"1.5 / 2.5", 1, "", "", "", ""},
        {"", 1, "", "", "", ""},
    };
    for (const Answer& c : cases) {
        const std::optional<IgnoredText> ignored = ignored_text(c.text, c.values);
        if (std::string(c.read).empty()) {
            EXPECT_FALSE(ignored) << c.text;
            continue;
        }
        ASSERT_TRUE(ignored) << c.text;
        EXPECT_EQ(ignored->answer, c.answer) << c.text;
        EXPECT_EQ(ignored->read, c.read) << c.text;
        EXPECT_EQ(ignored->ignored, c.ignored) << c.text;
        EXPECT_EQ(ignored->corrected, c.corrected) << c.text;
    }
    EXPECT_EQ(read_value("0,62"), 0.0f);
    EXPECT_EQ(read_value("Fe II"), std::nullopt);
}

}  // namespace
}  // namespace kestrel::rules
