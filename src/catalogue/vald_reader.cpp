#include "catalogue/vald_reader.h"

#include <cctype>
#include <string>
#include <vector>

#include "catalogue/chemical_formula.h"
#include "catalogue/line_fields.h"

namespace kestrel::catalogue {

namespace {

// The comma-separated fields of a line, a quoted field whole.
void split_fields(std::string_view text, std::vector<std::string_view>& fields) {
    split_fields(text, Separator::commas, '\'', fields);
}

// A VALD species, "Fe 1", "CN 1", "(13)CN 1": the formula, then the ion
// stage (1 neutral).
std::optional<ChargedSpecies> vald_species(std::string_view text) {
    text = trimmed(text);
    const std::size_t space = text.rfind(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view stage_text = trimmed(text.substr(space + 1));
    int stage = 0;
    for (const char c : stage_text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        stage = stage * 10 + (c - '0');
        if (stage > 100) return std::nullopt;
    }
    if (stage < 1) return std::nullopt;
    const auto species = species_of_formula(text.substr(0, space));
    if (!species) return std::nullopt;
    return ChargedSpecies{*species, stage - 1};
}

// The first reference code of a reference text: "  1 wl:K14   2 gf:K14"
// gives K14; "_   K14  K14" gives K14.
std::string first_reference(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '_'))
            ++at;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ')
            ++end;
        std::string_view word = text.substr(at, end - at);
        at = end;
        if (word.empty()) continue;
        if (word.find_first_not_of("0123456789") == std::string_view::npos) continue;
        const std::size_t colon = word.find(':');
        if (colon != std::string_view::npos) word.remove_prefix(colon + 1);
        if (!word.empty()) return std::string(word);
    }
    return {};
}

// The isotopes a reference text names, "(58)Ni" as VALD writes an atom's,
// into the line's ISO1 (the lower or only element) and ISO2 where its
// species did not give them: only masses of the line's own elements.
void isotopes_of_reference(std::string_view text, SourceLine& line) {
    const int low = line.species < 100 ? line.species : line.species / 100;
    const int high = line.species < 100 ? 0 : line.species % 100;
    const bool given = line.iso1 != 0 || line.iso2 != 0;
    int iso1 = 0;
    int iso2 = 0;
    for (std::size_t open = text.find('('); open != std::string_view::npos;
         open = text.find('(', open + 1)) {
        std::size_t at = open + 1;
        int mass = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) &&
               mass < 1000) {
            mass = mass * 10 + (text[at++] - '0');
        }
        if (at == open + 1 || at >= text.size() || text[at] != ')' || mass < 1 || mass > 999) {
            continue;
        }
        std::size_t end = ++at;
        if (end < text.size() && std::isupper(static_cast<unsigned char>(text[end]))) ++end;
        if (end < text.size() && std::islower(static_cast<unsigned char>(text[end]))) ++end;
        const int z = element_number(text.substr(at, end - at));
        if (z == 0) continue;
        // A homonuclear molecule's two atoms, in turn.
        if (z == low && iso1 == 0) {
            iso1 = mass;
        } else if (z == high && iso2 == 0) {
            iso2 = mass;
        }
    }
    if (given || (iso1 == 0 && iso2 == 0)) return;
    line.iso1 = iso1;
    line.iso2 = iso2;
}

// A level's label: the last word of its term line, "3d6.4s2 a5D" gives a5D.
std::string term_label(std::string_view text) {
    text = trimmed(text);
    const std::size_t space = text.find_last_of(' ');
    return std::string(space == std::string_view::npos ? text : text.substr(space + 1));
}

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

class ValdReader final : public LineReader {
public:
    explicit ValdReader(InputFacts facts_) : LineReader(std::move(facts_)) {
        facts.format = "VALD";
        facts.wavelength_unit = WavelengthUnit::angstrom;
        facts.wavelength_from = Origin::format;
        facts.energy_unit = EnergyUnit::ev;
        facts.energy_from = Origin::format;
    }

    void read(std::uint64_t number, std::string_view text, LineSink& sink) override {
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (pending_lines_ > 0) {
            if (continue_long(number, text, sink)) return;
        }
        const std::string_view t = trimmed(text);
        if (t.empty()) return;
        if (t.front() == '#') {
            request_comment(t);
            return;
        }
        if (footer_) {
            if (contains(t, "scaled by the solar isotopic ratios")) {
                facts.isotope_scaled = true;
                facts.isotope_scaled_from = Origin::content;
            }
            return;
        }
        if (t.front() == '\'') {
            record(number, t, sink);
            return;
        }
        if (records_ > 0) {
            // A line of neither kind after the records: the footer begins.
            footer_ = true;
            read(number, text, sink);
            return;
        }
        header(t);
    }

