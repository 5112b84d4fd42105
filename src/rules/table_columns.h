// The columns of a table of lines, as its header names them: the role of a
// column (wavelength, width, code, excitation potential, log gf) from its
// name or a journal's label, and its unit, written in brackets after the
// name ("wavelength[A]", "ep[cm-1]") or in a journal description's Units
// column ("0.1nm", "10-13m"). Every reader of a table with named columns
// reads names and units here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::rules {

enum class ColumnRole { wavelength, width, code, ep, loggf };

// The role's own word: "wavelength", "width", "code", "ep", "loggf".
std::string_view role_word(ColumnRole role);
// The role of its own word, as --column names it (any case); none else.
std::optional<ColumnRole> role_of_word(std::string_view word);

// The units a value of a role may come in.
enum class ColumnUnit {
    nm,
    angstrom,
    pm,
    milliangstrom,
    ev,
    inverse_cm,
    none,    // a code, or a log gf as it stands
    linear,  // gf itself: the log gf is its log10
};

// The unit's usual word: "nm", "A", "pm", "mA", "eV", "cm-1", "", "gf".
std::string_view unit_word(ColumnUnit unit);
// The unit a role's values take when nothing says otherwise: nm, pm, eV; none for a code or a log
// gf.
ColumnUnit default_unit(ColumnRole role);
// The units a role may be given in, as words for a message: "nm or A".
std::string_view unit_choices(ColumnRole role);

// A unit as a table writes it for a column of `role`: the bracket words
// ("nm", "A", "Angstrom", "pm", "mA", "eV", "cm-1") and the journals'
// ("0.1nm" the angstrom, "10-13m" the milliangstrom, "---" and "[-]" for
// no unit); none when the text names no unit that role can be in.
std::optional<ColumnUnit> unit_of_text(ColumnRole role, std::string_view text);

// The role a column's name gives, any case: its own word or a synonym
// (wave, lambda, wl; ew, eqw; species, ion, element; expot, chi, elow,
// e_low, e_lower, excit; log(gf), log_gf, gflog, and gf for a linear gf),
// or such a word before a '-' or a '_' ("EW-A", "ew_sun"); none for any
// other name ("e_EW", "star").
struct NamedRole {
    ColumnRole role;
    bool linear = false;  // named "gf": the values are gf, not log gf
};
std::optional<NamedRole> role_of_name(std::string_view name);

// A field of a header row: the column's name and its unit in brackets.
struct ColumnName {
    std::string name;  // without the unit: "wavelength"
    std::optional<NamedRole> role;
    std::string unit_text;  // between the brackets, "" when none
};
ColumnName read_column_name(std::string_view field);

// True when `a` and `b` are the same name, any case.
bool same_name(std::string_view a, std::string_view b);

}  // namespace kestrel::rules
