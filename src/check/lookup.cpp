#include "check/lookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "check/start_up_check.h"
#include "records/answers.h"
#include "records/console_input.h"
#include "records/record_file.h"
#include "records/reports.h"
#include "rules/answer_text.h"
#include "rules/cards.h"
#include "rules/catalogue.h"
#include "rules/catalogue_check.h"
#include "rules/catalogue_scan.h"
#include "rules/chemical_names.h"
#include "rules/components.h"
#include "rules/field_overflow.h"
#include "rules/found_record.h"
#include "rules/line_report.h"
#include "rules/lines_table.h"
#include "rules/program_variables.h"
#include "rules/slip_bands.h"
#include "rules/slips.h"
#include "rules/transition_choice.h"

namespace kestrel::check {

using rules::band_words;
using rules::CatalogueFile;
using rules::counted;
using rules::Finding;
using rules::Findings;
using rules::fixed;
using rules::grouped;
using rules::Place;
using rules::Severity;
using rules::unreadable_field;
using rules::UnreadableField;
namespace kinds = rules::kinds;

namespace line_catalogue = rules::line_catalogue;

namespace {

using rules::in_quotes;

// Reads one answer as kestrel's free-form reader reads it; the report it
// would end the session with instead.
std::optional<float> answer_value(std::string_view text, const Place& place,
                                  std::string_view prompt, Findings& findings) {
    records::TextLines input(text);
    float value = 0;
    const records::AnswerItem items[] = {records::AnswerItem(value)};
    const records::AnswerOutcome outcome = records::parse_free_form(input, items);
    if (outcome.report != 0) {
        findings.add(Finding{Severity::error, kinds::answer_refused, place,
                             in_quotes(text) + " at the " + std::string(prompt) +
                                 " prompt: kestrel refuses it with report " +
                                 std::to_string(outcome.report) + " (" +
                                 report_words(outcome.report) + ")"}
                         .with("answer", std::string(text))
                         .with_number("report", std::to_string(outcome.report)));
        return std::nullopt;
    }
    const std::optional<float> read = rules::read_value(text);
    if (!read) {
        findings.add(Finding{Severity::error, kinds::answer_refused, place,
                             in_quotes(text) + " at the " + std::string(prompt) +
                                 " prompt gives no value: kestrel keeps the one typed before"}
                         .with("answer", std::string(text)));
    }
    return read;
}

// The text of a card as the deck would get it.
template <class Card>
std::string card_text(const rules::ProgramVariables& v, Card card) {
    std::string text;
    card(v, [&](const auto& layout, const auto&... variables) {
        records::format_records([&](std::string_view record, bool) { text.append(record); }, layout,
                                variables...);
    });
    return text;
}

// A record of the band file and the value it is told by.
struct Near {
    std::uint64_t line;
    // A wavelength in Search::nearest, a species code in Search::other_codes.
    float value;
};

// One line a read of a band file looks for, and what the read found: the
// lookup's own outcome, exactly that of its scan from the first record,
// and the line's components over the whole file.
struct Search {
    explicit Search(const rules::TypedLine& line) : typed(line), window(line.wavelength) {}

    rules::TypedLine typed;
    rules::WavelengthWindow window;
    bool read = false;  // the band file was read for it
    rules::ScanEnd end = rules::ScanEnd::end_of_file;
    std::int32_t counter = 0;  // as the lookup's own scan counts
    std::uint64_t at = 0;      // the line of the match or of the unreadable record
    std::string unreadable_words;
    std::size_t unreadable_column = 0;
    line_catalogue::Line taken;
    rules::Components components;
    // Where the first record of each transition kept begins in the file,
    // in bytes: the one a choice takes is read again from there.
    std::vector<std::uint64_t> first_at;
    // For a line that may not be found: records of other codes within
    // the tolerance, and the nearest records of its code.
    bool explain = false;
    std::vector<Near> other_codes;
    std::uint64_t other_code_count = 0;
    std::vector<float> codes_there;  // the first few distinct other codes, as the report names them
    std::vector<Near> nearest;
    // For a slip's candidate: the records of its code in the slip window.
    bool count_nearby = false;
    std::uint64_t code_nearby = 0;

    // What a readable record tells a slip's candidate.
    void count_with(const rules::ReadyRecord& record, const line_catalogue::Line& fields) {
        const float code = record.plain
                               ? rules::plain_record.real(record.columns, line_catalogue::code_item)
                               : fields.CODE;
        if (code != typed.code) return;
        const float wavelength =
            record.plain ? rules::plain_record.real(record.columns, line_catalogue::wavelength_item)
                         : fields.WL;
        if (std::abs(wavelength - typed.wavelength) <= rules::slip_window_half_width) ++code_nearby;
    }

