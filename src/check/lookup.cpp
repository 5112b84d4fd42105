#include "check/lookup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <span>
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


// A line whose answers read and whose band file opens, ready for its scan.
struct Prepared {
    float wavelength = 0;
    float code = 0;
    CatalogueFile file;
};

// How the scan of one line ended, as scan_catalogue counts.
struct ScanOutcome {
    bool opened = false;  // the band file opened for reading
    deck::ScanEnd end = deck::ScanEnd::end_of_file;
    std::int32_t counter = 0;
    std::uint32_t record = 0;  // in Scans: the record found, or that stopped the scan

    // The records the scan read.
    std::uint64_t records_read() const {
        const bool at_record = end == deck::ScanEnd::found || end == deck::ScanEnd::unreadable;
        return static_cast<std::uint64_t>(at_record ? counter : counter - 1);
    }
};

// What the scans for lines looked up together found, kept small: a few
// dozen bytes a line, and the fields of each record found.
struct Scans {
    std::vector<ScanOutcome> outcomes;     // a slot per line
    std::vector<catalogue::Line> found;    // the records found
    std::vector<std::string> stopped_at;   // the unreadable records that ended scans
};

// A line to scan for: its values and its band file's unit (0 for a line
// that is not looked up).
struct LineToScan {
    float wavelength = 0;
    float code = 0;
    int unit = 0;
};

// Reads the answers of a typed line and opens its band file, with a
// finding for whatever would stop its lookup first.
std::optional<Prepared> prepare_lookup(const TypedAnswers& typed, Findings& findings) {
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
    if (!wavelength || !code) return std::nullopt;

    const float unit_real = catalogue::band_unit(*wavelength, 0.0f);
    if (unit_real == 0.0f) {
        findings.error(place, quoted(typed.wavelength) +
                                  " is not a number: it falls in no band, and nothing matches it");
        return std::nullopt;
    }
    std::optional<CatalogueFile> file =
        open_catalogue_file(catalogue::truncate(unit_real), findings);
    if (!file) return std::nullopt;
    return Prepared{*wavelength, *code, std::move(*file)};
}

// Tells what the lookup of a prepared line found; false when it is not found.
bool report_lookup(const TypedAnswers& typed, const Prepared& prepared,
                   const ScanOutcome& outcome, const Scans& scans, Findings& findings) {
    if (!outcome.opened) return false;
    const Place& place = typed.place;
    const CatalogueFile& file = prepared.file;
    const std::uint64_t line_number = outcome.records_read();
    const std::string typed_words = typed.wavelength + " " + typed.code;
    switch (outcome.end) {
        case deck::ScanEnd::found: {
            deck::ProgramVariables v;
            static_cast<catalogue::Line&>(v) = scans.found[outcome.record];
            v.WLOBS = prepared.wavelength;
            v.CODE1 = prepared.code;
            v.NELION = catalogue::species_index(v.CODE);
            findings.note(place, typed_words + " is found: " + file.name + " line " +
                                     std::to_string(line_number) + ", after " +
                                     counted(static_cast<std::uint64_t>(outcome.counter), "record") +
                                     " examined");
            findings.note({file.name, line_number, 0},
                          "the record " + typed_words + " takes; its deck cards:");
            findings.note({file.name, line_number, 0},
                          quoted(card_text(v, [](const auto& vars, auto&& put) {
                              deck::first_line_data_card(vars, put);
                          })));
            findings.note({file.name, line_number, 0},
                          quoted(card_text(v, [](const auto& vars, auto&& put) {
                              deck::second_line_data_card(vars, put);
                          })));
            return true;
        }
        case deck::ScanEnd::unreadable: {
            const UnreadableField field = unreadable_field(scans.stopped_at[outcome.record]);
            findings.error({file.name, line_number, field.column},
                           "the lookup of " + typed_words +
                               " reaches this record before any match, and its " + field.words +
                               " does not convert: the session ends with report " +
                               std::to_string(static_cast<int>(records::Report::conversion_error)));
            return false;
        }
        case deck::ScanEnd::end_of_file:
        case deck::ScanEnd::limit_reached: break;
    }
    findings.error(place, typed_words + " is not found: the lookup read " + file.name + " (" +
                              band_words(file.unit) + "), " + counted(line_number, "record") +
                              (outcome.end == deck::ScanEnd::limit_reached
                                   ? ", up to the scan limit"
                                   : ", to its end") +
                              ", and the deck's line data would end here");
    explain_not_found(typed, prepared.wavelength, prepared.code, file, findings);
    return false;
}

