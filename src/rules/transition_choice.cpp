#include "rules/transition_choice.h"

#include <cmath>
#include <vector>

namespace kestrel::rules {

std::string_view chosen_by_word(ChosenBy how) {
    switch (how) {
        case ChosenBy::first: return "first";
        case ChosenBy::ep: return "ep";
        case ChosenBy::take_first: return "take-first";
    }
    return "first";
}

TransitionChoice first_match(const Transitions& transitions, double theta) {
    TransitionChoice choice;
    const Ambiguity a = judge(transitions, 0, theta);
    choice.ambiguous = a.ambiguous;
    choice.several = a.several;
    return choice;
}

TransitionChoice choose_transition(const Transitions& transitions, const ChoiceAsked& asked) {
    TransitionChoice choice = first_match(transitions, asked.theta);
    const std::vector<Transition>& all = transitions.all();
    if (asked.ep) {
        choice.chosen_by = ChosenBy::ep;
        // A hair of slack for the energies' single precision: 0.02 eV
        // typed is 0.02 eV meant.
        const double within = asked.ep_tolerance + 1e-9;
        std::optional<std::size_t> best;
        double best_distance = 0;
        for (std::size_t k = 0; k < all.size(); ++k) {
            if (!(std::fabs(all[k].e_low_ev() - *asked.ep) <= within)) continue;
            if (!asked.loggf) {
                best = k;
                break;
            }
            const double distance = std::fabs(all[k].summed_gflog() - *asked.loggf);
            if (!best || distance < best_distance) {
                best = k;
                best_distance = distance;
            }
        }
        if (!best) {
            choice.left_out = TransitionChoice::LeftOut::ep_mismatch;
        } else {
            choice.taken = *best;
        }
        return choice;
    }
    if (choice.ambiguous) {
        if (asked.take_first) {
            choice.chosen_by = ChosenBy::take_first;
        } else {
            choice.left_out = TransitionChoice::LeftOut::ambiguous;
        }
    }
    return choice;
}

}  // namespace kestrel::rules