    // What a readable record tells a line that may not be found.
    void explain_with(const rules::ReadyRecord& record, const line_catalogue::Line& fields,
                      std::uint64_t line) {
        const float code = record.plain
                               ? rules::plain_record.real(record.columns, line_catalogue::code_item)
                               : fields.CODE;
        const auto wavelength = [&] {
            return record.plain
                       ? rules::plain_record.real(record.columns, line_catalogue::wavelength_item)
                       : fields.WL;
        };
        if (code == typed.code) {
            nearest.push_back({line, wavelength()});
            std::sort(nearest.begin(), nearest.end(), [&](const Near& a, const Near& b) {
                return std::fabs(a.value - typed.wavelength) <
                       std::fabs(b.value - typed.wavelength);
            });
            if (nearest.size() > 3) nearest.pop_back();
        } else if ((!record.plain || window.may_match(record.wavelength_columns())) &&
                   line_catalogue::within_tolerance(wavelength(), typed.wavelength)) {
            if (other_codes.size() < 5) other_codes.push_back({line, code});
            ++other_code_count;
            if (codes_there.size() < 3 &&
                std::find(codes_there.begin(), codes_there.end(), code) == codes_there.end()) {
                codes_there.push_back(code);
            }
        }
    }
};

// One read of a band file for every search in it; the records read.
std::uint64_t read_band(const CatalogueFile& file, std::vector<Search*>& searches) {
    RecordFile in;
    if (!in.open(file.path)) return 0;
    std::vector<rules::LineLookup> lines;
    std::vector<Search*> explained;
    std::vector<Search*> counted;
    for (Search* s : searches) {
        lines.push_back({s->typed});
        if (s->explain) explained.push_back(s);
        if (s->count_nearby) counted.push_back(s);
    }
    line_catalogue::Line fields;
    const std::uint64_t read = rules::read_band_for_lines(
        in, std::span(lines),
        [&](std::size_t i, const rules::ReadyRecord& record) {
            Search& s = *searches[i];
            s.at = in.line();
            if (lines[i].end == rules::ScanEnd::found) {
                line_catalogue::read_fields(record.text, s.taken);  // the whole record
            } else {
                const UnreadableField field = unreadable_field(record.text);
                s.unreadable_words = field.words;
                s.unreadable_column = field.column;
            }
        },
        [&](std::size_t i, const rules::ReadyRecord& record, std::uint64_t line) {
            line_catalogue::read_fields(record.text, fields);
            Search& s = *searches[i];
            const std::size_t before = s.components.transitions().all().size();
            s.components.add(line, fields);
            if (s.components.transitions().all().size() > before) {
                s.first_at.push_back(in.record_at());
            }
        },
        [&](const rules::ReadyRecord& record, std::uint64_t line) {
            if (explained.empty() && counted.empty()) return;
            if (!record.plain && !line_catalogue::read_fields(record.text, fields)) return;
            for (Search* s : explained)
                s->explain_with(record, fields, line);
            for (Search* s : counted)
                s->count_with(record, fields);
        });
    for (std::size_t i = 0; i < searches.size(); ++i) {
        searches[i]->read = true;
        searches[i]->end = lines[i].end;
        searches[i]->counter = lines[i].counter;
    }
    return read;
}

// The band files of a run of lookups, each opened once by the rules the
// session follows (a score of looks at the file system each time): what
// its opening said is told again at each lookup that opens it, as that
// lookup's own opening would tell it.
class OpenedBands {
public:
    std::optional<CatalogueFile> open(int unit, Findings& findings) {
        auto at = opened_.find(unit);
        if (at == opened_.end()) {
            Opened opened;
            Findings kept(nullptr, false);
            kept.keep_in(&opened.said);
            opened.file = open_catalogue_file(unit, kept);
            at = opened_.emplace(unit, std::move(opened)).first;
        }
        for (const Finding& finding : at->second.said)
            findings.add(finding);
        return at->second.file;
    }

