#include "kestrel/batch_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/console_session.h"
#include "kestrel/unit_files.h"
#include "records/console_input.h"
#include "records/record_file.h"
#include "records/units.h"
#include "rules/answer_text.h"
#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"
#include "rules/components.h"
#include "rules/files.h"
#include "rules/line_report.h"
#include "rules/lines_table.h"
#include "rules/slips.h"
#include "rules/wavelength_window.h"
#include "session/batch_answers.h"
#include "session/session_engine.h"

namespace kestrel::deck {

namespace {

constexpr int refused_status = 2;
constexpr int lines_left_out_status = 3;

[[noreturn]] void refuse(const std::string& message) {
    std::fprintf(stderr, "kestrel: %s\n", message.c_str());
    std::exit(refused_status);
}

struct BatchOptions {
    std::string table;  // "-" for standard input
    std::string star;
    std::optional<std::string> velocities;
    bool replay = false;
    std::optional<std::string> model;
    std::optional<std::string> report;
};

BatchOptions parse_options(int argc, char** argv) {
    BatchOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string> value;
        if (const std::size_t equals = arg.find('='); arg.starts_with("--") &&
                                                      equals != std::string_view::npos) {
            value = std::string(arg.substr(equals + 1));
            arg = arg.substr(0, equals);
        }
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
                   "[--replay] [--model FILE] [--report FILE])");
        }
    }
    if (options.star.find('\n') != std::string::npos) refuse("--star: a name of one line");
    if (options.model && options.model->find('\n') != std::string::npos) {
        refuse("--model: a name of one line");
    }
    if (options.replay && !options.velocities) {
        refuse("--replay needs --velocities: the saved lines are offered after the velocities");
    }
    return options;
}

std::string read_whole(const std::string& name) {
    const bool from_input = name == "-";
    const int fd = from_input ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) refuse("cannot read '" + name + "': " + std::strerror(errno));
    std::string text;
    char block[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            refuse("cannot read '" + name + "': " + std::strerror(errno));
        }
        text.append(block, static_cast<std::size_t>(n));
    }
    if (!from_input) ::close(fd);
    return text;
}

// One measured line of the table, with where it stands and how its lookup
// ended.
struct TableLine {
    std::uint64_t table_line = 0;
    std::optional<TableSection> section;
    std::size_t group = 0;  // of the plan
    BatchLine typed;
    TypedLine values{};
    int unit = 0;  // the band file read; 0 for a wavelength in no band
    enum class Outcome { pending, found, not_found, limit_reached, unreadable } outcome =
        Outcome::pending;
    std::int32_t records_read = 0;
    catalogue::Line taken{};
    std::uint64_t candidates = 0;
    std::optional<SlipCandidate> slip;  // of a line not found: the likely slip, found undone
};

// Reads the table and the options into the plan and its lines; refuses
// with the table's line at the first fault.
BatchPlan read_table(const BatchOptions& options, const std::string& text,
                     std::vector<TableLine>& lines) {
    const std::string name = options.table == "-" ? "(standard input)" : options.table;
    BatchPlan plan;
    plan.star = options.star;
    plan.replay = options.replay;
    plan.model = options.model;
    if (options.velocities) {
        std::string_view list = *options.velocities;
        while (true) {
            const std::size_t comma = list.find(',');
            const std::string value(list.substr(0, comma));
            const std::string why = refused_answer(value, "velocities");
            if (!why.empty() || value.empty()) refuse("--velocities: " + (why.empty() ? std::string("an empty value") : why));
            plan.velocities.push_back(value);
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
        if (plan.velocities.size() > 3) refuse("--velocities: at most 3 values");
    }
    SectionOrder order;
    std::size_t at = 0;
    std::uint64_t number = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        std::string_view row_text(text.data() + at,
                                  (end == std::string::npos ? text.size() : end) - at);
        at = end == std::string::npos ? text.size() : end + 1;
        ++number;
        const std::string place = name + ":" + std::to_string(number) + ": ";
        const TableRow row = read_table_row(row_text);
        switch (row.kind) {
            case TableRow::Kind::blank: continue;
            case TableRow::Kind::malformed: refuse(place + row.problem);
            case TableRow::Kind::header: {
                std::string why = order.enter(row.section);
                if (why.empty() && row.section == TableSection::curv) {
                    why = refused_curv_parameters(row.words);
                }
                if (!why.empty()) refuse(place + why);
                plan.groups.push_back({row.section, row.words, {}});
                continue;
            }
            case TableRow::Kind::line: break;
        }
        if (row.words.size() != 3) refuse(place + "expected \"wavelength width code\": the width is needed");
        if (!order.current() && !options.velocities) {
            refuse(place + "a line before any section header (PROF, AVER or CURV); lines come "
                           "before a header only after --velocities");
        }
        const char* prompts[] = {"wavelength", "equivalent width", "code"};
        for (std::size_t w = 0; w < 3; ++w) {
            const std::string why = refused_answer(row.words[w], prompts[w]);
            if (!why.empty()) refuse(place + why);
        }
        if (plan.groups.empty()) plan.groups.push_back({});
        TableLine line;
        line.table_line = number;
        line.section = order.current();
        line.group = plan.groups.size() - 1;
        line.typed = {row.words[0], row.words[1], row.words[2]};
        line.values = {*read_value(row.words[0]), *read_value(row.words[2])};
        plan.groups.back().lines.push_back(line.typed);
        lines.push_back(line);
    }
    return plan;
}

