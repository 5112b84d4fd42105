#include "rules/chemical_names.h"

#include <array>
#include <cctype>
#include <cmath>

namespace kestrel::rules {

namespace {

// The element symbols, by element number from 1.
constexpr std::array<std::string_view, 99> symbols = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",
    "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh",
    "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re",
    "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es"};

// The ion stages a name may give, as Roman numerals: I is neutral.
constexpr std::array<std::string_view, 10> roman = {"I",  "II",  "III",  "IV", "V",
                                                    "VI", "VII", "VIII", "IX", "X"};

// The element whose symbol starts `text` at `at` (the longer symbol
// first), advancing `at`; 0 for none.
int element_at(std::string_view text, std::size_t& at) {
    for (const std::size_t length : {std::size_t{2}, std::size_t{1}}) {
        if (at + length > text.size()) continue;
        const std::string_view piece = text.substr(at, length);
        for (std::size_t z = 0; z < symbols.size(); ++z) {
            if (symbols[z] == piece) {
                at += length;
                return static_cast<int>(z) + 1;
            }
        }
    }
    return 0;
}

// The charge written after a species: "", "+", "++", "2+", a Roman stage
// ("II", one more than the charge) or an Arabic stage ("2"); -1 for none.
int charge_of(std::string_view rest) {
    // An Arabic stage stands apart: "Fe 2", while "C2" is a molecule.
    const bool apart = !rest.empty() && rest.front() == ' ';
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == ' ')
        rest.remove_suffix(1);
    if (rest.empty()) return 0;
    if (rest.find_first_not_of('+') == std::string_view::npos) return static_cast<int>(rest.size());
    if (rest.size() == 2 && std::isdigit(static_cast<unsigned char>(rest[0])) && rest[1] == '+') {
        return rest[0] - '0';
    }
    for (std::size_t stage = 0; stage < roman.size(); ++stage) {
        if (roman[stage] == rest) return static_cast<int>(stage);
    }
    if (apart && rest.size() <= 2 &&
        rest.find_first_not_of("0123456789") == std::string_view::npos) {
        const int stage = std::stoi(std::string(rest));
        return stage >= 1 && stage <= 99 ? stage - 1 : -1;
    }
    return -1;
}

float code_of(int first, int second, int charge) {
    const int number =
        second == 0 ? first : std::min(first, second) * 100 + std::max(first, second);
    return static_cast<float>(number) + static_cast<float>(charge) / 100.0f;
}

}  // namespace

std::optional<float> species_code_of_name(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::size_t at = 0;
    const int first = element_at(text, at);
    if (first == 0) return std::nullopt;
    // An atom and its stage or charge ("Fe II", "FeII", "Fe 2", "Fe+")...
    const int charge = charge_of(text.substr(at));
    if (charge >= 0 && charge <= first) return code_of(first, 0, charge);
    // ...or a diatomic molecule: a second symbol right after the first, or
    // the first doubled ("C2").
    std::size_t after = at;
    int second = element_at(text, after);
    if (second == 0 && after < text.size() && text[after] == '2') {
        second = first;
        after += 1;
    }
    if (second == 0) return std::nullopt;
    // A molecule's charge is written with plus signs only ("CH+").
    const std::string_view rest = text.substr(after);
    if (rest.find_first_not_of('+') != std::string_view::npos) return std::nullopt;
    const auto molecule_charge = static_cast<int>(rest.size());
    if (molecule_charge > 9) return std::nullopt;
    return code_of(first, second, molecule_charge);
}

std::optional<float> species_code_of_tenths(std::string_view text) {
    // Digits, a point, one digit: the stage in tenths.
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos || point == 0 || point + 2 != text.size()) {
        return std::nullopt;
    }
    const std::string_view whole = text.substr(0, point);
    if (whole.size() > 4 || whole.find_first_not_of("0123456789") != std::string_view::npos ||
        !std::isdigit(static_cast<unsigned char>(text.back())) || text.back() == '0') {
        return std::nullopt;
    }
    return static_cast<float>(std::stoi(std::string(whole))) +
           static_cast<float>(text.back() - '0') / 100.0f;
}

std::string species_name(float code) {
    if (!(code >= 1.0f) || code >= 10000.0f) return {};
    const int number = static_cast<int>(code);
    const int charge = static_cast<int>(std::lround((code - static_cast<float>(number)) * 100.0f));
    const int first = number < 100 ? number : number / 100;
    const int second = number < 100 ? 0 : number % 100;
    if (first < 1 || first > static_cast<int>(symbols.size()) ||
        second > static_cast<int>(symbols.size()) || (number >= 100 && second < first)) {
        return {};
    }
    std::string name(symbols[static_cast<std::size_t>(first - 1)]);
    if (second == 0) {
        if (charge >= static_cast<int>(roman.size())) return {};
        return name + " " + std::string(roman[static_cast<std::size_t>(charge)]);
    }
    // Hydrides and oxides are written with the hydrogen or the oxygen last
    // (OH, TiO, MgH); other molecules lower element first (CN, C2).
    constexpr int hydrogen = 1;
    constexpr int oxygen = 8;
    if (first == hydrogen || (first == oxygen && second != hydrogen)) {
        name = std::string(symbols[static_cast<std::size_t>(second - 1)]);
        name += symbols[static_cast<std::size_t>(first - 1)];
        return name + std::string(static_cast<std::size_t>(charge), '+');
    }
    name += second == first ? "2" : std::string(symbols[static_cast<std::size_t>(second - 1)]);
    return name + std::string(static_cast<std::size_t>(charge), '+');
}

}  // namespace kestrel::rules
