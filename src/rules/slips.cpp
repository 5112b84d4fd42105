#include "rules/slips.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "rules/air_vacuum.h"
#include "rules/answer_text.h"
#include "rules/chemical_names.h"

namespace kestrel::rules {

// Indexed by the value of SlipId, so the rows must stay in the order of that enum. The order also
// decides which slip of a pair is undone first.
const std::array<SlipKind, 7> slip_kinds = {{
    {"decimal-comma", "a decimal comma"},
    {"swapped", "the wavelength and the code typed in each other's place"},
    {"species-name", "a species written as a name"},
    {"stage-in-tenths", "a code with the ion stage in tenths (26.1 for Fe II)"},
    {"angstrom", "a wavelength typed in angstrom rather than nm"},
    {"air-for-vacuum", "an air wavelength looked up in a catalogue of vacuum wavelengths"},
    {"vacuum-for-air", "a vacuum wavelength looked up in a catalogue of air wavelengths"},
}};

namespace {

// The largest float has 39 digits before the point, so its text with four decimals fits the 64
// bytes.
std::string four_decimals(double nm) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", nm);
    return text;
}

// Rounding to two decimals hides the float's error: 26.01 is held as about 26.0100002 and still
// gives "26.01".
std::string two_decimals(float code) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(code));
    return text;
}

// The wavelength kestrel would read, when it is one that air and vacuum
// differ in (from 200 nm up).
std::optional<double> air_range(const std::string& text) {
    const std::optional<float> nm = read_value(text);
    // The negated comparison also turns away a NaN, for which >= is false; isfinite then drops
    // infinity.
    if (!nm || !(*nm >= lowest_air_wavelength) || !std::isfinite(*nm)) return std::nullopt;
    return *nm;
}

// The typed line with one slip undone; none when the slip cannot explain it.
std::optional<TypedTexts> undo(SlipId slip, const TypedTexts& t) {
    switch (slip) {
        case SlipId::decimal_comma:
            if (!has_decimal_comma(t.wavelength) && !has_decimal_comma(t.code)) return std::nullopt;
            return TypedTexts{
                has_decimal_comma(t.wavelength) ? with_decimal_point(t.wavelength) : t.wavelength,
                has_decimal_comma(t.code) ? with_decimal_point(t.code) : t.code};
        case SlipId::swapped: return TypedTexts{t.code, t.wavelength};
        case SlipId::species_name: {
            const std::optional<float> code = species_code_of_name(t.code);
            if (!code) return std::nullopt;
            return TypedTexts{t.wavelength, two_decimals(*code)};
        }
        case SlipId::stage_in_tenths: {
            const std::optional<float> code = species_code_of_tenths(t.code);
            if (!code) return std::nullopt;
            return TypedTexts{t.wavelength, two_decimals(*code)};
        }
        case SlipId::angstrom: {
            const std::optional<float> nm = read_value(t.wavelength);
            if (!nm || !std::isfinite(*nm) || *nm <= 0) return std::nullopt;
            return TypedTexts{four_decimals(static_cast<double>(*nm) / 10.0), t.code};
        }
        case SlipId::air_for_vacuum: {
            const std::optional<double> nm = air_range(t.wavelength);
            if (!nm) return std::nullopt;
            return TypedTexts{four_decimals(air_to_vacuum(*nm)), t.code};
        }
        case SlipId::vacuum_for_air: {
            const std::optional<double> nm = air_range(t.wavelength);
            if (!nm) return std::nullopt;
            return TypedTexts{four_decimals(vacuum_to_air(*nm)), t.code};
        }
    }
    return std::nullopt;
}

// Exact comparison is meant: both sides are floats obtained from read_value, so differently
// written texts of one number count as the same line.
bool same_line(float a_wavelength, float a_code, float b_wavelength, float b_code) {
    return a_wavelength == b_wavelength && a_code == b_code;
}

}  // namespace

std::string SlipCandidate::words() const {
    std::string text(slip_kinds[static_cast<std::size_t>(slips[0])].words);
    // slips[1] counts only in a pair; for a single slip it merely repeats slips[0].
    if (count == 2) {
        text += " and ";
        text += slip_kinds[static_cast<std::size_t>(slips[1])].words;
    }
    return text;
}

std::vector<SlipCandidate> slip_candidates(const TypedTexts& typed) {
    const std::optional<float> typed_wavelength = read_value(typed.wavelength);
    const std::optional<float> typed_code = read_value(typed.code);
    std::vector<SlipCandidate> candidates;
    const auto add = [&](const TypedTexts& texts, std::array<SlipId, 2> slips, std::size_t count) {
        const std::optional<float> wavelength = read_value(texts.wavelength);
        const std::optional<float> code = read_value(texts.code);
        if (!wavelength || !code || std::isnan(*wavelength)) return;
        if (typed_wavelength && typed_code &&
            same_line(*wavelength, *code, *typed_wavelength, *typed_code)) {
            return;
        }
        for (const SlipCandidate& c : candidates) {
            if (same_line(*wavelength, *code, c.wavelength, c.code)) return;
        }
        candidates.push_back({texts, *wavelength, *code, slips, count});
    };
    const std::size_t kinds = slip_kinds.size();
    for (std::size_t a = 0; a < kinds; ++a) {
        const auto first = static_cast<SlipId>(a);
        if (const std::optional<TypedTexts> once = undo(first, typed))
            add(*once, {first, first}, 1);
    }
    for (std::size_t a = 0; a < kinds; ++a) {
        const auto first = static_cast<SlipId>(a);
        const std::optional<TypedTexts> once = undo(first, typed);
        if (!once) continue;
        for (std::size_t b = a + 1; b < kinds; ++b) {
            const auto second = static_cast<SlipId>(b);
            if (const std::optional<TypedTexts> twice = undo(second, *once)) {
                add(*twice, {first, second}, 2);
            }
        }
    }
    return candidates;
}

double slip_odds(std::uint64_t records_in_window) {
    // Each record catches 0.004 nm of the window's 1 nm: the tolerance
    // either side of it.
    constexpr double reach = 0.004;
    return 1.0 - std::exp(-static_cast<double>(records_in_window) * reach);
}

}  // namespace kestrel::rules
