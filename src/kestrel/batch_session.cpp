#include "kestrel/batch_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/band_reads.h"
#include "kestrel/console_session.h"
#include "kestrel/unit_files.h"
#include "records/console_input.h"
#include "records/decimal_text.h"
#include "records/json.h"
#include "records/record_file.h"
#include "records/reports.h"
#include "records/run_end.h"
#include "records/terminal_text.h"
#include "records/units.h"
#include "records/written_beside.h"
#include "rules/answer_text.h"
#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"
#include "rules/components.h"
#include "rules/curve_of_growth.h"
#include "rules/files.h"
#include "rules/line_report.h"
#include "rules/lines_table.h"
#include "rules/model_layout.h"
#include "rules/report_file.h"
#include "rules/slip_bands.h"
#include "rules/slips.h"
#include "rules/table_options.h"
#include "rules/transition_choice.h"
#include "rules/transitions.h"
#include "rules/wavelength_window.h"
#include "session/batch_answers.h"
#include "session/session_engine.h"

namespace kestrel::front {

using namespace rules;
using namespace session;

namespace {

// Status 2 is left through refuse. Status 3 is handed to end_run as its stop status, so it is seen
// only when the session itself ends normally; a session that ends in a report leaves with the
// report's number instead.
constexpr int refused_status = 2;
constexpr int lines_left_out_status = 3;

// A table or an option refused: carried out of the reading to where the
// session is prepared, and given there as a value.
struct Refusal {
    std::string message;
};

[[noreturn]] void refuse(const std::string& message) {
    throw Refusal{message};
}

// A line on standard error, every byte from the table or the command line
// shown safely.
void tell(const std::string& message) {
    const std::string line = "kestrel: " + records::terminal_text(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// True when `value` is a plain number: a sign, digits with a decimal point
// among or after them, an exponent (E, D or Q, its sign, its digits), and
// nothing else: what the velocities question reads as one value and
// nothing more (no blank, no repeat count, no slash, no comma).
bool plain_number(std::string_view value) {
    std::size_t i = 0;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    bool digits = false;
    bool point = false;
    for (; i < value.size(); ++i) {
        const char c = value[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return false;
    if (i == value.size()) return true;
    const char e = value[i];
    if (e != 'e' && e != 'E' && e != 'd' && e != 'D' && e != 'q' && e != 'Q') return false;
    ++i;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    if (i == value.size()) return false;
    for (; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9') return false;
    }
    return true;
}

// A name answered at a question that reads the whole line: one line, with
// no carriage return at its end (the reader would drop it).
void refuse_unless_one_line(const char* option, const std::string& value) {
    if (value.find('\n') != std::string::npos || value.ends_with('\r')) {
        refuse(std::string(option) + ": a name of one line");
    }
}

struct BatchOptions {
    std::string table;  // "-" for standard input
    std::string star;
    std::optional<std::string> velocities;
    bool replay = false;
    std::optional<std::string> model;
    std::optional<std::string> report;
    TableOptions reading;  // how the table is read
};

BatchOptions parse_options(const std::vector<std::string>& argv) {
    BatchOptions options;
    std::vector<std::string_view> given;
    const std::size_t argc = argv.size();
    for (std::size_t i = 0; i < argc; ++i) {
        const TakenOption table_option = take_table_option(argv, i, options.reading);
        if (!table_option.error.empty()) refuse(table_option.error);
        if (table_option.taken) continue;
        std::string_view arg = argv[i];
        std::optional<std::string> value;
        if (const std::size_t equals = arg.find('=');
            arg.starts_with("--") && equals != std::string_view::npos) {
            value = std::string(arg.substr(equals + 1));
            arg = arg.substr(0, equals);
        }
        // Each option takes one value, once.
        if (std::find(given.begin(), given.end(), arg) != given.end()) {
            refuse("option '" + std::string(arg) + "' given twice: it takes one value");
        }
        given.push_back(arg);
        const auto take = [&]() -> std::string {
            if (value) return *value;
            if (i + 1 >= argc) refuse("option '" + std::string(arg) + "' requires an argument");
            return argv[++i];
        };
        if (arg == "--lines") {
            options.table = take();
        } else if (arg == "--star") {
            options.star = take();
        } else if (arg == "--velocities") {
            options.velocities = take();
        } else if (arg == "--replay" && !value) {
            options.replay = true;
        } else if (arg == "--model") {
            options.model = take();
        } else if (arg == "--report") {
            options.report = take();
        } else {
            refuse("unrecognized argument '" + std::string(arg) +
                   "' (kestrel --lines TABLE [--star NAME] [--velocities V1[,V2[,V3]]] "
                   "[--replay] [--model FILE] [--report FILE] [--column ROLE=NAME] "
                   "[--width-column LABEL] [--wavelength-unit nm|A] [--width-unit pm|mA] "
                   "[--section SECTION] [--decimal-comma] [--ep-tolerance EV] [--take-first])");
        }
    }
    refuse_unless_one_line("--star", options.star);
    if (options.model) {
        refuse_unless_one_line("--model", *options.model);
        // The question reads the name whole, up to its 80 characters; a
        // longer one would open another file.
        if (options.model->find_first_not_of(' ') == std::string::npos) {
            refuse("--model: a file name is needed");
        }
        if (options.model->size() > sizeof(std::declval<ProgramVariables&>().MODFILE.chars)) {
            refuse("--model: at most 80 characters, as the model file question reads them");
        }
    }
    if (options.replay && !options.velocities) {
        refuse("--replay needs --velocities: the saved lines are offered after the velocities");
    }
    options.reading.velocities = options.velocities.has_value();
    return options;
}

// A place in the table and what is said of it, as kestrel-check says it:
// "star.txt:4:9: error: ...".
std::string told(const std::string& table, const TableMessage& message) {
    std::string line = table + ":" + std::to_string(message.line);
    if (message.column > 0) line += ":" + std::to_string(message.column);
    line += message.error ? ": error: " : ": note: ";
    return line + message.text;
}

// Reads the table (`text`, or the file the options name): its lines, held
// compactly, in memory that grows with the lines kept and never with the
// length of the table's rows. A table with any row refused is refused, each
// such row told on a line of the message, before any file is touched; the
// notes are kept for the session to tell.
MeasuredLines read_table(const BatchOptions& options, const std::string* text,
                         const std::string& name, std::vector<std::string>& notes) {
    ReadTable table;
    if (text != nullptr) {
        records::RecordFile in;
        in.adopt_text(*text);
        table = read_lines_table(in, options.reading);
    } else {
        const bool from_input = options.table == "-";
        const int fd =
            from_input ? STDIN_FILENO : ::open(options.table.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) refuse("cannot read '" + options.table + "': " + std::strerror(errno));
        {
            records::RecordFile in;
            in.adopt(fd);
            table = read_lines_table(in, options.reading);
        }
        if (!from_input) ::close(fd);
    }
    if (table.read_error != 0) {
        refuse("cannot read '" + options.table + "': " + std::strerror(table.read_error));
    }
    std::string refused;
    // The notes in table order, each width wider than abundance lines have
    // among them, as kestrel-check says it.
    std::size_t next_line = 0;
    const auto warn_of_widths_to = [&](std::uint64_t line) {
        for (; next_line < table.lines.size() && table.lines[next_line].table_line <= line;
             ++next_line) {
            const MeasuredLine measured = table.lines[next_line];
            const std::optional<float> width = read_value(measured.width);
            if (!width || !(*width > widest_usual_width_pm)) continue;
            notes.push_back(name + ":" + std::to_string(measured.table_line) +
                            ": warning: a width of " + std::string(measured.width) +
                            " pm is above 50 pm, wider than lines measured for abundances: a "
                            "width in mA typed as pm?");
        }
    };
    for (const TableMessage& message : table.messages) {
        if (message.error) {
            refused += (refused.empty() ? "" : "\n") + told(name, message);
        } else {
            warn_of_widths_to(message.line);
            notes.push_back(told(name, message));
        }
    }
    warn_of_widths_to(UINT64_MAX);
    if (!table.usage_error.empty()) {
        refused += (refused.empty() ? "" : "\n") + table.usage_error;
    }
    if (!refused.empty()) refuse(refused);
    return std::move(table.lines);
}

// The likely slip of a line not found, found undone, and the odds that
// its line is found by chance.
struct NamedSlip {
    SlipCandidate candidate;
    double odds = 0;
};

// One measured line of the table, by its place among the table's lines,
// and how its lookup ended: a few dozen bytes a line.
struct TableLine {
    std::uint32_t index = 0;  // of the table's lines
    std::uint8_t unit = 0;    // the band file read; 0 for a wavelength in no band
    enum class Outcome : std::uint8_t {
        pending,
        found,
        not_found,
        limit_reached,
        unreadable,
        not_chosen  // found, but no transition of its window is taken
    } outcome = Outcome::pending;
    // A wavelength that is not a number: the line is looked up in the band
    // of the line before it that the session enters (UNIT stays as it was).
    bool unnumbered = false;
    // Of a line found: how its record was chosen among its window's
    // transitions, and whether its window is ambiguous.
    ChosenBy chosen_by = ChosenBy::first;
    bool ambiguous = false;
    LineFound read;                   // the typed line, and what the read of its band found
    std::unique_ptr<NamedSlip> slip;  // of a line not found

    const TypedLine& values() const { return read.lookup.typed; }
};

// The plan of the session, and a line of it for each line of the table,
// from the table and the options.
BatchPlan make_plan(const BatchOptions& options, const MeasuredLines& table,
                    std::vector<TableLine>& lines) {
    BatchPlan plan;
    plan.star = options.star;
    plan.replay = options.replay;
    plan.model = options.model;
    if (options.velocities) {
        // One to three plain numbers separated by commas: the answer the
        // velocities question is given, read as exactly these values.
        std::string_view list = *options.velocities;
        while (true) {
            const std::size_t comma = list.find(',');
            const std::string value(list.substr(0, comma));
            if (value.empty()) refuse("--velocities: an empty value");
            const std::string why = refused_answer(value, "velocities");
            if (!why.empty()) refuse("--velocities: " + why);
            if (!plain_number(value)) {
                refuse("--velocities: " + in_quotes(value) +
                       " is not a plain number (one to three numbers separated by commas, "
                       "without blanks, repeat counts or slashes)");
            }
            plan.velocities.push_back(value);
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
        if (plan.velocities.size() > 3) refuse("--velocities: at most 3 values");
    }
    for (const TableGroup& group : table.groups())
        plan.groups.push_back({group.section, group.parameters, {}});
    lines.resize(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const MeasuredLine line = table[i];
        lines[i].index = static_cast<std::uint32_t>(i);
        lines[i].read.lookup.typed = {*read_value(line.wavelength), *read_value(line.code)};
    }
    return plan;
}

// A line's outcome from what the read of its band found.
void take_read(TableLine& line) {
    switch (line.read.lookup.end) {
        case ScanEnd::found: line.outcome = TableLine::Outcome::found; break;
        case ScanEnd::unreadable: line.outcome = TableLine::Outcome::unreadable; break;
        case ScanEnd::end_of_file: line.outcome = TableLine::Outcome::not_found; break;
        case ScanEnd::limit_reached: line.outcome = TableLine::Outcome::limit_reached; break;
    }
}

// Of a line found, the transition its record is taken from: by the row's
// ep, or the first match unless its window is ambiguous; the record taken
// is the first of that transition in file order. A line whose window gives
// none is not taken. Its window is then let go; a session with a report
// keeps what the report tells of it.
void choose(TableLine& line, const MeasuredLine& measured, const TableOptions& reading,
            double theta) {
    const std::unique_ptr<LineWindow> window = std::move(line.read.window);
    if (line.outcome != TableLine::Outcome::found || !window || window->transitions.all().empty()) {
        return;
    }
    ChoiceAsked asked;
    asked.ep = measured.ep;
    asked.loggf = measured.loggf;
    asked.ep_tolerance = reading.ep_tolerance;
    asked.take_first = reading.take_first;
    asked.theta = theta;
    const TransitionChoice choice = choose_transition(window->transitions, asked);
    line.ambiguous = choice.ambiguous;
    line.chosen_by = choice.chosen_by;
    const bool taken = choice.left_out == TransitionChoice::LeftOut::none;
    if (LineDetails* details = line.read.details) {
        details->transitions = transitions_json(window->transitions, catalogue_file_name(line.unit),
                                                taken ? choice.taken : SIZE_MAX, theta);
    }
    if (!taken) {
        line.outcome = TableLine::Outcome::not_chosen;
        return;
    }
    const Transition& t = window->transitions.all()[choice.taken];
    line.read.record_at = window->first_at[choice.taken];
    line.read.lookup.counter = static_cast<std::int32_t>(
        std::min<std::uint64_t>(t.first_line, std::numeric_limits<std::int32_t>::max()));
    if (LineDetails* details = line.read.details) {
        details->taken_wavelength = t.first.WL;
        details->taken_code = line.values().code;  // the code a match has
        details->taken_gflog = t.first.GFLOG;
        if (choice.taken < window->first_overflow.size()) {
            details->field_overflow = std::move(window->first_overflow[choice.taken]);
        }
    }
}

// The band of each line whose wavelength is a number. A wavelength that is
// not a number keeps the band the session's UNIT holds, that of the line
// before it that the session enters (place_unnumbered), known once those
// lines are looked up. A code that is not a number is looked up as the
// dialogue looks it up: it matches no record, and its lookup reads on to
// the end of the band file, unless a record that does not convert ends it
// first.
void place_in_bands(std::vector<TableLine>& lines) {
    for (TableLine& line : lines) {
        const float wavelength = line.values().wavelength;
        line.unnumbered = std::isnan(wavelength);
        line.unit = static_cast<std::uint8_t>(
            line_catalogue::truncate(line_catalogue::band_unit(wavelength, 0.0f)));
    }
}

// One read of each band file for the lines to look up (with `unnumbered`,
// only those whose wavelength is not a number), in the order of the bands.
std::vector<BandRead> reads_of(std::vector<TableLine>& lines, const BandReadSettings& settings,
                               bool unnumbered = false) {
    const auto wanted = [&](const TableLine& line) {
        return line.outcome == TableLine::Outcome::pending && line.unit != 0 &&
               (!unnumbered || line.unnumbered);
    };
    std::map<int, std::vector<LineFound*>> by_unit;
    std::map<int, std::size_t> counted;
    for (const TableLine& line : lines) {
        if (wanted(line)) ++counted[line.unit];
    }
    for (const auto& [unit, count] : counted)
        by_unit[unit].reserve(count);
    for (TableLine& line : lines) {
        if (wanted(line)) by_unit[line.unit].push_back(&line.read);
    }
    std::vector<BandRead> reads;
    for (auto& [unit, band_lines] : by_unit)
        reads.push_back({unit, std::move(band_lines), settings, {}});
    return reads;
}

// Not found by its lookup.
bool not_found(const TableLine& line) {
    return line.outcome == TableLine::Outcome::not_found ||
           line.outcome == TableLine::Outcome::limit_reached;
}

// Left out of the deck: not found, or no transition of its window taken.
bool left_out(const TableLine& line) {
    return not_found(line) || line.outcome == TableLine::Outcome::not_chosen;
}

LineReport::End end_of(const TableLine& line) {
    switch (line.outcome) {
        case TableLine::Outcome::found: return LineReport::End::found;
        case TableLine::Outcome::pending: return LineReport::End::not_looked_up;
        case TableLine::Outcome::not_found:
            if (std::isnan(line.values().wavelength) || std::isnan(line.values().code)) {
                return LineReport::End::not_a_number;
            }
            return line.read.details != nullptr && line.read.details->other_count > 0
                       ? LineReport::End::code_absent
                       : LineReport::End::no_record;
        case TableLine::Outcome::limit_reached: return LineReport::End::scan_limit;
        case TableLine::Outcome::unreadable: return LineReport::End::unreadable_record;
        // A row with ep is left out for it; one without, as ambiguous.
        case TableLine::Outcome::not_chosen:
            return line.chosen_by == ChosenBy::ep ? LineReport::End::ep_mismatch
                                                  : LineReport::End::ambiguous;
    }
    return LineReport::End::not_looked_up;
}

std::string report_record(const std::string& name, const MeasuredLines& table,
                          const TableLine& line) {
    const MeasuredLine measured = table[line.index];
    LineReport report;
    report.table = name;
    report.line = measured.table_line;
    report.section = std::string(section_word(table.groups()[measured.group].section));
    report.wavelength = std::string(measured.wavelength);
    report.width = std::string(measured.width);
    report.code = std::string(measured.code);
    report.as_typed =
        LineReport::AsTyped{std::string(measured.typed_wavelength),
                            std::string(measured.typed_width), std::string(measured.typed_code)};
    report.ep = measured.ep;
    report.loggf = measured.loggf;
    report.end = end_of(line);
    if (line.outcome == TableLine::Outcome::found) {
        report.record_file = catalogue_file_name(line.unit);
        report.record_line = static_cast<std::uint64_t>(line.read.lookup.counter);
    }
    if (const LineDetails* details = line.read.details) {
        report.taken.WL = details->taken_wavelength;
        report.taken.CODE = details->taken_code;
        report.taken.GFLOG = details->taken_gflog;
        report.candidates = details->candidates;
        if (line.outcome == TableLine::Outcome::found)
            report.field_overflow = details->field_overflow;
        if (report.end == LineReport::End::code_absent) {
            const std::size_t named =
                std::min<std::size_t>(details->other_count, details->other_codes.size());
            report.other_codes.assign(details->other_codes.begin(),
                                      details->other_codes.begin() + named);
        }
    }
    if (line.slip) {
        report.slip = line.slip->candidate;
        report.slip_odds = line.slip->odds;
    }
    const bool chosen = line.outcome == TableLine::Outcome::found;
    if (chosen || line.outcome == TableLine::Outcome::not_chosen) {
        report.ambiguous = line.ambiguous;
        if (line.read.details != nullptr) report.transitions = line.read.details->transitions;
    }
    if (chosen) report.chosen_by = line.chosen_by;
    return line_report_json(report);
}

// True when two values typed from the same text are the same: a NaN too.
bool same_value(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The report's record of the model file's layout: the finding of kind
// model-layout that kestrel-check --model gives, in the same words.
std::string model_layout_record(const std::string& name, const ModelRead& model) {
    const ModelLayoutWords words =
        model_layout_words(model.layout, model.first_record, model.long_records, model.first_long);
    const bool cut = model.long_records > 0;
    records::JsonObject data;
    data.text("layout", model.layout.deck_layout ? "deck" : "other")
        .integer("long_records", static_cast<std::int64_t>(model.long_records));
    if (model.layout.teff) data.number("teff", records::fixed(*model.layout.teff, 0));
    records::JsonObject record;
    record.text("file", name)
        .integer("line", cut ? static_cast<std::int64_t>(model.first_long.front()) : 1);
    if (cut) {
        record.integer("column", static_cast<std::int64_t>(ModelRecords::columns + 1));
    } else {
        record.null("column");
    }
    record.text("severity", words.warning ? "warning" : "note")
        .text("kind", "model-layout")
        .text("message", words.text)
        .json("data", data.done());
    return record.done();
}

// Why a line is left out, in words.
std::string left_out_words(const TableLine& line, const MeasuredLine& typed,
                           const TableOptions& reading) {
    if (line.outcome != TableLine::Outcome::not_chosen) return "is not found";
    if (line.chosen_by == ChosenBy::ep) {
        return "is found, but no transition of its window has a lower level within " +
               records::fixed(reading.ep_tolerance, 3) + " eV of its ep " +
               records::fixed(*typed.ep, 3) + " eV";
    }
    return "is found among transitions of its window none clearly the one measured (give its "
           "ep, or --take-first to take the first match)";
}

// The session's files as kestrel's units, but silent, and with the
// lookups already made answered from what they found.
class BatchFiles final : public SessionFiles {
public:
    // `planned`: every line the session will enter, in order; those found
    // are answered from their lookup, the others read the band file. The
    // deck and the saved line file are written beside their names.
    explicit BatchFiles(std::deque<const TableLine*> planned)
        : units_(true), found_(std::move(planned)) {}

    std::optional<UnitFailure> open_session_files() override {
        std::optional<UnitFailure> failure = units_.open_session_files();
        opened_ = !failure;
        return failure;
    }
    // True once the session's files are open: a report after that ends a
    // session that ran.
    bool opened() const { return opened_; }
    void show(std::string_view, bool) override {}
    void write(int unit, std::string_view record, bool line_end) override {
        units_.write(unit, record, line_end);
    }
    bool read(int unit, std::string_view& record) override { return units_.read(unit, record); }
    ScanEnd look_up(int unit, const TypedLine& typed, line_catalogue::Line& line,
                    std::int32_t& counter) override {
        if (!found_.empty()) {
            const TableLine& next = *found_.front();
            found_.pop_front();
            const bool same = next.unit == unit &&
                              same_value(next.values().wavelength, typed.wavelength) &&
                              same_value(next.values().code, typed.code);
            if (same && next.outcome != TableLine::Outcome::found) {
                return units_.look_up(unit, typed, line, counter);
            }
            // The record found is read again where the read found it, in
            // the file the session has open.
            const std::optional<records::UnitFile> file =
                same ? records::regular_unit_file(unit) : std::nullopt;
            if (file && read_found_record(file->fd, next.read.record_at, typed, line)) {
                counter = next.read.lookup.counter;
                return ScanEnd::found;
            }
            found_.clear();  // out of step: every later lookup reads the file
        }
        return units_.look_up(unit, typed, line, counter);
    }
    void rewind(int unit) override { units_.rewind(unit); }
    std::optional<UnitFailure> open_model(std::string_view name) override {
        return units_.open_model(name);
    }
    void close_model() override { units_.close_model(); }

private:
    UnitFiles units_;
    std::deque<const TableLine*> found_;
    bool opened_ = false;
};

}  // namespace

// Knows both spellings parse_options accepts for the table; a word such as "--linesX" is neither.
// The count is tested first, so argv[1] is there to read.
bool batch_asked(int argc, char** argv) {
    return argc >= 2 && (std::string_view(argv[1]) == "--lines" ||
                         std::string_view(argv[1]).starts_with("--lines="));
}

struct BatchSession::State {
    BatchOptions options;
    std::string table;  // as the report names it
    MeasuredLines measured;
    std::vector<std::string> notes;  // what the reading of the table tells
    BatchPlan plan;
    std::vector<TableLine> lines;
    // θ of the strengths that tell a window's transitions apart: from the
    // model's TEFF when the model is in the deck's layout.
    double theta = default_theta;
    std::optional<ModelRead> model;  // the --model file, read as the copy reads it
    enum class Stage { lines, unnumbered, slips, done } stage = Stage::lines;
    bool looked_up = false;
    std::vector<BandRead> reads;
    // With a report, the slips' candidates of the lines not found, looked
    // up together, and the line each is of.
    std::vector<SlipCandidate> slips;
    std::vector<CandidateFound> candidates;
    std::vector<std::uint32_t> owners;
    // What the report tells of each line beyond its lookup's end: only
    // for a session with a report.
    std::vector<LineDetails> details;
    // A report file that would be one of the session's files: the run
    // ends with report 30 before anything is opened.
    std::optional<ReportFileClash> clash;

    void ask_line_reads() {
        place_in_bands(lines);
        const bool reported = options.report.has_value();
        if (reported) {
            details.assign(lines.size(), LineDetails{});
            for (std::size_t i = 0; i < lines.size(); ++i)
                lines[i].read.details = &details[i];
        }
        reads = reads_of(lines, settings_of_lines());
        if (reads.empty()) lines_read({});
    }

    // Each read serves the lines of its band. The lines of a band file
    // that cannot be read here (missing, a FIFO, a read that fails) stay
    // pending: the session looks them up itself, as the dialogue would,
    // and the other bands keep the rule for lines not found.
    void lines_read(const std::vector<bool>& read) {
        looked_up = true;
        for (std::size_t k = 0; k < reads.size(); ++k) {
            if (k < read.size() && read[k]) continue;
            for (LineFound* found : reads[k].lines)
                found->forget();
        }
        for (TableLine& line : lines) {
            if (line.outcome == TableLine::Outcome::pending && line.read.lookup.counter > 0) {
                take_read(line);
                choose(line, measured[line.index], options.reading, theta);
            }
        }
        reads.clear();
        if (place_unnumbered()) {
            reads = reads_of(lines, settings_of_lines(), true);
            stage = Stage::unnumbered;
            if (!reads.empty()) return;
        }
        ask_slips();
    }

    // Every line's window is read whole, for the transitions it holds.
    BandReadSettings settings_of_lines() const {
        return {.components = true, .others = options.report.has_value()};
    }

    // The lines whose wavelength is not a number take the band the
    // session's UNIT would hold: that of the line before them that the
    // session enters (one found, one whose lookup meets a record that does
    // not convert, or one the session looks up itself); before any, no
    // band, and the line is not found. True when any takes a band.
    bool place_unnumbered() {
        std::uint8_t unit = 0;
        bool placed = false;
        for (TableLine& line : lines) {
            if (!line.unnumbered) {
                if (!left_out(line)) unit = line.unit;
                continue;
            }
            if (line.outcome != TableLine::Outcome::pending) continue;
            line.unit = unit;
            if (unit == 0) {
                line.outcome = TableLine::Outcome::not_found;
            } else {
                placed = true;
            }
        }
        return placed;
    }

    void unnumbered_read(const std::vector<bool>& read) {
        for (std::size_t k = 0; k < reads.size(); ++k) {
            if (k < read.size() && read[k]) continue;
            for (LineFound* found : reads[k].lines)
                found->forget();
        }
        for (TableLine& line : lines) {
            if (line.unnumbered && line.outcome == TableLine::Outcome::pending &&
                line.read.lookup.counter > 0) {
                take_read(line);
                choose(line, measured[line.index], options.reading, theta);
            }
        }
        reads.clear();
        ask_slips();
    }

    // The likely slip of each line not found: its readings with the
    // slips of the table of slips undone, looked up together, each band
    // file read once for the candidates in it.
    void ask_slips() {
        stage = Stage::slips;
        if (options.report && looked_up) {
            SlipBands bands;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (!not_found(lines[i])) continue;
                const MeasuredLine typed = measured[lines[i].index];
                for (SlipCandidate& candidate :
                     slip_candidates({std::string(typed.wavelength), std::string(typed.code)})) {
                    bands.add(candidates.size(), candidate.wavelength);
                    candidates.push_back({{{candidate.wavelength, candidate.code}}});
                    owners.push_back(static_cast<std::uint32_t>(i));
                    slips.push_back(std::move(candidate));
                }
            }
            for (const SlipBands::Band& band : bands.bands()) {
                BandRead& read = reads.emplace_back(BandRead{band.unit, {}, {}, {}});
                for (const std::size_t k : band.candidates)
                    read.candidates.push_back(&candidates[k]);
            }
        }
        if (reads.empty()) name_slips();
    }

    void slips_read(const std::vector<bool>& read) {
        // A candidate in a band file that cannot be read here finds nothing.
        for (std::size_t k = 0; k < reads.size(); ++k) {
            if (k < read.size() && read[k]) continue;
            for (CandidateFound* candidate : reads[k].candidates)
                candidate->forget();
        }
        reads.clear();
        name_slips();
    }

    // Of each line not found, the first of its candidates (in the order
    // the slips are tried) found and not explained by chance.
    void name_slips() {
        stage = Stage::done;
        for (std::size_t k = 0; k < candidates.size();) {
            std::size_t end = k;
            while (end < candidates.size() && owners[end] == owners[k])
                ++end;
            const std::vector<SlipCandidate> of_line(
                slips.begin() + static_cast<std::ptrdiff_t>(k),
                slips.begin() + static_cast<std::ptrdiff_t>(end));
            const CandidateFound* found = candidates.data() + k;
            const std::vector<std::size_t> likely = likely_slips(
                of_line,
                [&](std::size_t j) {
                    return found[j].lookup.counter > 0 && found[j].lookup.end == ScanEnd::found;
                },
                [&](std::size_t j) { return found[j].code_nearby; });
            if (!likely.empty()) {
                const std::size_t j = likely.front();
                lines[owners[k]].slip = std::make_unique<NamedSlip>(
                    NamedSlip{of_line[j], slip_odds(found[j].code_nearby)});
            }
            k = end;
        }
        slips = {};
        candidates = {};
        owners = {};
    }
};

BatchSession::BatchSession(std::unique_ptr<State> state) : state_(std::move(state)) {}
BatchSession::BatchSession(BatchSession&&) noexcept = default;
BatchSession& BatchSession::operator=(BatchSession&&) noexcept = default;
BatchSession::~BatchSession() = default;

std::variant<BatchSession, std::string> BatchSession::prepare(
    const std::vector<std::string>& arguments, const std::string* table_text,
    const std::string& directory) {
    auto state = std::make_unique<State>();
    try {
        state->options = parse_options(arguments);
        state->table = state->options.table == "-" ? "(standard input)" : state->options.table;
        // The report is one of the session's files, never one the session
        // reads or writes: checked before anything is opened.
        if (state->options.report) {
            state->clash = report_file_clash(*state->options.report, state->options.table,
                                             state->options.model);
            if (state->clash) return BatchSession(std::move(state));
        }
        state->measured = read_table(state->options, table_text, state->table, state->notes);
        state->plan = make_plan(state->options, state->measured, state->lines);
        if (state->options.model) {
            const ModelRead& model =
                state->model.emplace(read_model_file(*state->options.model, directory));
            if (model.layout.deck_layout) state->theta = theta_of(model.layout.teff);
        }
    } catch (const Refusal& refusal) {
        return refusal.message;
    }
    state->ask_line_reads();
    return BatchSession(std::move(state));
}

std::vector<BandRead>& BatchSession::reads() {
    return state_->reads;
}

void BatchSession::reads_made(const std::vector<bool>& read) {
    switch (state_->stage) {
        case State::Stage::lines: state_->lines_read(read); break;
        case State::Stage::unnumbered: state_->unnumbered_read(read); break;
        case State::Stage::slips: state_->slips_read(read); break;
        case State::Stage::done: break;
    }
}

std::size_t BatchSession::line_bytes() {
    // The line, its answers in the plan, and its share of a read and of
    // its report's text.
    // A line's window, held until the session chooses among its
    // transitions, mostly of one transition.
    const std::size_t window = sizeof(LineWindow) + sizeof(Transition) + sizeof(std::uint64_t);
    return sizeof(TableLine) + sizeof(LineDetails) + sizeof(std::uint32_t) + sizeof(LineLookup) +
           3 * sizeof(void*) + window + 512;
}

BatchCounts BatchSession::counts() const {
    BatchCounts counts;
    for (const TableLine& line : state_->lines) {
        ++counts.lines;
        if (line.outcome == TableLine::Outcome::found) ++counts.found;
        if (state_->looked_up && left_out(line)) {
            ++counts.left_out[std::string(line_report_why(end_of(line)))];
        }
        if (line.ambiguous) ++counts.ambiguous;
    }
    return counts;
}

namespace {

// The summary line of a session's report: how it ended and what its lines
// came to.
std::string summary_line(const BatchCounts& counts, const std::string& model_layout,
                         std::string_view end, std::optional<int> report, int status) {
    const auto count = [](std::uint64_t n) { return static_cast<std::int64_t>(n); };
    records::JsonObject left_out;
    for (const auto& [why, n] : counts.left_out)
        left_out.integer(why, count(n));
    records::JsonObject summary;
    summary.text("summary", "kestrel").text("end", end);
    if (report) {
        summary.integer("report", *report);
    } else {
        summary.null("report");
    }
    summary.integer("status", status)
        .integer("lines", count(counts.lines))
        .integer("lines_found", count(counts.found))
        .json("lines_left_out", left_out.done())
        .integer("ambiguous", count(counts.ambiguous));
    if (!model_layout.empty()) summary.json("model_layout", model_layout);
    return summary.done() + "\n";
}

// The report file, written a record at a time as the lines are told. A
// regular file or a new name is written beside its name and takes it as
// the session ends: a session refused, or stopped before its files are
// open, leaves an earlier report as it was. Standard output ("-"), a FIFO
// or a device is written in place.
class ReportFile {
public:
    explicit ReportFile(std::string name) : name_(std::move(name)) {
        if (name_ == "-") {
            fd_ = STDOUT_FILENO;
            return;
        }
        // Through a link, the file it names is written beside.
        std::string target = name_;
        struct stat status {};
        if (::lstat(name_.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            if (char* resolved = ::realpath(name_.c_str(), nullptr)) {
                target = resolved;
                std::free(resolved);
            }
        }
        if (records::beside_possible(AT_FDCWD, target)) {
            if (beside_.begin(target, records::AtReport::removed)) fd_ = beside_.fd();
            return;
        }
        fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        in_place_ = true;
    }
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    // A file written in place and never put in place (a run inside the
    // process that ended before) is closed.
    ~ReportFile() {
        if (in_place_ && fd_ >= 0) ::close(fd_);
    }

    // False, with errno set, when the file could not be begun.
    bool begun() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }

    void add(std::string_view record) {
        buffer_.append(record);
        if (buffer_.size() >= flush_size) flush();
    }
    // What was added reaches the file; false, with errno set, once a
    // write has failed.
    bool flush() {
        for (std::size_t done = 0; done < buffer_.size() && written_;) {
            const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error_ = n < 0 ? errno : EIO;
                written_ = false;
            }
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        buffer_.clear();
        errno = error_;
        return written_;
    }
    // Inside a signal handler, with nothing added since the last flush:
    // `record` reaches the file, and the name takes the report.
    void put_in_place_in_signal(std::string_view record) {
        for (std::size_t done = 0; done < record.size();) {
            const ssize_t n = ::write(fd_, record.data() + done, record.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // the end of the run removes it
            done += static_cast<std::size_t>(n);
        }
        beside_.put_in_place_in_signal();
    }
    // The name takes the report; false, told, when it cannot.
    bool put_in_place() {
        bool placed = flush();
        if (placed && in_place_) {
            placed = ::close(fd_) == 0 || errno == EINTR;
            fd_ = -1;
        }
        if (placed && beside_.active()) placed = beside_.put_in_place();
        if (!placed) {
            beside_.remove();
            tell("cannot write the report '" + name_ + "': " + std::strerror(errno));
        }
        return placed;
    }

private:
    static constexpr std::size_t flush_size = 64 * 1024;

    std::string name_;
    records::FileWrittenBeside beside_;
    int fd_ = -1;
    bool in_place_ = false;
    std::string buffer_;
    bool written_ = true;
    int error_ = 0;
};

}  // namespace

namespace {

// The reports a signal ends a run with, and the exit status each leaves
// (a quit request aborts).
struct SignalEnd {
    records::Report report;
    int status;
};
constexpr SignalEnd signal_ends[] = {
    {records::Report::interrupted, 1},
    {records::Report::killed, 1},
    {records::Report::quit, 128 + SIGABRT},
};

// What the report words of a session that ends with a report need: its
// report, what its lines came to, whether its files were opened, and the
// summary line of each signal's end, made before the session runs (a
// handler may not allocate). `ended` is set once the session's end is
// settled and its report no longer the words' to finish.
struct ReportedEnd {
    ReportFile* report = nullptr;
    BatchCounts counts;
    // The model's layout, as kestrel-check --model tells it: said once, in
    // the summary.
    std::string model;
    const BatchFiles* files = nullptr;
    std::string signal_summaries[std::size(signal_ends)];
    volatile std::sig_atomic_t ended = 0;
};

// The report words registered while a session runs, and none after it,
// however it ends.
class ReportWordsRegistered {
public:
    explicit ReportWordsRegistered(ReportedEnd& end) {
        records::register_report_words(
            [](void* context, records::Report ended, int, std::string_view, bool in_signal) {
                auto& session = *static_cast<ReportedEnd*>(context);
                if (session.ended || session.report == nullptr || session.files == nullptr ||
                    !session.files->opened()) {
                    return;
                }
                session.ended = 1;
                if (in_signal) {
                    for (std::size_t k = 0; k < std::size(signal_ends); ++k) {
                        if (signal_ends[k].report != ended) continue;
                        session.report->put_in_place_in_signal(session.signal_summaries[k]);
                    }
                    return;
                }
                const int number = static_cast<int>(ended);
                session.report->add(
                    summary_line(session.counts, session.model, "report", number, number));
                session.report->put_in_place();
            },
            &end);
    }
    ~ReportWordsRegistered() { records::register_report_words(nullptr, nullptr); }
    ReportWordsRegistered(const ReportWordsRegistered&) = delete;
    ReportWordsRegistered& operator=(const ReportWordsRegistered&) = delete;
};

}  // namespace

void BatchSession::check_report_here() {
    State& s = *state_;
    if (s.options.report && !s.clash) {
        s.clash = report_file_clash(*s.options.report, s.options.table, s.options.model);
    }
}

void BatchSession::run() {
    State& s = *state_;
    for (const std::string& note : s.notes)
        tell(note);
    if (s.clash) {
        tell("--report '" + *s.options.report + "' is " + s.clash->what +
             ": a report never replaces a file of the session");
        records::raise_report(records::Report::open_failure, s.clash->unit, s.clash->path);
    }
    std::deque<const TableLine*> planned;
    bool any_left_out = false;
    // The plan keeps the lines that are found, those whose lookup meets a
    // record kestrel cannot read (the session ends there with its report,
    // as the same answers typed would end it), and those of a band file
    // that the session reads itself.
    for (BatchGroup& group : s.plan.groups)
        group.lines.clear();
    for (const TableLine& line : s.lines) {
        const MeasuredLine typed = s.measured[line.index];
        if (left_out(line)) {
            any_left_out = true;
            tell(s.table + ":" + std::to_string(typed.table_line) + ": " +
                 std::string(typed.wavelength) + " " + std::string(typed.width) + " " +
                 std::string(typed.code) + " " + left_out_words(line, typed, s.options.reading) +
                 ": left out of the deck");
            continue;
        }
        planned.push_back(&line);
        s.plan.groups[typed.group].lines.push_back(line.index);
    }
    // The report's lines reach its file as they are made; its summary when
    // the session has ended. A session ended by a numbered report once its
    // files are open (an interrupt's or a termination's too) puts its
    // report in place after the deck and the saved lines; one stopped
    // before (a deck already there, another session's lock) and any other
    // signal's end leave an earlier report as it was.
    ReportedEnd reported;
    if (s.model && s.model->readable)
        reported.model = model_layout_record(*s.options.model, *s.model);
    std::optional<ReportFile> report;
    if (s.options.report) {
        report.emplace(*s.options.report);
        reported.report = &*report;
        if (!report->begun()) {
            tell("cannot write the report '" + report->name() + "': " + std::strerror(errno));
            records::normal_stop(refused_status);
        }
        for (const TableLine& line : s.lines) {
            report->add(report_record(s.table, s.measured, line));
            report->add("\n");
        }
        if (!report->flush()) {
            report->put_in_place();  // tells why
            records::normal_stop(refused_status);
        }
        reported.counts = counts();
        for (std::size_t k = 0; k < std::size(signal_ends); ++k) {
            const int number = static_cast<int>(signal_ends[k].report);
            reported.signal_summaries[k] = summary_line(reported.counts, reported.model, "report",
                                                        number, signal_ends[k].status);
        }
    }
    // Signals are held from the session's end on: the end is settled as
    // the session ended.
    std::optional<records::SignalReportsHeld> ending;
    const ReportWordsRegistered words(reported);

    const auto variables = std::make_unique<ProgramVariables>();
    s.plan.table = &s.measured;
    ScriptedAnswers answers(s.plan);
    BatchFiles files(std::move(planned));
    reported.files = &files;
    const SessionEnd end = run_session(*variables, answers, files);
    ending.emplace();
    int status = any_left_out ? lines_left_out_status : 0;
    // A report: the deck and the saved line file keep what the dialogue
    // would keep, under their names.
    if (end.kind == SessionEnd::Kind::report) end_run(end, status);
    // The deck and the saved line file take their names, then the report.
    records::close_unit(deck_file);
    records::close_unit(saved_line_file);
    reported.ended = 1;
    if (report) {
        const std::string_view how = end.kind == SessionEnd::Kind::normal_end ? "normal" : "short";
        report->add(summary_line(reported.counts, reported.model, how, {}, status));
        if (!report->put_in_place()) status = refused_status;
    }
    records::normal_stop(status);
}

void run_batch_session(int argc, char** argv) {
    // Signals and a lack of memory end a batch session with their reports
    // from its start: while the table is read and the lines looked up too.
    records::start_record_layer(argc, argv);
    auto prepared = BatchSession::prepare(std::vector<std::string>(argv + 1, argv + argc));
    if (auto* message = std::get_if<std::string>(&prepared)) {
        // A table refused tells each row refused on a line of its own.
        for (std::size_t at = 0; at <= message->size();) {
            const std::size_t end = std::min(message->find('\n', at), message->size());
            tell(message->substr(at, end - at));
            at = end + 1;
        }
        std::_Exit(refused_status);
    }
    BatchSession& session = std::get<BatchSession>(prepared);
    while (!session.reads().empty()) {
        std::vector<bool> read;
        for (const BandRead& band : session.reads()) {
            const records::FilePath path =
                records::resolve_file_name(catalogue_file_name(band.unit));
            read.push_back(!path.failure &&
                           read_band(path.path, band.lines, band.settings, band.candidates));
        }
        session.reads_made(read);
    }
    session.run();
}

}  // namespace kestrel::front
