#include "catalogue/table_reader.h"

#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "catalogue/chemical_formula.h"
#include "catalogue/line_fields.h"
#include "rules/chemical_names.h"
#include "rules/code_column.h"
#include "rules/table_columns.h"

namespace kestrel::catalogue {

namespace {

enum class Role {
    none,
    wavelength,
    species,
    formula,
    z,
    ionization,
    ep,
    eup,
    loggf,
    gamma_rad,
    gamma_stark,
    vdw,
    j_low,
    j_up,
    ref,
    label_low,
    label_up,
    iso1,
    iso2,
    x1,
    x2,
    count
};
constexpr std::size_t role_count = static_cast<std::size_t>(Role::count);

struct RoleName {
    Role role;
    std::string_view name;
};
// The names a header gives the catalogue's own roles (lower case, without a
// unit). The roles every table of lines has (wavelength, species as a code
// or a name, ep, loggf) are named as the rules name them for every reader
// of a table (rules/table_columns.h).
constexpr RoleName own_role_names[] = {
    {Role::formula, "formula"},
    {Role::formula, "molecule"},
    {Role::z, "z"},
    {Role::ionization, "ionization"},
    {Role::ionization, "ion_stage"},
    {Role::ionization, "stage"},
    {Role::eup, "eup"},
    {Role::eup, "e_up"},
    {Role::eup, "e_upper"},
    {Role::gamma_rad, "gamma_rad"},
    {Role::gamma_rad, "rad"},
    {Role::gamma_rad, "gammar"},
    {Role::gamma_stark, "gamma_stark"},
    {Role::gamma_stark, "stark"},
    {Role::gamma_stark, "gammas"},
    {Role::vdw, "vdw"},
    {Role::vdw, "gamma_vdw"},
    {Role::vdw, "waals"},
    {Role::vdw, "gammaw"},
    {Role::j_low, "j_low"},
    {Role::j_low, "jlow"},
    {Role::j_low, "j_lo"},
    {Role::j_up, "j_up"},
    {Role::j_up, "jup"},
    {Role::ref, "ref"},
    {Role::ref, "reference"},
    {Role::label_low, "label_low"},
    {Role::label_low, "term_low"},
    {Role::label_up, "label_up"},
    {Role::label_up, "term_up"},
    {Role::iso1, "iso1"},
    {Role::iso2, "iso2"},
    {Role::x1, "x1"},
    {Role::x2, "x2"},
};

// A shared role as the catalogue's.
Role catalogue_role(rules::ColumnRole role) {
    switch (role) {
        case rules::ColumnRole::wavelength: return Role::wavelength;
        case rules::ColumnRole::code: return Role::species;
        case rules::ColumnRole::ep: return Role::ep;
        case rules::ColumnRole::loggf: return Role::loggf;
        case rules::ColumnRole::width: break;  // a width is no catalogue value
    }
    return Role::none;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A header name without its unit: "ep(eV)" gives ep and "ev", "wave_A"
// gives wave and "a".
std::pair<std::string, std::string> name_and_unit(std::string_view header) {
    const std::string all = lower(trimmed(header));
    std::string_view name = all;
    std::string_view unit;
    const std::size_t open = name.find_first_of("([");
    if (open != std::string_view::npos && name != "log(gf)") {
        const std::size_t close = name.find_first_of(")]", open);
        unit = name.substr(open + 1, close == name.npos ? name.npos : close - open - 1);
        name = name.substr(0, open);
        while (!name.empty() && (name.back() == ' ' || name.back() == '_'))
            name.remove_suffix(1);
    } else {
        for (const std::string_view suffix :
             {"_a", "_aa", "_angstrom", "_nm", "_ev", "_cm", "_cm-1"}) {
            if (name.size() > suffix.size() && name.ends_with(suffix)) {
                unit = suffix.substr(1);
                name.remove_suffix(suffix.size());
                break;
            }
        }
    }
    return {std::string(name), std::string(unit)};
}

// The role a column's name gives: one of the catalogue's own, by its whole
// name, else a shared one as the rules read it; `linear` when the column
// holds gf itself.
Role role_of(std::string_view name, bool* linear = nullptr) {
    for (const RoleName& r : own_role_names) {
        if (rules::same_name(r.name, name)) return r.role;
    }
    const auto shared = rules::role_of_name(name);
    if (!shared) return Role::none;
    if (linear != nullptr) *linear = shared->linear;
    return catalogue_role(shared->role);
}

// The role --column names, by the catalogue's word for it or the rules'
// ("species" or "code").
Role role_named(std::string_view word) {
    static constexpr std::pair<Role, std::string_view> words[] = {{Role::wavelength, "wavelength"},
                                                                  {Role::species, "species"},
                                                                  {Role::ep, "ep"},
                                                                  {Role::loggf, "loggf"}};
    for (const auto& [role, w] : words) {
        if (rules::same_name(w, word)) return role;
    }
    if (const auto shared = rules::role_of_word(word)) return catalogue_role(*shared);
    for (const RoleName& r : own_role_names) {
        if (rules::same_name(r.name, word)) return r.role;
    }
    return Role::none;
}

// A species as tables give it: "Fe II", "Fe 2", "CN"; "26.1" (element,
// point, ion stage from 0), "26.01" (kestrel's code).
struct TableSpecies {
    Species species;
    int charge = 0;
};
std::optional<TableSpecies> table_species(std::string_view text) {
    text = trimmed(text);
    // A code as the rules read one: of at most one decimal the element and
    // its stage counted from 0, of two kestrel's code; or a species' name.
    // A list is read as it streams, so each code is judged by its own
    // decimals.
    std::string code;
    switch (rules::code_decimals(text)) {
        case rules::CodeDecimals::integer:
        case rules::CodeDecimals::one: code = rules::code_of_stage(text); break;
        case rules::CodeDecimals::more: code = std::string(text); break;
        case rules::CodeDecimals::other:
            if (const auto named = rules::code_of_species_name(text)) code = *named;
            break;
    }
    if (!code.empty()) {
        const std::size_t point = code.find('.');
        const std::string_view whole = std::string_view(code).substr(0, point);
        const std::string_view decimals = point == std::string::npos
                                              ? std::string_view{}
                                              : std::string_view(code).substr(point + 1);
        if (whole.empty() || whole.size() > 4 ||
            whole.find_first_not_of("0123456789") != std::string_view::npos ||
            decimals.size() > 2 ||
            decimals.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        TableSpecies s;
        s.species.number = std::stoi(std::string(whole));
        if (!decimals.empty()) s.charge = std::stoi(std::string(decimals));
        if (s.species.number < 1) return std::nullopt;
        return s;
    }
    // A formula and its stage, as VALD writes them: "CN 1", "(13)CN 1".
    const std::size_t space = text.rfind(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto stage = number_of(text.substr(space + 1));
    const auto formula = species_of_formula(text.substr(0, space));
    if (!stage || !formula || *stage < 1 || *stage > 100 || *stage != std::floor(*stage)) {
        return std::nullopt;
    }
    return TableSpecies{*formula, static_cast<int>(*stage) - 1};
}

// The species of the texts met last: a table names a few species over
// and over.
template <class Value>
class RecentSpecies {
public:
    template <class Read>
    std::optional<Value> of(std::string_view text, Read read) {
        for (const Entry& e : entries_) {
            if (e.filled && e.text == text) return e.value;
        }
        Entry& e = entries_[next_++ % entries_.size()];
        e.filled = true;
        e.text.assign(text);
        e.value = read(text);
        return e.value;
    }

private:
    struct Entry {
        bool filled = false;
        std::string text;
        std::optional<Value> value;
    };
    std::array<Entry, 16> entries_{};
    std::size_t next_ = 0;
};

class TableReader final : public LineReader {
public:
    TableReader(InputFacts facts_, TableSettings settings)
        : LineReader(std::move(facts_)), settings_(std::move(settings)) {
        facts.format = "table";
        facts.wavelength_unit = settings_.wavelength_unit.value_or(WavelengthUnit::angstrom);
        facts.wavelength_from = settings_.wavelength_unit ? Origin::option : Origin::default_value;
        facts.energy_unit = settings_.energy_unit.value_or(EnergyUnit::ev);
        facts.energy_from = settings_.energy_unit ? Origin::option : Origin::default_value;
        columns_.fill(-1);
    }

    void read(std::uint64_t number, std::string_view text, LineSink& sink) override {
        const std::string_view t = trimmed(text);
        if (t.empty() || t.front() == '#') return;
        if (!header_read_) {
            header(t);
            return;
        }
        split(t);
        SourceLine line;
        line.line = number;
        auto field = [&](Role role) -> std::string_view {
            const int at = columns_[static_cast<std::size_t>(role)];
            if (at < 0 || static_cast<std::size_t>(at) >= fields_.size()) return {};
            return trimmed(fields_[static_cast<std::size_t>(at)]);
        };
        auto number_in = [&](Role role, double& into) {
            const std::string_view f = field(role);
            if (f.empty()) return true;
            const auto v = number_of(f);
            if (!v) return false;
            into = *v;
            return true;
        };
        const auto wl = number_of(field(Role::wavelength));
        if (!wl) {
            sink.refuse(number, "no wavelength", t);
            return;
        }
        line.wavelength = *wl;
        // The species: a name or a code, or a formula or Z (Z-Z) with
        // the ionization (1 neutral).
        if (columns_[static_cast<std::size_t>(Role::species)] >= 0) {
            const auto s = species_.of(field(Role::species), table_species);
            if (!s) {
                sink.refuse(number, "species not a name or a code", t);
                return;
            }
            line.species = s->species.number;
            line.iso1 = s->species.iso1;
            line.iso2 = s->species.iso2;
            line.charge = s->charge;
        } else {
            std::optional<Species> s;
            if (columns_[static_cast<std::size_t>(Role::formula)] >= 0) {
                s = formulas_.of(field(Role::formula), species_of_formula);
            } else {
                s = formulas_.of(field(Role::z), z_species);
            }
            double ionization = 1;
            if (!s || !number_in(Role::ionization, ionization) || ionization < 1 ||
                ionization != std::floor(ionization)) {
                sink.refuse(number, "species not a formula or Z with its ionization", t);
                return;
            }
            line.species = s->number;
            line.iso1 = s->iso1;
            line.iso2 = s->iso2;
            line.charge = static_cast<int>(ionization) - 1;
        }
        double ep = 0;
        double eup = 0;
        const bool has_ep = !field(Role::ep).empty();
        const bool has_eup = !field(Role::eup).empty();
        double vdw = 0;
        double iso1 = line.iso1;
        double iso2 = line.iso2;
        if (!number_in(Role::loggf, line.gflog) || !number_in(Role::ep, ep) ||
            !number_in(Role::eup, eup) || !number_in(Role::gamma_rad, line.gamma_rad) ||
            !number_in(Role::gamma_stark, line.gamma_stark) || !number_in(Role::vdw, vdw) ||
            !number_in(Role::j_low, line.j_low) || !number_in(Role::j_up, line.j_up) ||
            !number_in(Role::x1, line.x1) || !number_in(Role::x2, line.x2) ||
            !number_in(Role::iso1, iso1) || !number_in(Role::iso2, iso2)) {
            sink.refuse(number, "a field that is not a number", t);
            return;
        }
        if (field(Role::loggf).empty()) {
            sink.refuse(number, "no log gf", t);
            return;
        }
        if (gf_linear_) {
            // A column named gf holds gf itself.
            if (!(line.gflog > 0)) {
                sink.refuse(number, "a gf that is not positive", t);
                return;
            }
            line.gflog = std::log10(line.gflog);
        }
        // Isotopes and their log fractions where the table gives them.
        if (iso1 != std::floor(iso1) || iso2 != std::floor(iso2) || iso1 < 0 || iso2 < 0 ||
            iso1 > 999 || iso2 > 999) {
            sink.refuse(number, "an isotope that is not a mass number", t);
            return;
        }
        line.iso1 = static_cast<int>(iso1);
        line.iso2 = static_cast<int>(iso2);
        if (has_ep) line.e_low = ep;
        if (has_eup) line.e_up = eup;
        line.vdw = vdw;
        if (vdw < 0)
            line.vdw_kind = VanDerWaals::log;
        else if (vdw > 20)
            line.vdw_kind = VanDerWaals::packed;
        else if (vdw > 0)
            line.vdw_kind = VanDerWaals::factor;
        line.ref = std::string(field(Role::ref));
        line.label_low = std::string(field(Role::label_low));
        line.label_up = std::string(field(Role::label_up));
        sink.take(line, facts);
    }

    std::unique_ptr<LineReader> clone() const override {
        if (!header_read_) return nullptr;
        return std::make_unique<TableReader>(*this);
    }

private:
    static std::optional<Species> z_species(std::string_view text) {
        const std::size_t dash = text.find('-');
        const auto first = number_of(text.substr(0, dash));
        if (!first || *first < 1 || *first > 99) return std::nullopt;
        Species s;
        s.number = static_cast<int>(*first);
        if (dash != std::string_view::npos) {
            const auto second = number_of(text.substr(dash + 1));
            if (!second || *second < 1 || *second > 99) return std::nullopt;
            const int a = static_cast<int>(std::min(*first, *second));
            const int b = static_cast<int>(std::max(*first, *second));
            s.number = a * 100 + b;
        }
        return s;
    }

    void split(std::string_view t) {
        split_fields(t, comma_ ? Separator::commas : Separator::blanks, '"', fields_);
        if (comma_) return;
        // A species name in two words ("Fe II") in a blank-separated row.
        const int s = columns_[static_cast<std::size_t>(Role::species)];
        if (s >= 0 && fields_.size() == header_count_ + 1 &&
            static_cast<std::size_t>(s) + 1 < fields_.size()) {
            const std::string_view a = fields_[static_cast<std::size_t>(s)];
            const std::string_view b = fields_[static_cast<std::size_t>(s) + 1];
            const std::string_view joined(a.data(),
                                          static_cast<std::size_t>(b.data() + b.size() - a.data()));
            fields_[static_cast<std::size_t>(s)] = joined;
            fields_.erase(fields_.begin() + s + 1);
        }
    }

    void header(std::string_view t) {
        header_read_ = true;
        comma_ = t.find(',') != t.npos;
        split(t);
        header_count_ = fields_.size();
        for (std::size_t at = 0; at < fields_.size(); ++at) {
            const auto [name, unit] = name_and_unit(fields_[at]);
            Role role = Role::none;
            for (const auto& [r, n] : settings_.columns) {
                if (lower(n) == lower(trimmed(fields_[at]))) role = role_named(r);
            }
            bool linear = false;
            if (role == Role::none) role = role_of(name, &linear);
            if (role == Role::none) continue;
            auto& column = columns_[static_cast<std::size_t>(role)];
            if (column >= 0) continue;
            column = static_cast<int>(at);
            if (role == Role::loggf) gf_linear_ = linear;
            // The unit as the rules read a unit's text ("_cm" is cm-1); the
            // medium from the name ("wave_vac_nm").
            const std::string unit_text = unit == "cm" ? "cm-1" : unit;
            if (role == Role::wavelength) {
                if (name.find("vac") != std::string::npos) set_medium(Medium::vacuum);
                if (name.find("air") != std::string::npos) set_medium(Medium::air);
                const auto u = rules::unit_of_text(rules::ColumnRole::wavelength, unit_text);
                if (u == rules::ColumnUnit::nm) set_unit(WavelengthUnit::nm);
                if (u == rules::ColumnUnit::angstrom) set_unit(WavelengthUnit::angstrom);
            }
            if (role == Role::ep || role == Role::eup) {
                const auto u = rules::unit_of_text(rules::ColumnRole::ep, unit_text);
                if (u == rules::ColumnUnit::ev) set_energy(EnergyUnit::ev);
                if (u == rules::ColumnUnit::inverse_cm) set_energy(EnergyUnit::wavenumber);
            }
        }
    }
    void set_medium(Medium m) {
        facts.medium = m;
        facts.medium_from = Origin::header;
    }
    void set_unit(WavelengthUnit u) {
        facts.wavelength_unit = u;
        facts.wavelength_from = Origin::header;
    }
    void set_energy(EnergyUnit u) {
        facts.energy_unit = u;
        facts.energy_from = Origin::header;
    }

    TableSettings settings_;
    bool header_read_ = false;
    bool comma_ = false;
    bool gf_linear_ = false;
    std::size_t header_count_ = 0;
    std::array<int, role_count> columns_{};
    std::vector<std::string_view> fields_;
    RecentSpecies<TableSpecies> species_;
    RecentSpecies<Species> formulas_;
};

}  // namespace

bool looks_like_table_header(std::string_view text) {
    text = trimmed(text);
    std::vector<std::string_view> names;
    split_fields(text, text.find(',') != text.npos ? Separator::commas : Separator::blanks, '"',
                 names);
    std::size_t roles = 0;
    bool wavelength = false;
    for (const std::string_view name : names) {
        if (name.empty()) continue;
        const Role role = role_of(name_and_unit(name).first);
        if (role != Role::none) ++roles;
        if (role == Role::wavelength) wavelength = true;
    }
    return wavelength && roles >= 3;
}

std::unique_ptr<LineReader> table_reader(InputFacts facts, TableSettings settings) {
    return std::make_unique<TableReader>(std::move(facts), std::move(settings));
}

}  // namespace kestrel::catalogue
