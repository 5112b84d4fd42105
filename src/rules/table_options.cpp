#include "rules/table_options.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace kestrel::rules {

const char* const table_options_help =
    "      --column=ROLE=NAME  read the column NAME of the table as its ROLE\n"
    "                      (wavelength, width, code, ep, loggf)\n"
    "      --width-column=LABEL  read the width from the column LABEL (one\n"
    "                      star's, of a table with a width column per star)\n"
    "      --wavelength-unit=nm|A  the unit of a wavelength column that names none\n"
    "      --width-unit=pm|mA  the unit of a width column that names none\n"
    "      --section=SECTION   the section of every line of a table with no section\n"
    "                      header: PROF, AVER or 'CURV nablog fminlog dablog'\n"
    "      --decimal-comma     the table writes decimals with a comma (7,43); commas\n"
    "                      then separate no columns\n"
    "      --ep-tolerance=EV   a row's ep (eV) takes the transition whose lower level\n"
    "                      is within EV of it (default 0.02)\n"
    "      --take-first        a line whose window holds transitions none clearly\n"
    "                      the one measured takes the first match, as the dialogue\n"
    "                      does, instead of being left out\n";

namespace {

// `next` gives the argument after the option, advancing past it; none
// when there is none.
template <class Next>
TakenOption take(std::string_view arg, Next next, TableOptions& options) {
    if (!arg.starts_with("--")) return {};
    std::optional<std::string> value;
    if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
        value = std::string(arg.substr(equals + 1));
        arg = arg.substr(0, equals);
    }
    const std::string name(arg);
    TakenOption taken{true, {}};
    if (arg == "--decimal-comma") {
        if (value) {
            taken.error = "option '--decimal-comma' takes no value";
        } else {
            options.decimal_comma = true;
        }
        return taken;
    }
    if (arg == "--take-first") {
        if (value) {
            taken.error = "option '--take-first' takes no value";
        } else {
            options.take_first = true;
        }
        return taken;
    }
    if (arg != "--column" && arg != "--width-column" && arg != "--wavelength-unit" &&
        arg != "--width-unit" && arg != "--section" && arg != "--ep-tolerance") {
        return {};
    }
    if (!value) {
        value = next();
        if (!value) {
            taken.error = "option '" + name + "' requires an argument";
            return taken;
        }
    }
    if (arg == "--column") {
        const std::size_t equals = value->find('=');
        const std::optional<ColumnRole> role =
            equals == std::string::npos ? std::nullopt : role_of_word(value->substr(0, equals));
        if (!role || equals + 1 >= value->size()) {
            taken.error = "invalid argument '" + *value +
                          "' for '--column' (ROLE=NAME, ROLE one of wavelength, width, code, ep, "
                          "loggf)";
            return taken;
        }
        options.columns.emplace_back(*role, value->substr(equals + 1));
    } else if (arg == "--width-column") {
        if (value->empty()) {
            taken.error = "option '--width-column' requires a column's label";
            return taken;
        }
        options.columns.emplace_back(ColumnRole::width, *value);
    } else if (arg == "--wavelength-unit" || arg == "--width-unit") {
        const bool wavelength = arg == "--wavelength-unit";
        const std::optional<ColumnUnit> unit =
            *value == (wavelength ? "nm" : "pm") ? (wavelength ? ColumnUnit::nm : ColumnUnit::pm)
            : *value == (wavelength ? "A" : "mA")
                ? (wavelength ? ColumnUnit::angstrom : ColumnUnit::milliangstrom)
                : std::optional<ColumnUnit>();
        if (!unit) {
            taken.error = "invalid argument '" + *value + "' for '" + name + "' (" +
                          (wavelength ? "nm or A" : "pm or mA") + ")";
            return taken;
        }
        (wavelength ? options.wavelength_unit : options.width_unit) = unit;
    } else if (arg == "--ep-tolerance") {
        double tolerance = -1;
        const char* const begin = value->data();
        const auto [end, error] = std::from_chars(begin, begin + value->size(), tolerance);
        if (error != std::errc{} || end != begin + value->size() || !std::isfinite(tolerance) ||
            tolerance < 0) {
            taken.error = "invalid argument '" + *value +
                          "' for '--ep-tolerance' (a number of eV, 0 or more)";
            return taken;
        }
        options.ep_tolerance = tolerance;
    } else {
        options.section = *value;
    }
    return taken;
}

}  // namespace

TakenOption take_table_option(int argc, char** argv, int& i, TableOptions& options) {
    return take(
        argv[i],
        [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return argv[++i];
        },
        options);
}

TakenOption take_table_option(const std::vector<std::string>& arguments, std::size_t& i,
                              TableOptions& options) {
    return take(
        arguments[i],
        [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        },
        options);
}

}  // namespace kestrel::rules