// One read of a band file serves every line of its band, each ending as
// its own scan from the first record would; with `components` the read
// goes on to the file's end and counts every line's candidates. False when
// the file cannot be read here (not a regular file, or refused).
bool look_up_band(int unit, std::vector<TableLine*>& band_lines, bool components) {
    const records::FilePath path = records::resolve_file_name(catalogue_file_name(unit));
    records::RecordFile in;
    if (path.failure || !in.open(path.path)) return false;
    std::vector<LineLookup> lookups;
    for (const TableLine* line : band_lines)
        lookups.push_back({line->values});
    const auto ended = [&](std::size_t i, const ReadyRecord& record) {
        if (lookups[i].end == ScanEnd::found) catalogue::read_fields(record.text, band_lines[i]->taken);
    };
    if (components) {
        read_band_for_lines(
            in, std::span(lookups), ended,
            [&](std::size_t i, const ReadyRecord&, std::uint64_t) { ++band_lines[i]->candidates; },
            [](const ReadyRecord&, std::uint64_t) {});
    } else {
        scan_catalogue_for_lines(in, std::span(lookups), ended);
    }
    for (std::size_t i = 0; i < band_lines.size(); ++i) {
        TableLine& line = *band_lines[i];
        const LineLookup& lookup = lookups[i];
        switch (lookup.end) {
            case ScanEnd::found:
                line.outcome = TableLine::Outcome::found;
                line.records_read = lookup.counter;
                break;
            case ScanEnd::unreadable:
                line.outcome = TableLine::Outcome::unreadable;
                line.records_read = lookup.counter;
                break;
            // The counter stands one past the last record read.
            case ScanEnd::end_of_file:
                line.outcome = TableLine::Outcome::not_found;
                line.records_read = lookup.counter - 1;
                break;
            case ScanEnd::limit_reached:
                line.outcome = TableLine::Outcome::limit_reached;
                line.records_read = lookup.counter - 1;
                break;
        }
    }
    return true;
}

// Looks every line up, one read of each band file; false when a band file
// cannot be read here (the session then meets it as it starts).
bool look_up_together(std::vector<TableLine>& lines, bool components) {
    std::map<int, std::vector<TableLine*>> by_unit;
    float unit = 0;  // UNIT keeps the band of the last line found
    for (TableLine& line : lines) {
        const float wavelength = line.values.wavelength;
        if (std::isnan(wavelength) || std::isnan(line.values.code)) {
            line.outcome = TableLine::Outcome::not_found;  // matches no record
            line.unit = catalogue::truncate(catalogue::band_unit(wavelength, unit));
            continue;
        }
        line.unit = catalogue::truncate(catalogue::band_unit(wavelength, unit));
        by_unit[line.unit].push_back(&line);
    }
    for (auto& [band, band_lines] : by_unit) {
        if (!look_up_band(band, band_lines, components)) return false;
    }
    return true;
}

bool left_out(const TableLine& line) {
    return line.outcome == TableLine::Outcome::not_found ||
           line.outcome == TableLine::Outcome::limit_reached;
}

// The likely slip of each line not found: its readings with the slips of
// the table of slips undone, looked up together; the first found, in the
// table's order, is taken.
void find_likely_slips(std::vector<TableLine>& lines) {
    std::vector<TableLine> tries;
    std::vector<std::pair<std::size_t, SlipCandidate>> owners;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!left_out(lines[i])) continue;
        for (SlipCandidate& candidate :
             slip_candidates({lines[i].typed.wavelength, lines[i].typed.code})) {
            TableLine attempt;
            attempt.values = {candidate.wavelength, candidate.code};
            tries.push_back(attempt);
            owners.emplace_back(i, std::move(candidate));
        }
    }
    if (tries.empty() || !look_up_together(tries, false)) return;
    for (std::size_t k = 0; k < tries.size(); ++k) {
        TableLine& line = lines[owners[k].first];
        if (tries[k].outcome == TableLine::Outcome::found && !line.slip) line.slip = owners[k].second;
    }
}