    void end(LineSink& sink) override {
        if (pending_lines_ > 0) {
            sink.refuse(pending_.line, "long-format record cut short", first_text_);
            pending_lines_ = 0;
        }
        facts.format = variant_words();
    }

    // Short records are a line each: once the first are read, the lines
    // to come may be read apart. A run that begins in the footer knows it
    // from its first line that is no record, as one reading on knows it.
    std::unique_ptr<LineReader> clone() const override {
        if (!long_ || *long_ || records_ == 0 || footer_ || pending_lines_ > 0) return nullptr;
        return std::make_unique<ValdReader>(*this);
    }

private:
    std::string variant_words() const {
        std::string words = "VALD";
        if (long_) words += *long_ ? " long" : " short";
        if (stellar_) words += *stellar_ ? " stellar" : " all";
        return words;
    }

    void request_comment(std::string_view t) {
        if (contains(t, "medium vacuum")) set_medium(Medium::vacuum);
        if (contains(t, "medium air")) set_medium(Medium::air);
        if (contains(t, "short format")) long_ = false;
        if (contains(t, "long format")) long_ = true;
        if (contains(t, "energyunit eV")) set_energy(EnergyUnit::ev);
        if (contains(t, "energyunit cm")) set_energy(EnergyUnit::wavenumber);
        if (contains(t, "waveunit nm")) set_wavelength(WavelengthUnit::nm);
        if (contains(t, "waveunit angstrom")) set_wavelength(WavelengthUnit::angstrom);
        if (contains(t, "waveunit cm")) set_wavelength(WavelengthUnit::wavenumber);
        if (contains(t, "isotopic scaling on")) set_scaled(true);
        if (contains(t, "isotopic scaling off")) set_scaled(false);
    }
    void set_medium(Medium m) {
        facts.medium = m;
        facts.medium_from = Origin::header;
    }
    void set_energy(EnergyUnit u) {
        facts.energy_unit = u;
        facts.energy_from = Origin::header;
    }
    void set_wavelength(WavelengthUnit u) {
        facts.wavelength_unit = u;
        facts.wavelength_from = Origin::header;
    }
    void set_scaled(bool scaled) {
        facts.isotope_scaled = scaled;
        facts.isotope_scaled_from = Origin::header;
    }

    // The lines before the first record: the stellar request's first line
    // and the column header.
    void header(std::string_view t) {
        if (contains(t, "Wavelength region")) stellar_ = true;
        if (!contains(t, "WL")) return;
        if (contains(t, "WL_air")) set_medium(Medium::air);
        if (contains(t, "WL_vac")) set_medium(Medium::vacuum);
        if (contains(t, "(nm)")) set_wavelength(WavelengthUnit::nm);
        if (contains(t, "(A)")) set_wavelength(WavelengthUnit::angstrom);
        if (contains(t, "WL_air(cm") || contains(t, "WL_vac(cm") || contains(t, "WN(cm")) {
            set_wavelength(WavelengthUnit::wavenumber);
        }
        if (contains(t, "E_low(cm") || contains(t, "Excit(cm")) set_energy(EnergyUnit::wavenumber);
        if (contains(t, "E_low(eV)") || contains(t, "Excit(eV)")) set_energy(EnergyUnit::ev);
        if (contains(t, "E_up") || contains(t, "J lo")) long_ = true;
        if (contains(t, "Vmic")) stellar_ = true;
    }

