#include "rules/table_columns.h"

#include <array>

namespace kestrel::rules {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

struct Synonym {
    std::string_view name;
    ColumnRole role;
    bool linear;
};

constexpr std::array<Synonym, 23> synonyms = {{
    {"wavelength", ColumnRole::wavelength, false},
    {"wave", ColumnRole::wavelength, false},
    {"lambda", ColumnRole::wavelength, false},
    {"wl", ColumnRole::wavelength, false},
    {"width", ColumnRole::width, false},
    {"ew", ColumnRole::width, false},
    {"eqw", ColumnRole::width, false},
    {"code", ColumnRole::code, false},
    {"species", ColumnRole::code, false},
    {"ion", ColumnRole::code, false},
    {"element", ColumnRole::code, false},
    {"ep", ColumnRole::ep, false},
    {"expot", ColumnRole::ep, false},
    {"chi", ColumnRole::ep, false},
    {"elow", ColumnRole::ep, false},
    {"e_low", ColumnRole::ep, false},
    {"e_lower", ColumnRole::ep, false},
    {"excit", ColumnRole::ep, false},
    {"loggf", ColumnRole::loggf, false},
    {"log(gf)", ColumnRole::loggf, false},
    {"log_gf", ColumnRole::loggf, false},
    {"gflog", ColumnRole::loggf, false},
    {"gf", ColumnRole::loggf, true},
}};

std::optional<NamedRole> role_of_whole_name(std::string_view name) {
    for (const Synonym& s : synonyms) {
        if (same_name(s.name, name)) return NamedRole{s.role, s.linear};
    }
    return std::nullopt;
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view role_word(ColumnRole role) {
    switch (role) {
        case ColumnRole::wavelength: return "wavelength";
        case ColumnRole::width: return "width";
        case ColumnRole::code: return "code";
        case ColumnRole::ep: return "ep";
        case ColumnRole::loggf: return "loggf";
    }
    return "code";
}

std::optional<ColumnRole> role_of_word(std::string_view word) {
    for (const ColumnRole role : {ColumnRole::wavelength, ColumnRole::width, ColumnRole::code,
                                  ColumnRole::ep, ColumnRole::loggf}) {
        if (same_name(role_word(role), word)) return role;
    }
    return std::nullopt;
}

std::string_view unit_word(ColumnUnit unit) {
    switch (unit) {
        case ColumnUnit::nm: return "nm";
        case ColumnUnit::angstrom: return "A";
        case ColumnUnit::pm: return "pm";
        case ColumnUnit::milliangstrom: return "mA";
        case ColumnUnit::ev: return "eV";
        case ColumnUnit::inverse_cm: return "cm-1";
        case ColumnUnit::none: return "";
        case ColumnUnit::linear: return "gf";
    }
    return "";
}

ColumnUnit default_unit(ColumnRole role) {
    switch (role) {
        case ColumnRole::wavelength: return ColumnUnit::nm;
        case ColumnRole::width: return ColumnUnit::pm;
        case ColumnRole::ep: return ColumnUnit::ev;
        case ColumnRole::code:
        case ColumnRole::loggf: break;
    }
    return ColumnUnit::none;
}

std::string_view unit_choices(ColumnRole role) {
    switch (role) {
        case ColumnRole::wavelength: return "nm or A (0.1nm)";
        case ColumnRole::width: return "pm or mA (10-13m)";
        case ColumnRole::ep: return "eV or cm-1";
        case ColumnRole::code:
        case ColumnRole::loggf: break;
    }
    return "none";
}

std::optional<ColumnUnit> unit_of_text(ColumnRole role, std::string_view text) {
    const auto is = [&](std::initializer_list<std::string_view> words) {
        for (const std::string_view w : words) {
            if (same_name(w, text)) return true;
        }
        return false;
    };
    switch (role) {
        case ColumnRole::wavelength:
            if (is({"nm"})) return ColumnUnit::nm;
            if (is({"A", "0.1nm", "Angstrom", "Angstroms", "AA"})) return ColumnUnit::angstrom;
            break;
        case ColumnRole::width:
            if (is({"pm"})) return ColumnUnit::pm;
            if (is({"mA", "10-13m", "mAngstrom", "mAA"})) return ColumnUnit::milliangstrom;
            break;
        case ColumnRole::ep:
            if (is({"eV"})) return ColumnUnit::ev;
            if (is({"cm-1", "/cm", "1/cm"})) return ColumnUnit::inverse_cm;
            break;
        case ColumnRole::code:
        case ColumnRole::loggf:
            if (is({"", "---", "[-]", "-", "dex"})) return ColumnUnit::none;
            break;
    }
    return std::nullopt;
}

std::optional<NamedRole> role_of_name(std::string_view name) {
    if (const std::optional<NamedRole> whole = role_of_whole_name(name)) return whole;
    const std::size_t cut = name.find_first_of("-_");
    if (cut == std::string_view::npos || cut == 0) return std::nullopt;
    return role_of_whole_name(name.substr(0, cut));
}

ColumnName read_column_name(std::string_view field) {
    ColumnName column;
    const std::size_t open = field.find('[');
    if (open != std::string_view::npos && field.back() == ']') {
        column.unit_text = std::string(field.substr(open + 1, field.size() - open - 2));
        field = field.substr(0, open);
    }
    column.name = std::string(field);
    column.role = role_of_name(column.name);
    return column;
}

}  // namespace kestrel::rules