std::string report_record(const std::string& table, const TableLine& line) {
    LineReport report;
    report.table = table;
    report.line = line.table_line;
    report.section = std::string(section_word(line.section));
    report.wavelength = line.typed.wavelength;
    report.width = line.typed.width;
    report.code = line.typed.code;
    switch (line.outcome) {
        case TableLine::Outcome::found: report.end = LineReport::End::found; break;
        case TableLine::Outcome::pending: report.end = LineReport::End::not_looked_up; break;
        case TableLine::Outcome::not_found:
            report.end = std::isnan(line.values.wavelength) || std::isnan(line.values.code)
                             ? LineReport::End::not_a_number
                             : LineReport::End::no_record;
            break;
        case TableLine::Outcome::limit_reached: report.end = LineReport::End::scan_limit; break;
        case TableLine::Outcome::unreadable: report.end = LineReport::End::unreadable_record; break;
    }
    if (line.outcome == TableLine::Outcome::found) {
        report.record_file = catalogue_file_name(line.unit);
        report.record_line = static_cast<std::uint64_t>(line.records_read);
        report.taken = line.taken;
    }
    report.candidates = line.candidates;
    report.slip = line.slip;
    return line_report_json(report);
}

void write_report(const std::string& name, const std::string& table,
                  const std::vector<TableLine>& lines) {
    std::string text;
    for (const TableLine& line : lines)
        text += report_record(table, line) + "\n";
    std::FILE* out = name == "-" ? stdout : std::fopen(name.c_str(), "we");
    if (out == nullptr) refuse("cannot write the report '" + name + "': " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fflush(out) != 0 || !written || (out != stdout && std::fclose(out) != 0)) {
        refuse("cannot write the report '" + name + "'");
    }
}

// The session's files as kestrel's units, but silent, and with the
// lookups already made answered from what they found.
class BatchFiles final : public SessionFiles {
public:
    explicit BatchFiles(std::deque<const TableLine*> found) : found_(std::move(found)) {}

    std::optional<UnitFailure> open_session_files() override {
        return units_.open_session_files();
    }
    void show(std::string_view, bool) override {}
    void write(int unit, std::string_view record, bool line_end) override {
        units_.write(unit, record, line_end);
    }
    bool read(int unit, std::string_view& record) override { return units_.read(unit, record); }
    ScanEnd look_up(int unit, const TypedLine& typed, catalogue::Line& line,
                    std::int32_t& counter) override {
        if (!found_.empty()) {
            const TableLine& next = *found_.front();
            found_.pop_front();
            if (next.unit == unit && next.values.wavelength == typed.wavelength &&
                next.values.code == typed.code) {
                line = next.taken;
                counter = next.records_read;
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
};

}  // namespace

bool batch_asked(int argc, char** argv) {
    return argc >= 2 && (std::string_view(argv[1]) == "--lines" ||
                         std::string_view(argv[1]).starts_with("--lines="));
}

void run_batch_session(int argc, char** argv) {
    const BatchOptions options = parse_options(argc, argv);
    const std::string text = read_whole(options.table);
    std::vector<TableLine> lines;
    BatchPlan plan = read_table(options, text, lines);
    const std::string table = options.table == "-" ? "(standard input)" : options.table;

    const bool looked_up = look_up_together(lines, options.report.has_value());
    std::deque<const TableLine*> found;
    bool any_left_out = false;
    if (looked_up) {
        // The plan keeps the lines that are found, and those whose lookup
        // meets a record kestrel cannot read: the session ends there with
        // its report, as the same answers typed would end it.
        for (BatchGroup& group : plan.groups)
            group.lines.clear();
        for (const TableLine& line : lines) {
            if (left_out(line)) {
                any_left_out = true;
                std::fprintf(stderr, "kestrel: %s:%llu: %s %s %s is not found: left out of the deck\n",
                             table.c_str(), static_cast<unsigned long long>(line.table_line),
                             line.typed.wavelength.c_str(), line.typed.width.c_str(),
                             line.typed.code.c_str());
                continue;
            }
            if (line.outcome == TableLine::Outcome::found) found.push_back(&line);
            plan.groups[line.group].lines.push_back(line.typed);
        }
    }
    if (options.report) {
        if (looked_up) find_likely_slips(lines);
        write_report(*options.report, table, lines);
    }

    records::start_record_layer(argc, argv);
    static ProgramVariables variables;
    static const std::string scripted = scripted_answers(plan);
    records::TextLines answers(scripted);
    BatchFiles files(std::move(found));
    end_run(run_session(variables, answers, files), any_left_out ? lines_left_out_status : 0);
}

}  // namespace kestrel::deck
