// Which transition of a lookup's window a batch session takes. The
// dialogue takes the first match; a table row may say which line was
// measured by its lower level's excitation potential (ep, eV) and its log
// gf. A row with ep takes the transition whose lower level lies within the
// tolerance of it (among several, the one whose log gf is nearest the
// row's, when it gives one, else the first), and of it the first record in
// file order; with none there the line is left out. A row without ep whose
// window is ambiguous (rules/transitions.h) is left out too, unless the
// first match is asked for as the dialogue takes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "rules/transitions.h"

namespace kestrel::rules {

// A row's ep and a transition's lower level agree within this many eV.
inline constexpr double default_ep_tolerance = 0.02;

// How the record of a line was chosen.
enum class ChosenBy { first, ep, take_first };
// "first", "ep", "take-first".
std::string_view chosen_by_word(ChosenBy how);

struct ChoiceAsked {
    std::optional<double> ep;     // eV, from the table
    std::optional<double> loggf;  // from the table
    double ep_tolerance = default_ep_tolerance;
    bool take_first = false;  // an ambiguous window takes its first match
    double theta = default_theta;
};

struct TransitionChoice {
    // Why a line is left out; none for a line that takes a record.
    enum class LeftOut { none, ambiguous, ep_mismatch };
    LeftOut left_out = LeftOut::none;
    std::size_t taken = 0;  // of the window's transitions, when one is taken
    ChosenBy chosen_by = ChosenBy::first;
    // The window's first match (the dialogue's record) is not clearly the
    // measured transition, however the record was then chosen.
    bool ambiguous = false;
    bool several = false;  // more than one transition in the window
};

// The choice among the transitions of a window that holds at least one.
TransitionChoice choose_transition(const Transitions& transitions, const ChoiceAsked& asked);

// The choice the dialogue makes: the first match, whatever the window.
TransitionChoice first_match(const Transitions& transitions, double theta);

}  // namespace kestrel::rules