    // The catalogue file of a band, opened quietly (a band file that does
    // not open has been reported by the line's own lookup, or is not
    // needed).
    std::optional<CatalogueFile> band_file(int unit) {
        Findings quiet(nullptr, false);
        return open(unit, quiet);
    }

private:
    struct Opened {
        std::optional<CatalogueFile> file;
        std::vector<Finding> said;
    };
    std::map<int, Opened> opened_;
};

int unit_of(float wavelength) {
    return line_catalogue::truncate(line_catalogue::band_unit(wavelength, 0.0f));
}

std::string record_words(const line_catalogue::Line& line) {
    return fixed(line.WL, 4) + " nm, code " + fixed(line.CODE, 2) + ", log gf " +
           fixed(line.GFLOG, 3);
}

std::string transition_words(const rules::Transition& t, double theta) {
    return "line " + std::to_string(t.first_line) + " (" + fixed(t.first.WL, 4) +
           " nm, lower level " + fixed(t.e_low_ev(), 3) + " eV, log gf " +
           fixed(t.summed_gflog(), 3) + ", strength " + fixed(t.strength(theta), 2) + ")";
}

void tell_components(const TypedAnswers& typed, const CatalogueFile& file, const Search& s,
                     std::size_t taken_transition, Findings& findings) {
    const rules::Components& c = s.components;
    if (c.count() < 2 || c.transitions().all().empty()) return;
    const std::uint64_t others = c.count() - 1;
    std::string text = counted(others, "more record") + " of code " + typed.code +
                       " within the tolerance of " + typed.wavelength + " nm " +
                       (others == 1 ? "is" : "are") + " not taken: " + file.name + " line";
    text += c.count() > 2 ? "s " : " ";
    for (std::size_t k = 1; k < c.first().size(); ++k) {
        const rules::Component& one = c.first()[k];
        if (k > 1) text += ", ";
        text += std::to_string(one.line) + " (" + fixed(one.wavelength, 4) + " nm, log gf " +
                fixed(one.gflog, 3) + ")";
    }
    if (c.count() > c.first().size()) {
        text += " and " + grouped(c.count() - c.first().size()) + " more";
    }
    // What the deck's record carries, and its transition's gf: its
    // components summed with their log fractions, its duplicates not.
    const rules::Transition& own = c.transitions().all()[taken_transition];
    const double taken = s.taken.GFLOG;
    const double summed = own.summed_gflog();
    text += "; the record taken carries GFLOG " + fixed(taken, 3) + ", X1 " + fixed(s.taken.X1, 3) +
            ", X2 " + fixed(s.taken.X2, 3);
    if (own.components() > 1) {
        text += "; its transition's " + grouped(own.components()) + " components give log gf " +
                fixed(summed, 3) + " (10^(GFLOG+X1+X2) summed)";
    } else if (own.components() == 1) {
        text += "; its transition's one component gives log gf " + fixed(summed, 3);
    } else {
        text += "; its transition's log gf is " + fixed(summed, 3);
    }
    // A tenth of a dex left out is more than the usual uncertainty of a gf.
    const bool much = summed - taken >= 0.1;
    if (much) text += " (" + fixed(summed - taken, 2) + " dex more than GFLOG)";
    const double fractions = own.fractions();
    const bool over = fractions > rules::fraction_sum_limit;
    if (over) {
        text += "; its fractions add up to " + fixed(fractions, 3) + ", more than 1";
    }
    if (own.duplicates() > 0) {
        text += "; " + counted(own.duplicates(), "record") + " list the same line again " +
                "(duplicates, not summed), log gf spread " + fixed(own.duplicate_spread(), 3) +
                " dex";
    }
    const std::uint64_t other_transitions = c.transitions().count() - 1;
    if (other_transitions > 0) {
        text += "; " + counted(other_transitions, "other transition") + " of the code";
    }
    findings.add(Finding{much || over ? Severity::warning : Severity::note, kinds::components,
                         typed.place, text}
                     .with("file", file.name)
                     .with_number("components", std::to_string(c.count()))
                     .with_number("taken_line", std::to_string(s.at))
                     .with_number("taken_gflog", fixed(taken, 3))
                     .with_number("taken_x1", fixed(s.taken.X1, 3))
                     .with_number("taken_x2", fixed(s.taken.X2, 3))
                     .with_number("summed_gflog", fixed(summed, 3))
                     .with_number("transition_components", std::to_string(own.components()))
                     .with_number("fraction_sum", fixed(fractions, 3))
                     .with_number("duplicates", std::to_string(own.duplicates()))
                     .with_number("duplicate_spread", fixed(own.duplicate_spread(), 3)));
}

// More than one transition of the code in the lookup's window: a warning
// when the one taken is not clearly the strongest, else a note.
void tell_transitions(const TypedAnswers& typed, const CatalogueFile& file, const Search& s,
                      const rules::TransitionChoice& choice, const LookupSettings& settings,
                      Findings& findings) {
    const rules::Transitions& transitions = s.components.transitions();
    if (!choice.several) return;
    const double theta = settings.theta;
    const bool taken = choice.left_out == rules::TransitionChoice::LeftOut::none;
    const bool by_ep = taken && choice.chosen_by == rules::ChosenBy::ep;
    std::string text = typed.wavelength + " " + typed.code + " reaches " +
                       (transitions.records_beyond() > 0 ? "more than " : "") +
                       std::to_string(transitions.all().size()) + " distinct transitions of code " +
                       typed.code + " within the tolerance: ";
    std::size_t shown = 0;
    if (!taken) {
        text += choice.left_out == rules::TransitionChoice::LeftOut::ambiguous
                    ? "none is clearly the one measured, and kestrel --lines leaves the line out: "
                    : "none has a lower level within " + fixed(settings.table.ep_tolerance, 3) +
                          " eV of the row's ep, and kestrel --lines leaves the line out: ";
    } else {
        const rules::Transition& own = transitions.all()[choice.taken];
        text += (by_ep ? "kestrel --lines takes, by the row's ep, " : "the deck takes ") +
                transition_words(own, theta);
        if (by_ep) {
            text += choice.taken == 0 ? ", the first match" : ", not the first match";
        } else {
            text += choice.ambiguous ? ", not clearly the strongest" : ", the strongest by far";
        }
        text += "; also ";
    }
    for (std::size_t k = 0; k < transitions.all().size() && shown < 5; ++k) {
        if (taken && k == choice.taken) continue;
        if (shown++ > 0) text += ", ";
        text += transition_words(transitions.all()[k], theta);
    }
    const std::size_t others = transitions.all().size() - (taken ? 1 : 0);
    if (others > shown) text += " and " + grouped(others - shown) + " more";
    text += "; strength is log gf - " + fixed(theta, 3) + " x lower level (eV), theta " +
            (settings.theta_from_model ? "from the model's TEFF"
                                       : "1.008 for want of a model in the deck's layout");
    if (choice.ambiguous && !by_ep) {
        text +=
            "; to choose, give the line's lower-level energy (ep, eV) in the table for "
            "kestrel --lines, or take the first with --take-first";
    }
    // A choice the table's ep made is told, not warned of.
    Finding finding{choice.ambiguous && !by_ep ? Severity::warning : Severity::note,
                    choice.ambiguous ? kinds::ambiguous_transition : kinds::several_transitions,
                    typed.place, std::move(text)};
    // Every transition in JSON, for an output that shows the data only.
    if (findings.wants_data()) {
        finding.with_data_object("{\"transitions\":" +
                                 rules::transitions_json(transitions, file.name,
                                                         taken ? choice.taken : SIZE_MAX, theta) +
                                 ",\"theta\":" + fixed(theta, 3) + ",\"theta_from_model\":" +
                                 (settings.theta_from_model ? "true" : "false") + "}");
    }
    findings.add(finding);
}

// What a lookup comes to, as a pipeline reads it: the record taken from
// `file` by `s` for a line found, the likely slip of one not found.
rules::LineReport report_of(const TypedAnswers& typed, rules::LineReport::End end,
                            const CatalogueFile* file, const Search* s,
                            const rules::SlipCandidate* slip, double slip_odds = 0,
                            const rules::TransitionChoice* choice = nullptr, double theta = 0) {
    rules::LineReport report;
    report.table = typed.place.file;
    report.line = typed.place.line;
    report.section = typed.section;
    report.wavelength = typed.wavelength;
    report.width = typed.width;
    report.code = typed.code;
    report.as_typed = typed.as_typed;
    report.ep = typed.ep;
    report.loggf = typed.loggf;
    report.end = end;
    if (end == rules::LineReport::End::found && file != nullptr && s != nullptr) {
        report.record_file = file->name;
        report.record_line = s->at;
        report.taken = s->taken;
        report.field_overflow = rules::field_overflow_of(s->taken);
    }
    if (s != nullptr) report.candidates = s->components.count();
    if (end == rules::LineReport::End::code_absent && s != nullptr)
        report.other_codes = s->codes_there;
    if (slip != nullptr) {
        report.slip = *slip;
        report.slip_odds = slip_odds;
    }
    if (choice != nullptr && file != nullptr && s != nullptr) {
        const bool taken = choice->left_out == rules::TransitionChoice::LeftOut::none;
        report.ambiguous = choice->ambiguous;
        report.transitions = rules::transitions_json(s->components.transitions(), file->name,
                                                     taken ? choice->taken : SIZE_MAX, theta);
        if (taken) report.chosen_by = choice->chosen_by;
    }
    return report;
}

// The width of a line found, with its point of the curve of growth: the
// gf and the lower level of the transition the deck takes (transition
// `taken` of the window).
void gather_width(const TypedAnswers& typed, const Search& s, std::size_t taken,
                  const LookupSettings& settings) {
    const std::optional<float> width = rules::read_value(*typed.width);
    if (!width || !(*width > 0) || !std::isfinite(*width)) return;
    const std::vector<rules::Transition>& transitions = s.components.transitions().all();
    const bool known = taken < transitions.size();
    const double log_gf =
        known ? transitions[taken].summed_gflog() : static_cast<double>(s.taken.GFLOG);
    const double chi = known ? transitions[taken].e_low_ev() : rules::lower_level_ev(s.taken);
    MeasuredWidth w;
    w.place = typed.place;
    w.wavelength = typed.wavelength;
    w.width = *typed.width;
    w.code = typed.code;
    w.code_value = s.typed.code;
    w.wavelength_nm = s.typed.wavelength;
    w.width_pm = *width;
    w.point = {rules::growth_abscissa(log_gf, w.wavelength_nm, settings.theta, chi),
               rules::reduced_width(w.width_pm, w.wavelength_nm)};
    w.theta = settings.theta;
    w.theta_from_model = settings.theta_from_model;
    // A record whose values give no finite point has no place on the curve.
    if (!std::isfinite(w.point.x) || !std::isfinite(w.point.y)) return;
    settings.widths->push_back(std::move(w));
}

// The first record of transition `t` of a line found, read again where
// the read found it; the record the lookup took should the file no longer
// hold it there.
line_catalogue::Line first_record_of(const CatalogueFile& file, const Search& found,
                                     std::size_t t) {
    line_catalogue::Line line;
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && rules::read_found_record(fd, found.first_at[t], found.typed, line);
    if (fd >= 0) ::close(fd);
    return read ? line : found.taken;
}

// A line found: the record the deck takes (of a table's line, the one
// kestrel --lines chooses), or, when the batch session chooses none, the
// line left out. False for a line left out.
bool tell_found(const TypedAnswers& typed, const CatalogueFile& file, const Search& found,
                const LookupSettings& settings, Findings& findings) {
    const std::string typed_words = typed.wavelength + " " + typed.code;
    const rules::Transitions& transitions = found.components.transitions();
    const rules::TransitionChoice choice =
        typed.batch && !transitions.all().empty()
            ? rules::choose_transition(transitions, {.ep = typed.ep,
                                                     .loggf = typed.loggf,
                                                     .ep_tolerance = settings.table.ep_tolerance,
                                                     .take_first = settings.table.take_first,
                                                     .theta = settings.theta})
            : rules::first_match(transitions, settings.theta);
    if (choice.left_out != rules::TransitionChoice::LeftOut::none) {
        const bool ambiguous = choice.left_out == rules::TransitionChoice::LeftOut::ambiguous;
        const std::size_t count = transitions.all().size();
        std::string text = typed_words + " is found, but kestrel --lines leaves it out: ";
        text += ambiguous ? "its window holds " + std::to_string(count) +
                                " transitions, none clearly the one measured (give its ep, or "
                                "--take-first to take the first match)"
                          : "no transition of its window has a lower level within " +
                                fixed(settings.table.ep_tolerance, 3) + " eV of its ep " +
                                fixed(*typed.ep, 3) + " eV (" + file.name + " line" +
                                (count > 1 ? "s " : " ");
        if (!ambiguous) {
            for (std::size_t k = 0; k < count && k < 5; ++k)
                text += (k > 0 ? ", " : "") + std::to_string(transitions.all()[k].first_line) +
                        " at " + fixed(transitions.all()[k].e_low_ev(), 3) + " eV";
            if (count > 5) text += " and " + grouped(count - 5) + " more";
            text += ")";
        }
        findings.add(
            Finding{Severity::error, kinds::line_not_found, typed.place, text}.with_data_object(
                rules::line_report_json(report_of(typed,
                                                  ambiguous ? rules::LineReport::End::ambiguous
                                                            : rules::LineReport::End::ep_mismatch,
                                                  &file, &found, nullptr, 0, &choice,
                                                  settings.theta))));
        tell_transitions(typed, file, found, choice, settings, findings);
        return false;
    }
    // The record taken: the first of the transition chosen.
    Search chosen_copy(found.typed);
    const Search* chosen = &found;
    if (choice.taken != 0) {
        chosen_copy = found;
        chosen_copy.taken = first_record_of(file, found, choice.taken);
        chosen_copy.at = transitions.all()[choice.taken].first_line;
        chosen = &chosen_copy;
    }
    const Search& s = *chosen;
    std::string how = "after " + counted(s.at, "record") + " examined";
    if (choice.chosen_by == rules::ChosenBy::ep) {
        how = "chosen by its ep " + fixed(*typed.ep, 3) + " eV";
    } else if (choice.chosen_by == rules::ChosenBy::take_first) {
        how += ", the first match taken (--take-first)";
    }
    findings.add(Finding{Severity::note, kinds::line_found, typed.place,
                         typed_words + " is found: " + file.name + " line " + std::to_string(s.at) +
                             " (" + record_words(s.taken) + "), " + how}
                     .with_data_object(rules::line_report_json(
                         report_of(typed, rules::LineReport::End::found, &file, &s, nullptr, 0,
                                   &choice, settings.theta))));
    if (settings.cards) {
        rules::ProgramVariables v;
        v.WLOBS = s.typed.wavelength;
        v.CODE1 = s.typed.code;
        static_cast<line_catalogue::Line&>(v) = s.taken;
        v.NELION = line_catalogue::species_index(v.CODE);
        for (const std::string& card :
             {card_text(v,
                        [](const auto&vars, auto&&put) { rules::first_line_data_card(vars, put); }),
              card_text(v, [](const auto&vars, auto&&put) {
                  rules::second_line_data_card(vars, put);
              })}) {
            findings.add(
                Finding{Severity::note, kinds::line_card, {file.name, s.at, 0}, in_quotes(card)});
        }
    }
    tell_record_overflow(s.taken, file.name, s.at, findings);
    tell_components(typed, file, s, choice.taken, findings);
    tell_transitions(typed, file, s, choice, settings, findings);
    if (settings.widths != nullptr && typed.width) gather_width(typed, s, choice.taken, settings);
    return true;
}

void tell_nearby(const TypedAnswers& typed, const CatalogueFile& file, const Search& s,
                 bool slip_found, Findings& findings) {
    if (!s.other_codes.empty()) {
        std::string text =
            "within the tolerance of " + typed.wavelength + " nm, but of other species codes: line";
        text += s.other_code_count > 1 ? "s " : " ";
        for (std::size_t k = 0; k < s.other_codes.size(); ++k) {
            if (k > 0) text += ", ";
            text += std::to_string(s.other_codes[k].line) + " (" + fixed(s.other_codes[k].value, 2);
            const std::string name = rules::species_name(s.other_codes[k].value);
            if (!name.empty()) text += ", " + name;
            text += ")";
        }
        if (s.other_code_count > s.other_codes.size()) {
            text += " and " + grouped(s.other_code_count - s.other_codes.size()) + " more";
        }
        text += "; not " + typed.code;
        findings.add(
            Finding{Severity::note,
                    kinds::other_codes_near,
                    {file.name, s.other_codes.front().line, line_catalogue::code_column + 1},
                    text}
                .with_number("records", std::to_string(s.other_code_count)));
    }
    if (slip_found) return;
    if (s.nearest.empty()) {
        findings.add(Finding{Severity::note,
                             kinds::code_absent,
                             {file.name, 0, 0},
                             "no record of this file has species code " + typed.code});
        return;
    }
    std::string text = "the nearest records of code " + typed.code + ": ";
    for (std::size_t k = 0; k < s.nearest.size(); ++k) {
        if (k > 0) text += ", ";
        text += "line " + std::to_string(s.nearest[k].line) + " at " +
                fixed(s.nearest[k].value, 4) + " nm, " +
                fixed(std::fabs(s.nearest[k].value - s.typed.wavelength), 4) + " nm away";
    }
    findings.add(Finding{Severity::note,
                         kinds::nearest_records,
                         {file.name, s.nearest.front().line, line_catalogue::wavelength_column + 1},
                         text});
}

}  // namespace

void warn_of_ignored_text(std::string_view answer, std::string_view question, const Place& place,
                          Findings& findings, std::size_t values) {
    const std::optional<rules::IgnoredText> ignored = rules::ignored_text(answer, values);
    if (!ignored) return;
    std::string text = in_quotes(ignored->answer) + " at the " + std::string(question) +
                       " prompt is read as " + ignored->read + " and " +
                       in_quotes(ignored->ignored) + " is ignored";
    if (!ignored->corrected.empty()) {
        text += ": a decimal point is written " + ignored->corrected;
    } else {
        text += values == 1 ? ": the question reads one value"
                            : ": the question reads " + std::to_string(values) + " values";
    }
    findings.add(Finding{Severity::warning, kinds::answer_ignored_text, place, text}
                     .with("answer", ignored->answer)
                     .with("read", ignored->read)
                     .with("ignored", ignored->ignored)
                     .with("corrected", ignored->corrected));
}

namespace {

// Looks one line up, as look_up does; `ahead` is its lookup already read
// with other lines' (read_ahead), or null. With `session_unit`, the band
// a session's UNIT holds before the line (a wavelength that is not a
// number is looked up there), and after it when the session enters it
// (found, or ended at a record that does not convert).
bool look_up_one(const TypedAnswers& typed, Findings& findings, const LookupSettings& settings,
                 const Search* ahead, OpenedBands& bands, float* session_unit = nullptr) {
    const Place& place = typed.place;
    warn_of_ignored_text(typed.wavelength, "wavelength", place, findings);
    warn_of_ignored_text(typed.code, "code", place, findings);
    const std::optional<float> wavelength =
        answer_value(typed.wavelength, place, "wavelength", findings);
    const std::optional<float> code = answer_value(typed.code, place, "code", findings);

    // The typed line, when it can be looked up, and every slip's candidate.
    std::optional<Search> main;
    std::optional<CatalogueFile> file;
    float unit_real = 0.0f;
    const auto entered = [&] {
        if (session_unit != nullptr) *session_unit = unit_real;
    };
    if (wavelength && code) {
        unit_real = line_catalogue::band_unit(*wavelength, session_unit ? *session_unit : 0.0f);
        if (unit_real == 0.0f) {
            // No band file is read; the line is not found, as the session
            // finds it.
            const bool not_a_number = std::isnan(*wavelength);
            findings.add(Finding{
                Severity::error, kinds::line_not_found, place,
                in_quotes(typed.wavelength) +
                    (not_a_number ? " is not a number: it falls in no band" : " falls in no band") +
                    ", and nothing matches it"}
                             .with_data_object(rules::line_report_json(
                                 report_of(typed,
                                           not_a_number ? rules::LineReport::End::not_a_number
                                                        : rules::LineReport::End::no_record,
                                           nullptr, nullptr, nullptr, 0))));
        } else {
            file = bands.open(line_catalogue::truncate(unit_real), findings);
            if (file) {
                main.emplace(rules::TypedLine{*wavelength, *code});
                main->explain = true;
            } else {
                entered();  // the session looks it up itself
            }
        }
    }
    const std::vector<rules::SlipCandidate> candidates =
        rules::slip_candidates({typed.wavelength, typed.code});
    std::vector<Search> tries;
    tries.reserve(candidates.size());
    for (const rules::SlipCandidate& c : candidates) {
        tries.emplace_back(rules::TypedLine{c.wavelength, c.code});
        tries.back().count_nearby = true;
    }

    // A line found by the read it shared with other lines is told from it.
    if (main && ahead != nullptr && ahead->end == rules::ScanEnd::found) {
        // A line the batch session leaves out by its choice is never entered.
        if (!tell_found(typed, *file, *ahead, settings, findings)) return false;
        entered();
        return true;
    }

    // The typed line's band file is read once, for it and the candidates
    // in its band; the other band files only when the line is not found.
    rules::SlipBands grouped;
    for (std::size_t k = 0; k < tries.size(); ++k)
        grouped.add(k, tries[k].typed.wavelength);
    std::vector<rules::SlipBands::Band> by_band = grouped.bands();
    const auto searches_of = [&](const rules::SlipBands::Band& band) {
        std::vector<Search*> searches;
        for (const std::size_t k : band.candidates)
            searches.push_back(&tries[k]);
        return searches;
    };
    std::uint64_t records_read = 0;
    if (main) {
        std::vector<Search*> here{&*main};
        const auto same = std::find_if(by_band.begin(), by_band.end(),
                                       [&](const auto& band) { return band.unit == file->unit; });
        if (same != by_band.end()) {
            const std::vector<Search*> in_band = searches_of(*same);
            here.insert(here.end(), in_band.begin(), in_band.end());
            by_band.erase(same);
        }
        records_read = read_band(*file, here);
        if (main->end == rules::ScanEnd::found) {
            // A line the batch session leaves out by its choice is never entered.
            if (!tell_found(typed, *file, *main, settings, findings)) return false;
            entered();
            return true;
        }
        if (main->end == rules::ScanEnd::unreadable) {
            entered();
            // At the record, with the table line whose lookup meets it.
            Finding unreadable{
                Severity::error,
                kinds::lookup_unreadable,
                {file->name, main->at, main->unreadable_column},
                "the lookup of " + typed.wavelength + " " + typed.code +
                    " reaches this record before any match, and its " + main->unreadable_words +
                    " does not convert: the session ends with report " +
                    std::to_string(static_cast<int>(records::Report::conversion_error))};
            unreadable.with("wavelength", typed.wavelength).with("code", typed.code);
            unreadable.with("table", typed.place.file);
            if (typed.place.line > 0) {
                unreadable.with_number("table_line", std::to_string(typed.place.line));
            }
            unreadable.with_number(
                "report", std::to_string(static_cast<int>(records::Report::conversion_error)));
            findings.add(std::move(unreadable));
            return false;
        }
    }
    std::map<int, CatalogueFile> files;
    if (file) files.emplace(file->unit, *file);
    for (const rules::SlipBands::Band& in_band : by_band) {
        const std::optional<CatalogueFile> band = bands.band_file(in_band.unit);
        if (!band) continue;
        files.emplace(in_band.unit, *band);
        std::vector<Search*> searches = searches_of(in_band);
        read_band(*band, searches);
    }
    // The likely slips: the candidates found that chance does not explain,
    // those with one slip first.
    const std::vector<std::size_t> slips = rules::likely_slips(
        candidates, [&](std::size_t k) { return tries[k].end == rules::ScanEnd::found; },
        [&](std::size_t k) { return tries[k].code_nearby; });
    if (main) {
        const auto limit = static_cast<std::uint64_t>(line_catalogue::scan_limit);
        const bool at_limit = main->end == rules::ScanEnd::limit_reached;
        // A code or a wavelength that is not a number matches no record,
        // as the batch session's report says.
        const bool not_a_number =
            std::isnan(main->typed.code) || std::isnan(main->typed.wavelength);
        const rules::LineReport::End end = at_limit       ? rules::LineReport::End::scan_limit
                                           : not_a_number ? rules::LineReport::End::not_a_number
                                           : main->codes_there.empty()
                                               ? rules::LineReport::End::no_record
                                               : rules::LineReport::End::code_absent;
        const rules::LineReport report = report_of(
            typed, end, &*file, &*main, slips.empty() ? nullptr : &candidates[slips.front()],
            slips.empty() ? 0 : rules::slip_odds(tries[slips.front()].code_nearby));
        findings.add(Finding{Severity::error, kinds::line_not_found, place,
                             typed.wavelength + " " + typed.code +
                                 " is not found: the lookup read " + file->name + " (" +
                                 band_words(file->unit) + "), " +
                                 counted(std::min(records_read, limit), "record") +
                                 (at_limit ? ", up to the scan limit" : ", to its end") +
                                 ", and the deck's line data would end here"}
                         .with_data_object(rules::line_report_json(report)));
    }
    const bool slip_found = !slips.empty();
    for (const std::size_t k : slips) {
        const Search& t = tries[k];
        const CatalogueFile& there = files.at(unit_of(t.typed.wavelength));
        findings.add(
            Finding{Severity::note, kinds::likely_slip, place,
                    "likely " + candidates[k].words() + ": " + candidates[k].texts.wavelength +
                        " " + candidates[k].texts.code + " is found: " + there.name + " line " +
                        std::to_string(t.at) + " (" + record_words(t.taken) + "); by chance " +
                        fixed(100 * rules::slip_odds(t.code_nearby), 1) + " %"}
                .with("slip",
                      std::string(
                          rules::slip_kinds[static_cast<std::size_t>(candidates[k].slips[0])].id))
                .with("wavelength", candidates[k].texts.wavelength)
                .with("code", candidates[k].texts.code)
                .with("file", there.name)
                .with_number("line", std::to_string(t.at))
                .with_number("odds", fixed(rules::slip_odds(t.code_nearby), 3)));
    }
    if (main) tell_nearby(typed, *file, *main, slip_found, findings);
    return false;
}

// Reads ahead, for every line that can be looked up, its band file: each
// band file once for all its lines (the other lines' neighbours and slips
// are read for each alone, when it is not found).
std::vector<std::optional<Search>> read_ahead(const std::vector<TypedAnswers>& lines,
                                              OpenedBands& bands) {
    Findings quiet(nullptr, false);
    std::vector<std::optional<Search>> ahead(lines.size());
    std::map<int, std::vector<Search*>> by_unit;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TypedAnswers& typed = lines[i];
        const std::optional<float> wavelength =
            answer_value(typed.wavelength, typed.place, "wavelength", quiet);
        const std::optional<float> code = answer_value(typed.code, typed.place, "code", quiet);
        if (!wavelength || !code) continue;
        const int unit = unit_of(*wavelength);
        if (unit != 0)
            by_unit[unit].push_back(&ahead[i].emplace(rules::TypedLine{*wavelength, *code}));
    }
    for (auto& [unit, searches] : by_unit) {
        if (const std::optional<CatalogueFile> file = bands.band_file(unit)) {
            read_band(*file, searches);
        }
    }
    return ahead;
}

}  // namespace

