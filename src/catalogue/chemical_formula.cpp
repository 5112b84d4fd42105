#include "catalogue/chemical_formula.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "records/exact_decimal.h"
#include "rules/chemical_names.h"

namespace kestrel::catalogue {

std::optional<double> number_of(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    // Most numbers are plain digits with a point: one exact operation.
    {
        const bool negative = !text.empty() && text.front() == '-';
        std::uint64_t digits = 0;
        int count = 0;
        int decimals = 0;
        bool point = false;
        bool plain = true;
        for (std::size_t at = negative ? 1 : 0; at < text.size() && plain; ++at) {
            const char c = text[at];
            if (c >= '0' && c <= '9') {
                digits = digits * 10 + static_cast<unsigned>(c - '0');
                ++count;
                if (point) ++decimals;
            } else if (c == '.' && !point) {
                point = true;
            } else {
                plain = false;
            }
        }
        if (plain && count > 0 && count <= 19 && records::exact_decimal(digits, -decimals, value)) {
            return negative ? -value : value;
        }
    }
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    if (error == std::errc() && at == end) return value;
    // Fortran's exponent letter D, and a number from_chars leaves short.
    if (text.find_first_of("dD") != std::string_view::npos && text.size() < 64) {
        std::string copy(text);
        std::replace(copy.begin(), copy.end(), 'd', 'e');
        std::replace(copy.begin(), copy.end(), 'D', 'e');
        auto [at2, error2] = std::from_chars(copy.data(), copy.data() + copy.size(), value);
        if (error2 == std::errc() && at2 == copy.data() + copy.size()) return value;
    }
    return std::nullopt;
}

int element_number(std::string_view symbol) {
    if (symbol.empty() || symbol.size() > 2) return 0;
    const auto code = rules::species_code_of_name(symbol);
    if (!code || *code >= 100.0f) return 0;
    return static_cast<int>(*code);
}

std::optional<Species> species_of_formula(std::string_view formula) {
    formula = trimmed(formula);
    struct Atom {
        int z;
        int mass;
    };
    Atom atoms[2] = {};
    int count = 0;
    std::size_t at = 0;
    while (at < formula.size()) {
        int mass = 0;
        if (formula[at] == '(') {
            const std::size_t close = formula.find(')', at);
            if (close == std::string_view::npos || close == at + 1 || close - at > 4) return {};
            for (std::size_t k = at + 1; k < close; ++k) {
                if (!std::isdigit(static_cast<unsigned char>(formula[k]))) return {};
                mass = mass * 10 + (formula[k] - '0');
            }
            at = close + 1;
        }
        if (at >= formula.size() || !std::isupper(static_cast<unsigned char>(formula[at]))) {
            return {};
        }
        std::size_t length = 1;
        if (at + 1 < formula.size() && std::islower(static_cast<unsigned char>(formula[at + 1]))) {
            length = 2;
        }
        const int z = element_number(formula.substr(at, length));
        if (z == 0) return {};
        at += length;
        int repeat = 1;
        if (at < formula.size() && std::isdigit(static_cast<unsigned char>(formula[at]))) {
            repeat = formula[at] - '0';
            ++at;
        }
        for (int k = 0; k < repeat; ++k) {
            if (count == 2 || repeat > 2) return {};
            atoms[count++] = {z, mass};
        }
    }
    if (count == 0) return {};
    Species species;
    if (count == 1) {
        species.number = atoms[0].z;
        species.iso1 = atoms[0].mass;
        return species;
    }
    if (atoms[1].z < atoms[0].z) std::swap(atoms[0], atoms[1]);
    species.number = atoms[0].z * 100 + atoms[1].z;
    species.iso1 = atoms[0].mass;
    species.iso2 = atoms[1].mass;
    return species;
}

}  // namespace kestrel::catalogue