    void record(std::uint64_t number, std::string_view t, LineSink& sink) {
        split_fields(t, fields_);
        const auto species = fields_.empty() ? std::nullopt : vald_species(fields_[0]);
        if (!species || fields_.size() < 2 || !number_of(fields_[1])) {
            if (records_ > 0) {
                footer_ = true;
                return;
            }
            sink.refuse(number, "not a VALD record", t);
            return;
        }
        ++records_;
        SourceLine line;
        line.line = number;
        line.species = species->species.number;
        line.charge = species->charge;
        line.iso1 = species->species.iso1;
        line.iso2 = species->species.iso2;
        // Numbers after the species; a short record ends with its quoted
        // references, a long one with a number.
        const bool has_reference = !number_of(fields_.back()).has_value() && fields_.size() > 2;
        const std::size_t numbers = fields_.size() - 1 - (has_reference ? 1 : 0);
        bool long_record = false;
        if (long_) {
            long_record = *long_;
        } else {
            long_record = !has_reference && numbers >= 12;
            long_ = long_record;
        }
        if (!stellar_) stellar_ = long_record ? numbers >= 13 : numbers >= 9;
        double v[14] = {};
        const std::size_t wanted = long_record ? (*stellar_ ? 13 : 12) : (*stellar_ ? 9 : 7);
        if (numbers < wanted) {
            sink.refuse(number, "fewer fields than a VALD " + variant_words() + " record", t);
            if (long_record) skip_long(number, t);
            return;
        }
        for (std::size_t k = 0; k < wanted; ++k) {
            const auto value = number_of(fields_[1 + k]);
            if (!value) {
                sink.refuse(number, "a field that is not a number", t);
                if (long_record) skip_long(number, t);
                return;
            }
            v[k] = *value;
        }
        line.wavelength = v[0];
        double waals = 0;
        if (long_record) {
            line.gflog = v[1];
            line.e_low = v[2];
            line.j_low = v[3];
            line.e_up = v[4];
            line.j_up = v[5];
            line.gamma_rad = v[9];
            line.gamma_stark = v[10];
            waals = v[11];
        } else {
            const std::size_t shift = *stellar_ ? 1 : 0;  // Vmic
            line.e_low = v[1];
            line.gflog = v[2 + shift];
            line.gamma_rad = v[3 + shift];
            line.gamma_stark = v[4 + shift];
            waals = v[5 + shift];
            if (has_reference) {
                line.ref = first_reference(fields_.back());
                isotopes_of_reference(fields_.back(), line);
            }
        }
        // Van der Waals: negative, a log value; above 1, a packed pair;
        // 0, none.
        if (waals < 0) {
            line.vdw_kind = VanDerWaals::log;
        } else if (waals > 0) {
            line.vdw_kind = VanDerWaals::packed;
        }
        line.vdw = waals;
        if (!long_record) {
            sink.take(line, facts);
            return;
        }
        pending_ = line;
        pending_lines_ = 3;
        first_text_ = std::string(t);
        skipping_ = false;
    }

    // A long record whose first line is refused: its three other lines go.
    void skip_long(std::uint64_t number, std::string_view t) {
        pending_ = SourceLine{};
        pending_.line = number;
        pending_lines_ = 3;
        first_text_ = std::string(t);
        skipping_ = true;
    }

    // The lines after a long record's first: the lower and upper terms,
    // then the references; true when `text` was one of them.
    bool continue_long(std::uint64_t, std::string_view text, LineSink& sink) {
        const std::string_view t = trimmed(text);
        const bool quoted = !t.empty() && t.front() == '\'' && !looks_like_vald_record(t);
        const bool is_reference = quoted && t.size() > 1 && t[1] == '_';
        const bool expected_reference = pending_lines_ == 1;
        if (!quoted || is_reference != expected_reference) {
            if (!skipping_) sink.refuse(pending_.line, "long-format record cut short", first_text_);
            pending_lines_ = 0;
            return false;
        }
        split_fields(t, fields_);
        const std::string_view body = fields_.empty() ? std::string_view{} : fields_[0];
        switch (pending_lines_) {
            case 3: pending_.label_low = term_label(body); break;
            case 2: pending_.label_up = term_label(body); break;
            default:
                pending_.ref = first_reference(body);
                isotopes_of_reference(body, pending_);
                break;
        }
        if (--pending_lines_ == 0 && !skipping_) sink.take(pending_, facts);
        return true;
    }

    std::vector<std::string_view> fields_;
    std::optional<bool> long_;
    std::optional<bool> stellar_;
    bool footer_ = false;
    std::uint64_t records_ = 0;
    SourceLine pending_;
    int pending_lines_ = 0;
    bool skipping_ = false;
    std::string first_text_;
};

}  // namespace

bool looks_like_vald_record(std::string_view text) {
    text = trimmed(text);
    if (text.size() < 3 || text.front() != '\'') return false;
    const std::size_t close = text.find('\'', 1);
    if (close == std::string_view::npos) return false;
    if (!vald_species(text.substr(1, close - 1))) return false;
    const std::size_t comma = text.find(',', close);
    if (comma == std::string_view::npos) return false;
    const std::size_t next = text.find(',', comma + 1);
    return number_of(text.substr(comma + 1, next == text.npos ? text.npos : next - comma - 1))
        .has_value();
}

std::unique_ptr<LineReader> vald_reader(InputFacts facts) {
    return std::make_unique<ValdReader>(std::move(facts));
}

}  // namespace kestrel::catalogue
