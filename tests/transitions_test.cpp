// One definition of a transition among the records of a window: level
// energies in either order within half a wavenumber, J that agree;
// components summed with their log fractions, duplicates not; and when
// a window's transitions leave the one taken in doubt.
#include <gtest/gtest.h>

#include <cmath>

#include "rules/air_vacuum.h"
#include "rules/model_layout.h"
#include "rules/transition_choice.h"
#include "rules/transitions.h"

namespace kestrel::rules {
namespace {

line_catalogue::Line record(float gflog, float e, float ep, float x1 = 0, float x2 = 0,
                            int iso1 = 0) {
    line_catalogue::Line r;
    r.WL = 614.1713f;
    r.GFLOG = gflog;
    r.CODE = 56.01f;
    r.E = e;
    r.XJ = 0.5f;
    r.EP = ep;
    r.XJP = 1.5f;
    r.X1 = x1;
    r.X2 = x2;
    r.ISO1 = iso1;
    return r;
}

TEST(Transitions, LevelsInEitherOrderWithinHalfAWavenumberAndTheirJ) {
    const line_catalogue::Line a = record(-1, 5674.8f, 21952.4f);
    line_catalogue::Line reversed = record(-1, 21952.8f, 5675.2f);
    std::swap(reversed.XJ, reversed.XJP);
    line_catalogue::Line other_j = a;
    other_j.XJP = 2.5f;
    line_catalogue::Line reversed_same_j = reversed;
    std::swap(reversed_same_j.XJ, reversed_same_j.XJP);
    EXPECT_TRUE(Transitions::same_transition(a, reversed));
    EXPECT_FALSE(Transitions::same_transition(a, record(-1, 5675.4f, 21952.4f)));
    EXPECT_FALSE(Transitions::same_transition(a, other_j));
    EXPECT_FALSE(Transitions::same_transition(a, reversed_same_j));
}

TEST(Transitions, ComponentsSummedWithFractionsDuplicatesNot) {
    struct Case {
        const char* name;
        std::vector<line_catalogue::Line> records;
        double summed;
        std::uint64_t components;
        std::uint64_t duplicates;
        double spread;
        double fractions;
    };
    const float half = std::log10(0.5f);
    const Case cases[] = {
        {"Hyperfine",
         {record(-0.03f, 0, 2e4f, half), record(-0.03f, 0, 2e4f, half)},
         -0.03,
         2,
         0,
         0,
         1.0},
        {"IsotopesAndHyperfine",
         {record(-0.03f, 0, 2e4f, half, std::log10(0.8f)),
          record(-0.03f, 0, 2e4f, half, std::log10(0.8f)),
          record(-0.03f, 0, 2e4f, 0, std::log10(0.25f))},
         -0.03 + std::log10(1.05),
         3,
         0,
         0,
         1.05},
        {"TwoSources", {record(-1.2f, 0, 2e4f), record(-0.92f, 0, 2e4f)}, -1.2, 0, 1, 0.28, 0},
        {"IsotopesWithoutFractions",
         {record(-2, 0, 2e4f, 0, 0, 135), record(-2, 0, 2e4f, 0, 0, 137)},
         -2 + std::log10(2.0),
         2,
         0,
         0,
         2},
        {"ComponentsAndAPlainRepeat",
         {record(-0.5f, 0, 2e4f, half), record(-0.5f, 0, 2e4f, half), record(-0.4f, 0, 2e4f)},
         -0.5,
         2,
         1,
         0,
         1},
    };
    for (const Case& c : cases) {
        Transitions t;
        for (std::size_t k = 0; k < c.records.size(); ++k)
            t.add(k + 1, c.records[k]);
        ASSERT_EQ(t.count(), 1u) << c.name;
        const Transition& one = t.all().front();
        EXPECT_NEAR(one.summed_gflog(), c.summed, 2e-4) << c.name;
        EXPECT_EQ(one.components(), c.components) << c.name;
        EXPECT_EQ(one.duplicates(), c.duplicates) << c.name;
        EXPECT_NEAR(one.duplicate_spread(), c.spread, 1e-5) << c.name;
        EXPECT_NEAR(one.fractions(), c.fractions, 2e-4) << c.name;
    }
}

TEST(Transitions, AmbiguousUnlessTheOneTakenIsADexStronger) {
    // Strength: summed log gf - theta chi; chi the lower level, eV, the
    // lower of |E| and |EP| (a negative energy: a predicted level).
    const float ev = static_cast<float>(wavenumbers_per_ev);
    Transitions two;
    two.add(1, record(-1.0f, -2.0f * ev, 5 * ev));
    two.add(2, record(-1.0f, 3.0f * ev, 6 * ev));
    EXPECT_NEAR(two.all()[0].e_low_ev(), 2.0, 1e-6);
    EXPECT_NEAR(two.all()[1].strength(1.0), -4.0, 1e-6);
    EXPECT_FALSE(judge(two, 0, 1.01).ambiguous);
    EXPECT_TRUE(judge(two, 0, 1.01).several);
    EXPECT_TRUE(judge(two, 0, 0.99).ambiguous);
    EXPECT_TRUE(judge(two, 1, 1.01).ambiguous);
    Transitions one;
    one.add(1, record(-1.0f, 0, 2e4f));
    EXPECT_FALSE(judge(one, 0, 1.0).several);
    EXPECT_DOUBLE_EQ(theta_of(5040.0), 1.0);
    EXPECT_DOUBLE_EQ(theta_of(std::nullopt), default_theta);
}

// A batch session's choice among a window's transitions: by the row's ep
// (its log gf among several within the tolerance), else the first unless
// the window is ambiguous.
ChoiceAsked ask(std::optional<double> ep = std::nullopt, std::optional<double> loggf = std::nullopt,
                double tolerance = default_ep_tolerance, bool take_first = false,
                double theta = default_theta) {
    ChoiceAsked asked;
    asked.ep = ep;
    asked.loggf = loggf;
    asked.ep_tolerance = tolerance;
    asked.take_first = take_first;
    asked.theta = theta;
    return asked;
}

TEST(TransitionChoice, ByEpThenLogGfElseTheFirstUnlessAmbiguous) {
    const float ev = static_cast<float>(wavenumbers_per_ev);
    // Fe II at 643.27 nm as a survey list has it: 10.93 eV first, the
    // measured 2.891 eV line after, and a third at 2.90 eV.
    Transitions window;
    window.add(7, record(-1.236f, 10.93f * ev, 12.86f * ev));
    window.add(8, record(-3.570f, 2.891f * ev, 4.82f * ev));
    window.add(9, record(-2.0f, 2.90f * ev, 4.83f * ev));
    Transitions clear;
    clear.add(1, record(-1.0f, 1.0f * ev, 3 * ev));
    clear.add(2, record(-3.0f, 3.0f * ev, 5 * ev));
    Transitions close;
    close.add(1, record(-1.0f, 1.0f * ev, 3 * ev));
    close.add(2, record(-1.5f, 1.2f * ev, 3.2f * ev));
    using LeftOut = TransitionChoice::LeftOut;
    struct Case {
        const char* name;
        const Transitions* transitions;
        ChoiceAsked asked;
        LeftOut left_out;
        std::size_t taken;
        ChosenBy chosen_by;
        bool ambiguous;
    };
    const Case cases[] = {
        {"EpOfTheSecond", &window, ask(2.89), LeftOut::none, 1, ChosenBy::ep, false},
        {"EpNearTwoLogGfNearest", &window, ask(2.895, -1.9), LeftOut::none, 2, ChosenBy::ep, false},
        {"EpNearTwoNoLogGfTheFirst", &window, ask(2.895), LeftOut::none, 1, ChosenBy::ep, false},
        {"EpWithinTheToleranceAsked", &window, ask(2.95, std::nullopt, 0.06), LeftOut::none, 1,
         ChosenBy::ep, false},
        {"EpOfNone", &window, ask(2.95), LeftOut::ep_mismatch, 0, ChosenBy::ep, false},
        {"EpOfTheFirst", &window, ask(10.92), LeftOut::none, 0, ChosenBy::ep, false},
        {"NoEpTheFirstClearlyStrongest", &clear, ask(), LeftOut::none, 0, ChosenBy::first, false},
        {"NoEpAmbiguous", &close, ask(std::nullopt, std::nullopt, default_ep_tolerance, false, 0.4),
         LeftOut::ambiguous, 0, ChosenBy::first, true},
        {"NoEpAmbiguousTakeFirst", &close,
         ask(std::nullopt, std::nullopt, default_ep_tolerance, true, 0.4), LeftOut::none, 0,
         ChosenBy::take_first, true},
    };
    for (const Case& c : cases) {
        const TransitionChoice choice = choose_transition(*c.transitions, c.asked);
        EXPECT_EQ(choice.left_out, c.left_out) << c.name;
        if (c.left_out == LeftOut::none) {
            EXPECT_EQ(choice.taken, c.taken) << c.name;
            EXPECT_EQ(choice.chosen_by, c.chosen_by) << c.name;
        }
        EXPECT_TRUE(choice.several) << c.name;
        if (c.transitions != &window) {
            EXPECT_EQ(choice.ambiguous, c.ambiguous) << c.name;
        }
    }
    // The window of the survey list is ambiguous, however it is chosen.
    EXPECT_TRUE(choose_transition(window, ask(2.89)).ambiguous);
}

TEST(ModelLayout, TheDecksLayoutByItsFirstRecord) {
    const ModelLayout sun = model_layout_of("TEFF   5777.  GRAVITY 4.44000 LTE");
    EXPECT_TRUE(sun.deck_layout);
    EXPECT_EQ(sun.teff, 5777.0);
    EXPECT_EQ(sun.gravity, 4.44);
    for (const char* other : {"TEFF   5777.", "KURUCZ MODEL TEFF 5777", "TEFF x GRAVITY 4.4",
                              "TEFF -10 GRAVITY 4.4", ""}) {
        EXPECT_FALSE(model_layout_of(other).deck_layout) << other;
    }
}

}  // namespace
}  // namespace kestrel::rules
