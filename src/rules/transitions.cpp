#include "rules/transitions.h"

#include <algorithm>
#include <cmath>

#include "records/decimal_text.h"
#include "records/json.h"
#include "rules/air_vacuum.h"

namespace kestrel::rules {

namespace {

bool same_level(float a, float b) {
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= same_level_wavenumbers;
}

bool has_fractions(const line_catalogue::Line& r) {
    return r.X1 != 0.0f || r.X2 != 0.0f;
}

double gf_with_fractions(const line_catalogue::Line& r) {
    return std::pow(10.0, static_cast<double>(r.GFLOG) + r.X1 + r.X2);
}

template <class Record>
double lower_of(const Record& record) {
    const double e = std::fabs(static_cast<double>(record.E));
    const double ep = std::fabs(static_cast<double>(record.EP));
    return std::min(e, ep) / wavenumbers_per_ev;
}

template <class A, class B>
bool levels_agree(const A& a, const B& b) {
    const bool in_order =
        same_level(a.E, b.E) && same_level(a.EP, b.EP) && a.XJ == b.XJ && a.XJP == b.XJP;
    const bool reversed =
        same_level(a.E, b.EP) && same_level(a.EP, b.E) && a.XJ == b.XJP && a.XJP == b.XJ;
    return in_order || reversed;
}

FirstRecord first_record(const line_catalogue::Line& r) {
    // ISO1 and ISO2 are 3 columns: -99 to 999.
    return {r.WL,
            r.GFLOG,
            r.E,
            r.XJ,
            r.EP,
            r.XJP,
            static_cast<std::int16_t>(r.ISO1),
            static_cast<std::int16_t>(r.ISO2)};
}

// A lookup of many lines holds dozens of transitions for each.
static_assert(sizeof(Transition) <= 96, "a transition kept small");

}  // namespace

double lower_level_ev(const line_catalogue::Line& record) {
    return lower_of(record);
}

double lower_level_ev(const FirstRecord& record) {
    return lower_of(record);
}

double theta_of(std::optional<double> teff) {
    if (!teff || !(*teff > 0) || !std::isfinite(*teff)) return default_theta;
    return 5040.0 / *teff;
}

std::uint64_t Transition::components() const {
    if (isotopes_differ) return records;
    return fractional;
}

std::uint64_t Transition::duplicates() const {
    if (isotopes_differ) return 0;
    const std::uint64_t plain = records - fractional;
    // Without components the first plain record is the line; with them,
    // every plain record repeats it.
    return fractional > 0 ? plain : plain - (plain > 0 ? 1 : 0);
}

double Transition::summed_gflog() const {
    if (isotopes_differ) return std::log10(all_gf);
    if (fractional > 0) return std::log10(fractional_gf);
    return first.GFLOG;
}

double Transition::fractions() const {
    if (isotopes_differ) return all_fraction_sum;
    return fractional > 0 ? fraction_sum : 0.0;
}

bool Transitions::same_transition(const line_catalogue::Line& a, const line_catalogue::Line& b) {
    return levels_agree(a, b);
}

bool Transitions::same_transition(const FirstRecord& a, const line_catalogue::Line& b) {
    return levels_agree(a, b);
}

void Transitions::add(std::uint64_t line, const line_catalogue::Line& fields) {
    Transition* into = nullptr;
    for (Transition& t : kept_) {
        if (same_transition(t.first, fields)) {
            into = &t;
            break;
        }
    }
    if (into == nullptr) {
        if (kept_.size() >= kept) {
            ++beyond_;
            return;
        }
        Transition& t = kept_.emplace_back();
        t.first_line = line;
        t.first = first_record(fields);
        into = &t;
    }
    Transition& t = *into;
    const std::uint64_t plain_before = t.records - t.fractional;
    ++t.records;
    t.all_gf += gf_with_fractions(fields);
    t.all_fraction_sum += std::pow(10.0, static_cast<double>(fields.X1) + fields.X2);
    if (fields.ISO1 != t.first.ISO1 || fields.ISO2 != t.first.ISO2) t.isotopes_differ = true;
    if (has_fractions(fields)) {
        ++t.fractional;
        t.fractional_gf += gf_with_fractions(fields);
        t.fraction_sum += std::pow(10.0, static_cast<double>(fields.X1) + fields.X2);
    } else if (plain_before == 0) {
        t.plain_low = t.plain_high = fields.GFLOG;
    } else {
        t.plain_low = std::min(t.plain_low, fields.GFLOG);
        t.plain_high = std::max(t.plain_high, fields.GFLOG);
    }
}

Ambiguity judge(const Transitions& transitions, std::size_t taken, double theta) {
    Ambiguity a;
    const std::vector<Transition>& all = transitions.all();
    if (transitions.count() < 2 || taken >= all.size()) return a;
    a.several = true;
    if (transitions.records_beyond() > 0) {
        a.ambiguous = true;
        return a;
    }
    const double own = all[taken].strength(theta);
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (k != taken && !(own - all[k].strength(theta) >= clear_strength_margin)) {
            a.ambiguous = true;
        }
    }
    return a;
}

std::string transitions_json(const Transitions& transitions, std::string_view file,
                             std::size_t taken, double theta) {
    std::string array = "[";
    for (std::size_t k = 0; k < transitions.all().size(); ++k) {
        const Transition& t = transitions.all()[k];
        records::JsonObject object;
        object.text("file", file)
            .integer("line", static_cast<std::int64_t>(t.first_line))
            .number("wavelength", records::fixed(t.first.WL, 4))
            .number("e_low_ev", records::fixed(t.e_low_ev(), 3))
            .number("summed_gflog", records::fixed(t.summed_gflog(), 3))
            .number("strength", records::fixed(t.strength(theta), 3))
            .boolean("taken", k == taken);
        if (k > 0) array += ',';
        array += object.done();
    }
    return array + "]";
}

}  // namespace kestrel::rules