bool look_up(const TypedAnswers& typed, Findings& findings, const LookupSettings& settings) {
    OpenedBands bands;
    return look_up_one(typed, findings, settings, nullptr, bands);
}

bool look_up_together(const std::vector<TypedAnswers>& lines, Findings& findings,
                      const LookupSettings& settings) {
    OpenedBands bands;
    const std::vector<std::optional<Search>> ahead = read_ahead(lines, bands);
    bool all_found = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!look_up_one(lines[i], findings, settings, ahead[i] ? &*ahead[i] : nullptr, bands)) {
            all_found = false;
        }
    }
    return all_found;
}

struct LinesReadAhead::Read {
    // A typed line by its values, to the bit, and the band file it was read in.
    using Values = std::tuple<int, std::uint32_t, std::uint32_t>;
    static Values values_of(int unit, const rules::TypedLine& typed) {
        return {unit, std::bit_cast<std::uint32_t>(typed.wavelength),
                std::bit_cast<std::uint32_t>(typed.code)};
    }

    mutable OpenedBands bands;
    std::vector<std::optional<Search>> ahead;
    std::map<std::pair<std::string, std::string>, std::size_t> by_text;  // as typed
    std::map<Values, std::size_t> by_values;  // of the lines whose band file was read
};

LinesReadAhead::LinesReadAhead(const std::vector<TypedAnswers>& lines)
    : read_(std::make_unique<Read>()) {
    read_->ahead = read_ahead(lines, read_->bands);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        read_->by_text.emplace(std::pair(lines[i].wavelength, lines[i].code), i);
        const std::optional<Search>& s = read_->ahead[i];
        if (s && s->read) {
            read_->by_values.emplace(Read::values_of(unit_of(s->typed.wavelength), s->typed), i);
        }
    }
}

