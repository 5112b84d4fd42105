#include "check/lookup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "check/air_vacuum.h"
#include "check/catalogue_check.h"
#include "check/record_file.h"
#include "check/start_up_check.h"
#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"
#include "rules/cards.h"
#include "rules/program_variables.h"
#include "records/answers.h"
#include "records/console_input.h"
#include "records/reports.h"

namespace kestrel::check {

namespace catalogue = deck::catalogue;

namespace {

std::string quoted(std::string_view text) {
    std::string words;
    words.reserve(text.size() + 2);
    words += '"';
    words += text;
    words += '"';
    return words;
}

// Reads one answer as kestrel's free-form reader reads it; the report it
// would end the session with instead.
std::optional<float> answer_value(std::string_view text, const Place& place,
                                  std::string_view prompt, Findings& findings) {
    records::TextLines input(text);
    float value = std::numeric_limits<float>::quiet_NaN();
    const std::uint32_t unset = 0x7fc0dead;
    std::memcpy(&value, &unset, sizeof value);
    const records::AnswerItem items[] = {records::AnswerItem(value)};
    const records::AnswerOutcome outcome = records::parse_free_form(input, items);
    std::uint32_t bits_now;
    std::memcpy(&bits_now, &value, sizeof bits_now);
    if (outcome.report != 0) {
        findings.error(place, quoted(text) + " at the " + std::string(prompt) +
                                  " prompt: kestrel refuses it with report " +
                                  std::to_string(outcome.report) + " (" +
                                  report_words(outcome.report) + ")");
        return std::nullopt;
    }
    if (bits_now == unset) {
        findings.error(place, quoted(text) + " at the " + std::string(prompt) +
                                  " prompt gives no value: kestrel keeps the one typed before");
        return std::nullopt;
    }
    return value;
}

// A decimal comma: digits, a comma, digits.
bool decimal_comma(std::string_view text) {
    const std::size_t comma = text.find(',');
    return comma != std::string_view::npos && comma > 0 && comma + 1 < text.size() &&
           std::isdigit(static_cast<unsigned char>(text[comma - 1])) &&
           std::isdigit(static_cast<unsigned char>(text[comma + 1]));
}

// The text of a card as the deck would get it.
template <class Card>
std::string card_text(const deck::ProgramVariables& v, Card card) {
    std::string text;
    card(v, [&](const auto& layout, const auto&... variables) {
        records::format_records([&](std::string_view record, bool) { text.append(record); }, layout,
                                variables...);
    });
    return text;
}

// A wavelength to look for near a line that was not found, and why.
struct Probe {
    float wavelength;
    std::string why;
};

// What one pass over a band file found near the typed line and its probes.
struct Nearby {
    std::vector<std::pair<std::uint64_t, float>> other_codes;  // within the tolerance
    std::vector<std::pair<std::uint64_t, float>> nearest;      // of the typed code
    std::vector<std::optional<std::pair<std::uint64_t, float>>> probes;
};

Nearby read_nearby(const CatalogueFile& file, float wavelength, float code,
                   const std::vector<Probe>& probes) {
    Nearby found;
    found.probes.resize(probes.size());
    RecordFile in;
    if (!in.open(file.path)) return found;
    catalogue::Line line;
    std::string_view record;
    while (in.next(record) && in.line() <= static_cast<std::uint64_t>(catalogue::scan_limit)) {
        if (!catalogue::read_fields(record, line)) continue;
        if (line.CODE != code) {
            if (catalogue::within_tolerance(line.WL, wavelength) && found.other_codes.size() < 10) {
                found.other_codes.push_back({in.line(), line.CODE});
            }
            continue;
        }
        for (std::size_t p = 0; p < probes.size(); ++p) {
            if (!found.probes[p] && catalogue::within_tolerance(line.WL, probes[p].wavelength)) {
                found.probes[p] = {in.line(), line.WL};
            }
        }
        found.nearest.push_back({in.line(), line.WL});
        std::sort(found.nearest.begin(), found.nearest.end(), [&](const auto& a, const auto& b) {
            return std::fabs(a.second - wavelength) < std::fabs(b.second - wavelength);
        });
        if (found.nearest.size() > 3) found.nearest.pop_back();
    }
    return found;
}

// Tells what lies near a line that was not found, and the likely slip.
void explain_not_found(const TypedAnswers& typed, float wavelength, float code,
                       const CatalogueFile& file, Findings& findings) {
    const Place place = typed.place;
    // The slips people make at this prompt, each a wavelength of the
    // typed code to look for, in its own band file.
    std::vector<Probe> probes;
    if (wavelength >= lowest_air_wavelength) {
        probes.push_back({static_cast<float>(air_to_vacuum(wavelength)),
                          "an air wavelength looked up in a catalogue of vacuum wavelengths"});
        probes.push_back({static_cast<float>(vacuum_to_air(wavelength)),
                          "a vacuum wavelength looked up in a catalogue of air wavelengths"});
    }
    probes.push_back({wavelength / 10.0f, "a wavelength typed in angstrom rather than nm"});

    std::map<int, std::vector<std::size_t>> by_unit;  // the probes of each band file
    for (std::size_t p = 0; p < probes.size(); ++p) {
        by_unit[catalogue::truncate(catalogue::band_unit(probes[p].wavelength, 0.0f))].push_back(p);
    }
    for (const auto& [unit, indexes] : by_unit) {
        if (unit == 0) continue;
        Findings quiet(nullptr, false);
        std::optional<CatalogueFile> band =
            unit == file.unit ? file : open_catalogue_file(unit, quiet);
        if (!band) continue;
        std::vector<Probe> these;
        for (const std::size_t p : indexes)
            these.push_back(probes[p]);
        const Nearby there = read_nearby(*band, wavelength, code, these);
        for (std::size_t k = 0; k < these.size(); ++k) {
            if (!there.probes[k]) continue;
            findings.note(place, "likely " + these[k].why + ": " + band->name + " line " +
                                     std::to_string(there.probes[k]->first) + " holds code " +
                                     typed.code + " at " + fixed(there.probes[k]->second, 4) +
                                     " nm, within the tolerance of " +
                                     fixed(these[k].wavelength, 4) + " nm");
        }
    }
    const Nearby here = read_nearby(file, wavelength, code, {});
    for (const auto& [line, other] : here.other_codes) {
        findings.note({file.name, line, catalogue::code_column + 1},
                      "within the tolerance of " + typed.wavelength + " nm, but of species code " +
                          fixed(other, 2) + ", not " + typed.code);
    }
    for (const auto& [line, near] : here.nearest) {
        findings.note({file.name, line, catalogue::wavelength_column + 1},
                      "the nearest record of code " + typed.code + ": " + fixed(near, 4) + " nm, " +
                          fixed(std::fabs(near - wavelength), 4) + " nm away");
    }
    if (here.nearest.empty()) {
        findings.note({file.name, 0, 0}, "no record of this file has species code " + typed.code);
    }
}

}  // namespace

bool look_up(const TypedAnswers& typed, Findings& findings) {
    const Place& place = typed.place;
    if (decimal_comma(typed.wavelength)) {
        std::string with_point = typed.wavelength;
        with_point[with_point.find(',')] = '.';
        findings.warning(place, quoted(typed.wavelength) +
                                    " has a decimal comma: kestrel reads the number before the "
                                    "comma and never sees the rest of the line; type " +
                                    quoted(with_point));
    }
    const std::optional<float> wavelength =
        answer_value(typed.wavelength, place, "wavelength", findings);
    const std::optional<float> code = answer_value(typed.code, place, "code", findings);
    if (!wavelength || !code) return false;

    const float unit_real = catalogue::band_unit(*wavelength, 0.0f);
    if (unit_real == 0.0f) {
        findings.error(place, quoted(typed.wavelength) +
                                  " is not a number: it falls in no band, and nothing matches it");
        return false;
    }
    const int unit = catalogue::truncate(unit_real);
    const std::optional<CatalogueFile> file = open_catalogue_file(unit, findings);
    if (!file) return false;

    RecordFile in;
    if (!in.open(file->path)) return false;
    const deck::TypedLine line{*wavelength, *code};
    deck::ProgramVariables v;
    v.WLOBS = *wavelength;
    v.CODE1 = *code;
    std::int32_t counter = 0;
    std::string_view last_record;
    const auto next_record = [&](std::string_view& record) {
        if (!in.next(record)) return false;
        last_record = record;
        return true;
    };
    const deck::ScanEnd end = deck::scan_catalogue(next_record, line, v, counter);
    const std::string typed_words = typed.wavelength + " " + typed.code;
    switch (end) {
        case deck::ScanEnd::found: {
            v.NELION = catalogue::species_index(v.CODE);
            findings.note(place, typed_words + " is found: " + file->name + " line " +
                                     std::to_string(in.line()) + ", after " +
                                     counted(static_cast<std::uint64_t>(counter), "record") +
                                     " examined");
            findings.note({file->name, in.line(), 0},
                          "the record " + typed_words + " takes; its deck cards:");
            findings.note({file->name, in.line(), 0},
                          quoted(card_text(v, [](const auto& vars, auto&& put) {
                              deck::first_line_data_card(vars, put);
                          })));
            findings.note({file->name, in.line(), 0},
                          quoted(card_text(v, [](const auto& vars, auto&& put) {
                              deck::second_line_data_card(vars, put);
                          })));
            return true;
        }
        case deck::ScanEnd::unreadable: {
            const UnreadableField field = unreadable_field(last_record);
            findings.error({file->name, in.line(), field.column},
                           "the lookup of " + typed_words +
                               " reaches this record before any match, and its " + field.words +
                               " does not convert: the session ends with report " +
                               std::to_string(static_cast<int>(records::Report::conversion_error)));
            return false;
        }
        case deck::ScanEnd::end_of_file:
        case deck::ScanEnd::limit_reached: break;
    }
    findings.error(
        place,
        typed_words + " is not found: the lookup read " + file->name + " (" + band_words(unit) +
            "), " + counted(static_cast<std::uint64_t>(in.line()), "record") +
            (end == deck::ScanEnd::limit_reached ? ", up to the scan limit" : ", to its end") +
            ", and the deck's line data would end here");
    explain_not_found(typed, *wavelength, *code, *file, findings);
    return false;
}

bool look_up_lines(const std::string& name, int fd, Findings& findings) {
    RecordFile in;
    in.adopt(fd);
    bool all_found = true;
    std::string_view record;
    while (in.next(record)) {
        std::string text(record.substr(0, record.find('#')));
        std::vector<std::string> words;
        std::size_t at = 0;
        while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
            const std::size_t end = text.find_first_of(" \t", at);
            words.push_back(text.substr(at, end - at));
            at = end;
        }
        if (words.empty()) continue;
        const Place place{name, in.line(), 0};
        if (words.size() != 2 && words.size() != 3) {
            findings.error(place, "expected \"wavelength [width] code\", found " +
                                      counted(words.size(), "word"));
            all_found = false;
            continue;
        }
        if (words.size() == 3) {
            const Place width_place = place;
            if (!answer_value(words[1], width_place, "equivalent width", findings)) {
                all_found = false;
                continue;
            }
        }
        if (!look_up({place, words.front(), words.back()}, findings)) all_found = false;
    }
    if (in.error() != 0) {
        findings.error({name, in.line() + 1, 0}, "reading the file failed");
        all_found = false;
    }
    return all_found;
}

}  // namespace kestrel::check