// Scans with one read of each band file (`paths` by unit) for all of its
// lines.
void scan_together(const std::vector<LineToScan>& lines, const std::map<int, std::string>& paths,
                   Scans& scans) {
    scans.outcomes.assign(lines.size(), {});
    std::map<int, std::vector<std::size_t>> by_unit;  // the lines of each band file
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].unit != 0) by_unit[lines[i].unit].push_back(i);
    }
    for (const auto& [unit, indexes] : by_unit) {
        RecordFile in;
        if (!in.open(paths.at(unit))) continue;
        std::vector<deck::LineLookup> lookups;
        for (const std::size_t i : indexes) {
            lookups.push_back({{lines[i].wavelength, lines[i].code}});
            scans.outcomes[i].opened = true;
        }
        const auto next_record = [&in](std::string_view& record) { return in.next(record); };
        deck::scan_catalogue_for_lines(
            next_record, std::span(lookups), [&](std::size_t k, const deck::ReadyRecord& record) {
                ScanOutcome& outcome = scans.outcomes[indexes[k]];
                if (lookups[k].end == deck::ScanEnd::found) {
                    outcome.record = static_cast<std::uint32_t>(scans.found.size());
                    catalogue::read_fields(record.text, scans.found.emplace_back());
                } else {
                    // An unreadable record ends every line still looked for.
                    if (scans.stopped_at.empty() || scans.stopped_at.back() != record.text) {
                        scans.stopped_at.emplace_back(record.text);
                    }
                    outcome.record = static_cast<std::uint32_t>(scans.stopped_at.size() - 1);
                }
            });
        for (std::size_t k = 0; k < indexes.size(); ++k) {
            scans.outcomes[indexes[k]].end = lookups[k].end;
            scans.outcomes[indexes[k]].counter = lookups[k].counter;
        }
    }
}

// Looks up `count` typed lines (line i is `typed(i)`) in their order, each
// band file scanned once for all of its lines; `listed(i, findings)` tells
// first whether line i is looked up at all, with its own findings.
template <class Typed, class Listed>
bool look_up_in_order(std::size_t count, Typed&& typed, Listed&& listed, Findings& findings) {
    // The lines are prepared quietly for the scans, then told in order.
    std::vector<LineToScan> lines(count);
    std::map<int, std::string> paths;
    for (std::size_t i = 0; i < count; ++i) {
        Findings quiet(nullptr, false);
        if (!listed(i, quiet)) continue;
        if (const std::optional<Prepared> prepared = prepare_lookup(typed(i), quiet)) {
            lines[i] = {prepared->wavelength, prepared->code, prepared->file.unit};
            paths.emplace(prepared->file.unit, prepared->file.path);
        }
    }
    Scans scans;
    scan_together(lines, paths, scans);
    bool all_found = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (!listed(i, findings)) {
            all_found = false;
            continue;
        }
        const TypedAnswers answers = typed(i);
        const std::optional<Prepared> again = prepare_lookup(answers, findings);
        if (!again || !report_lookup(answers, *again, scans.outcomes[i], scans, findings)) {
            all_found = false;
        }
    }
    return all_found;
}

}  // namespace

bool look_up(const TypedAnswers& typed, Findings& findings) {
    return look_up_together({&typed, 1}, findings);
}

bool look_up_together(std::span<const TypedAnswers> typed, Findings& findings) {
    return look_up_in_order(
        typed.size(), [&](std::size_t i) { return typed[i]; },
        [](std::size_t, Findings&) { return true; }, findings);
}

bool look_up_lines(const std::string& name, int fd, Findings& findings) {
    RecordFile in;
    in.adopt(fd);
    // The lines given, with no more kept of each than its words.
    struct Listed {
        std::uint64_t line;
        std::size_t words;
        std::string wavelength, width, code;
    };
    std::vector<Listed> listed;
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
        listed.push_back({in.line(), words.size(), words.front(),
                          words.size() == 3 ? words[1] : std::string(), words.back()});
    }
    const auto typed = [&](std::size_t i) {
        return TypedAnswers{{name, listed[i].line, 0}, listed[i].wavelength, listed[i].code};
    };
    const auto looked_up = [&](std::size_t i, Findings& these) {
        const Place place{name, listed[i].line, 0};
        if (listed[i].words != 2 && listed[i].words != 3) {
            these.error(place, "expected \"wavelength [width] code\", found " +
                                   counted(listed[i].words, "word"));
            return false;
        }
        return listed[i].words == 2 ||
               answer_value(listed[i].width, place, "equivalent width", these).has_value();
    };
    bool all_found = look_up_in_order(listed.size(), typed, looked_up, findings);
    if (in.error() != 0) {
        findings.error({name, in.line() + 1, 0}, "reading the file failed");
        all_found = false;
    }
    return all_found;
}

}  // namespace kestrel::check