// Defined here because destroying the unique_ptr needs the complete type of Read.
LinesReadAhead::~LinesReadAhead() = default;

bool LinesReadAhead::look_up(const TypedAnswers& typed, Findings& findings,
                             const LookupSettings& settings, int unit) const {
    const auto i = read_->by_text.find(std::pair(typed.wavelength, typed.code));
    const Search* read = nullptr;
    if (i != read_->by_text.end() && read_->ahead[i->second]) read = &*read_->ahead[i->second];
    float session_unit = static_cast<float>(unit);
    return look_up_one(typed, findings, settings, read, read_->bands, &session_unit);
}

std::optional<rules::ScanEnd> LinesReadAhead::scan(int unit, const rules::TypedLine& typed,
                                                   line_catalogue::Line& line,
                                                   std::int32_t& counter) const {
    const auto i = read_->by_values.find(Read::values_of(unit, typed));
    if (i == read_->by_values.end()) return std::nullopt;
    const Search& s = *read_->ahead[i->second];
    if (s.end == rules::ScanEnd::found) line = s.taken;
    counter = s.counter;
    return s.end;
}

// Leaves the column at 0, for none, and the width and section for the caller to fill in.
TypedAnswers typed_answers(const std::string& file, std::uint64_t line,
                           const std::string& wavelength, const std::string& code) {
    // Filled member by member: g++ 12 at -O3 takes the nested braces of the
    // aggregate for a string that may be used uninitialised.
    TypedAnswers typed;
    typed.place.file = file;
    typed.place.line = line;
    typed.wavelength = wavelength;
    typed.code = code;
    return typed;
}

bool look_up_lines(const std::string& name, int fd, Findings& findings,
                   const LookupSettings& settings, std::string* usage_error) {
    RecordFile in;
    in.adopt(fd);
    return look_up_line_records(name, in, findings, settings, usage_error);
}

bool look_up_line_records(const std::string& name, RecordFile& in, Findings& findings,
                          const LookupSettings& settings, std::string* usage_error) {
    // The table is read whole first, so that its lines' lookups share each
    // band file's read.
    const rules::ReadTable table = rules::read_lines_table(in, settings.table);
    if (!table.usage_error.empty()) {
        if (usage_error != nullptr) *usage_error = table.usage_error;
        return false;
    }
    const rules::MeasuredLines& measured = table.lines;
    std::vector<TypedAnswers> lookups;
    lookups.reserve(measured.size());
    for (std::size_t i = 0; i < measured.size(); ++i) {
        const rules::MeasuredLine line = measured[i];
        TypedAnswers typed = typed_answers(name, line.table_line, std::string(line.wavelength),
                                           std::string(line.code));
        typed.width = std::string(line.width);
        typed.section = std::string(rules::section_word(measured.groups()[line.group].section));
        typed.as_typed =
            rules::LineReport::AsTyped{std::string(line.typed_wavelength),
                                       std::string(line.typed_width), std::string(line.typed_code)};
        typed.ep = line.ep;
        typed.loggf = line.loggf;
        typed.batch = true;
        lookups.push_back(std::move(typed));
    }
    OpenedBands bands;
    const std::vector<std::optional<Search>> ahead = read_ahead(lookups, bands);

    bool all_found = !table.refused();
    // The band the batch session's UNIT holds: that of the last line it enters.
    float session_unit = 0.0f;
    std::size_t m = 0;
    const auto tell_messages_to = [&](std::uint64_t line) {
        for (; m < table.messages.size() && table.messages[m].line <= line; ++m) {
            const rules::TableMessage& message = table.messages[m];
            findings.add(Finding{message.error ? Severity::error : Severity::note,
                                 kinds::lines_format,
                                 {name, message.line, message.column},
                                 message.text});
        }
    };
    for (std::size_t i = 0; i < lookups.size(); ++i) {
        tell_messages_to(lookups[i].place.line);
        warn_of_width(*lookups[i].width, lookups[i].place, findings, false);
        if (!look_up_one(lookups[i], findings, settings, ahead[i] ? &*ahead[i] : nullptr, bands,
                         &session_unit)) {
            all_found = false;
        }
    }
    tell_messages_to(UINT64_MAX);
    if (table.read_error != 0) {
        findings.error({name, in.line() + 1, 0}, "reading the file failed");
        all_found = false;
    }
    return all_found;
}

}  // namespace kestrel::check
