// kestrel, its batch session and kestrel-check agree at the project's edge.
// Random directories, tables of measured lines and the answers of the same
// session are each run, in a fresh copy of the directory, through the batch
// session (kestrel --lines), kestrel's dialogue on the answers, and every
// kestrel-check mode that predicts them: --lines (each line's end, as the
// batch report gives it), --answers (the session's end: report, exit
// status, answer line; the deck's cards) and the directory check (a
// session stopped at start-up). Any difference fails. The cases are the
// kinds the science and survey work met: lines found, lines off by a slip,
// codes and wavelengths typed NaN, records that do not convert before or
// after a match, a band file that is a directory or missing, a deck left
// behind, saved lines replayed, and odd model names (the deck, the saved
// lines, their backup, the transcript, a link to the deck, a FIFO,
// /dev/null, a directory, a name that is not there).
//
// ctest runs 200 cases from a fixed seed; KESTREL_AGREEMENT_SECONDS runs
// cases from seeds that follow each other for that many seconds instead
// (CI: five minutes), KESTREL_AGREEMENT_SEED sets the first seed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;

// ---- A random case ---------------------------------------------------------

struct TableLine {
    std::string wavelength;
    std::string width;
    std::string code;
    std::string ep;  // eV, in a table with an ep column; may be empty
};

struct Section {
    std::string header;  // "" for the lines right after the velocities
    std::vector<TableLine> lines;
};

struct Case {
    unsigned seed = 0;
    std::map<std::string, std::string> files;
    std::vector<std::string> directories;
    std::map<std::string, std::string> links;  // name -> target
    std::vector<std::string> fifos;
    std::string star = "Star";
    std::optional<std::string> velocities;  // as --velocities takes them
    bool replay = false;
    std::optional<std::string> model;  // none: the stop question
    std::vector<Section> sections;
    bool with_ep = false;     // the table has an ep column (comma-separated)
    bool take_first = false;  // --take-first

    std::string table() const {
        std::string text = with_ep ? "wavelength,width,code,ep\n" : "# wavelength width code\n";
        for (const Section& s : sections) {
            if (!s.header.empty()) text += s.header + "\n";
            for (const TableLine& l : s.lines) {
                text += with_ep ? l.wavelength + "," + l.width + "," + l.code + "," + l.ep
                                : l.wavelength + " " + l.width + " " + l.code;
                text += "\n";
            }
        }
        return text;
    }
};

std::string text_of(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// The band of `unit`: its lowest wavelength and the next band's.
std::pair<double, double> band_range(int unit) {
    const auto& bands = rules::line_catalogue::bands;
    for (std::size_t i = 0; i < std::size(bands); ++i) {
        if (bands[i].unit != unit) continue;
        // The first band runs down from the second's lowest wavelength,
        // the last up from its own.
        const double high =
            i + 1 < std::size(bands) ? bands[i + 1].lowest : bands[i].lowest + 200.0;
        const double low =
            std::isfinite(bands[i].lowest) ? bands[i].lowest : std::max(high - 100, 1.0);
        return {low, high};
    }
    return {0, 0};
}

CatalogueLine random_record(std::mt19937& rng, double wavelength) {
    const double codes[] = {26.00, 26.01, 22.00, 8.00, 11.00};
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    CatalogueLine line = iron_line(wavelength, codes[rng() % std::size(codes)]);
    line.gflog = rounded(-5 + 5 * unit(rng), 3);
    line.e = rounded(40000 * unit(rng), 3);
    return line;
}

// One record that does not convert: a letter at `column` (0 from the
// first), in a numeric field.
std::string unreadable_at(std::string record, std::size_t column) {
    record[column] = 'x';
    return record;
}
std::string unreadable(const std::string& record, std::mt19937& rng) {
    const std::size_t columns[] = {3, 14, 20, 30};  // in WL, GFLOG, CODE, E
    return unreadable_at(record, columns[rng() % std::size(columns)]);
}

Case random_case(unsigned seed) {
    std::mt19937 rng(seed);
    const auto chance = [&](unsigned in) { return rng() % in == 0; };
    Case c;
    c.seed = seed;
    // Two or three bands with records, the others empty.
    std::vector<std::pair<int, std::vector<std::string>>> bands;
    std::vector<int> units(catalogue_units.begin(), catalogue_units.end());
    std::shuffle(units.begin(), units.end(), rng);
    for (const int unit : units)
        c.files[catalogue_file_name(unit)] = "";
    std::vector<std::string> found;  // "wavelength code" of records that match
    std::vector<double> found_ev;    // the lower level of each, eV
    for (std::size_t b = 0; b < 2 + rng() % 2; ++b) {
        const int unit = units[b];
        const auto [low, high] = band_range(unit);
        std::vector<std::string> records;
        double wavelength = low + 1 + static_cast<double>(rng() % 100) / 10;
        for (std::size_t r = 0, n = 3 + rng() % 12; r < n && wavelength < high - 1; ++r) {
            const CatalogueLine line = random_record(rng, rounded(wavelength, 4));
            records.push_back(line.record());
            found.push_back(text_of(line.wl, 4) + " " + text_of(line.code, 2));
            found_ev.push_back(std::min(line.e, line.ep) / 8065.543937);
            // Now and then another transition of the code in its window.
            if (chance(4)) {
                CatalogueLine twin = random_record(
                    rng, rounded(wavelength + 0.0005 * static_cast<double>(rng() % 3), 4));
                twin.code = line.code;
                if (chance(3)) twin.gflog = rounded(line.gflog - 3, 3);  // clearly weaker
                records.push_back(twin.record());
                found.push_back(text_of(twin.wl, 4) + " " + text_of(twin.code, 2));
                found_ev.push_back(std::min(twin.e, twin.ep) / 8065.543937);
            }
            wavelength += 0.05 + static_cast<double>(rng() % 200) / 100;
        }
        if (chance(9)) {
            std::string& record = records[rng() % records.size()];
            record = unreadable(record, rng);
        }
        std::string text;
        for (const std::string& record : records)
            text += record + "\n";
        c.files[catalogue_file_name(unit)] = text;
    }
    // Now and then a band file that is a directory, or none at all.
    if (chance(10)) {
        const int unit = units[rng() % units.size()];
        c.files.erase(catalogue_file_name(unit));
        c.directories.push_back(catalogue_file_name(unit));
    } else if (chance(25)) {
        c.files.erase(catalogue_file_name(units[rng() % units.size()]));
    }
    if (chance(30)) c.files["fort.1"] = "a deck left behind\n";

    // The table: lines found, lines a little off, NaN codes and wavelengths;
    // now and then with the lower level of a record, or one no record has.
    c.with_ep = chance(3);
    c.take_first = chance(4);
    const auto random_line = [&]() {
        TableLine line;
        line.width = text_of(static_cast<double>(1 + rng() % 400) / 10, 1);
        const std::size_t pick = rng() % found.size();
        const std::string& record = found[pick];
        switch (rng() % 3) {
            case 0: line.ep = text_of(found_ev[pick], 3); break;
            case 1: line.ep = text_of(found_ev[pick] + 1.5, 3); break;
            default: break;
        }
        const std::size_t blank = record.find(' ');
        line.wavelength = record.substr(0, blank);
        line.code = record.substr(blank + 1);
        switch (rng() % 24) {
            case 0: line.code = "NaN"; break;
            case 1: line.wavelength = "nan"; break;
            case 2:
            case 3: line.wavelength = text_of(std::stod(line.wavelength) + 0.37, 3); break;
            case 4: line.code = "12.00"; break;
            default: break;
        }
        return line;
    };
    const auto some_lines = [&](Section& s) {
        for (std::size_t n = rng() % 4; n > 0; --n)
            s.lines.push_back(random_line());
    };
    if (!chance(4)) {
        c.velocities = chance(2) ? "1.5" : "1.0,2.25";
        c.sections.push_back({});
        some_lines(c.sections.back());
        if (chance(5)) {
            c.replay = true;
            // Saved lines of an earlier session, one of them a line found.
            const CatalogueLine line = iron_line(500.1234);
            c.files["inplines.dat"] = "PROF\n" + saved_entry(500.1234, 12.5, line, 2601);
        }
    }
    for (const char* header : {"PROF", "AVER", "AVER", "CURV 8 -7.0 0.25"}) {
        if (!chance(2)) continue;
        c.sections.push_back({header, {}});
        some_lines(c.sections.back());
    }
    // A table that names its columns gives its sections by their headers.
    if (std::none_of(c.sections.begin(), c.sections.end(),
                     [](const Section& s) { return !s.header.empty(); })) {
        c.with_ep = false;
    }
    // The model, by a name of every kind.
    c.files["sun.dat"] = model_text;
    switch (rng() % 28) {
        case 0: c.model = "fort.1"; break;
        case 1: c.model = "inplines.dat"; break;
        case 2:
            c.model = "inplines.dat~";
            c.files["inplines.dat~"] = model_text;
            break;
        case 3:
            c.model = "kestrel-answers.txt";
            c.files["kestrel-answers.txt"] = model_text;
            break;
        case 4:
            c.model = "deck-link";
            c.links["deck-link"] = "fort.1";
            break;
        case 5: c.model = "/dev/null"; break;
        case 6:
            c.model = "model.fifo";
            c.fifos.push_back("model.fifo");
            break;
        case 7:
            c.model = "models";
            c.directories.push_back("models");
            break;
        case 8: c.model = "not-there.dat"; break;
        case 9:
        case 10:
        case 11: c.model.reset(); break;
        default: c.model = "sun.dat"; break;
    }
    return c;
}

// The answers of the dialogue that the lines `kept` of the table stand for
// (kept[i] for the i-th line of the table, in order).
std::string answers_of(const Case& c, const std::vector<bool>& kept) {
    std::string answers = c.star + "\n";
    const auto add = [&](const std::string& answer) { answers += answer + "\n"; };
    std::size_t at = 0;
    const auto lines = [&](const Section& s) {
        for (const TableLine& line : s.lines) {
            if (kept[at++]) {
                add("1");
                add(line.wavelength);
                add(line.width);
                add(line.code);
            }
        }
        add("0");
    };
    std::size_t first = 0;
    int next = 0;  // 0 PROF, 1 AVER, 2 CURV, 3 the end of data
    if (!c.velocities) {
        add("0");
    } else {
        const std::string values = std::regex_replace(*c.velocities, std::regex(","), " ");
        add("1");
        add(std::to_string(std::count(values.begin(), values.end(), ' ') + 1));
        add(values);
        add(c.replay ? "1" : "0");
        lines(c.sections.front());
        first = 1;
    }
    for (std::size_t s = first; s < c.sections.size(); ++s) {
        const Section& section = c.sections[s];
        const int own = section.header == "PROF" ? 0 : section.header == "AVER" ? 1 : 2;
        for (; next < own; ++next)
            add("0");
        add("1");
        if (own == 2) add("8 -7.0 0.25");
        lines(section);
        next = own == 2 ? 3 : 1;
    }
    for (; next < 3; ++next)
        add("0");
    if (c.model) {
        add("1");
        add(*c.model);
    } else {
        add("0");
        add("1");
    }
    return answers;
}

// ---- Running the programs ----------------------------------------------------

void prepare(Workspace& ws, const Case& c) {
    for (const auto& [name, text] : c.files)
        ws.write(name, text);
    for (const std::string& name : c.directories)
        fs::create_directory(ws.path(name));
    for (const auto& [name, target] : c.links)
        fs::create_symlink(target, ws.path(name));
    for (const std::string& name : c.fifos)
        ASSERT_EQ(::mkfifo(ws.path(name).c_str(), 0600), 0);
}

// Runs `run` with a writer on each FIFO of the case that writes nothing:
// it opens the FIFO once a reader has, and closes it at once.
RunResult with_fifo_writers(const Workspace& ws, const Case& c,
                            const std::function<RunResult()>& run) {
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (const std::string& name : c.fifos) {
        writers.emplace_back([&done, path = ws.path(name)] {
            while (!done) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    RunResult result = run();
    done = true;
    for (std::thread& writer : writers)
        writer.join();
    return result;
}

std::string file_or_absent(const Workspace& ws, const std::string& name) {
    std::error_code error;
    if (!fs::is_regular_file(ws.path(name), error)) return "(none)";
    return ws.read(name);
}

// The lines of `answers` in its first `offset` bytes.
std::uint64_t lines_within(const std::string& answers, off_t offset) {
    if (offset <= 0) return 0;
    const std::string read = answers.substr(0, static_cast<std::size_t>(offset));
    return static_cast<std::uint64_t>(std::count(read.begin(), read.end(), '\n')) +
           (read.back() != '\n' ? 1 : 0);
}

struct LineEnd {
    std::string why;     // null for a line found
    std::string record;  // the record taken, null when none
    std::string chosen_by;
    bool departs = false;  // a record chosen that is not the first match
    friend bool operator==(const LineEnd&, const LineEnd&) = default;
};

std::string member(const std::string& json, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(json, m,
                           std::regex("\"" + name + "\":(null|\"[^\"]*\"|-?[0-9]+|\\{[^}]*\\})"))) {
        return "(absent)";
    }
    return m[1].str();
}

// Each table line's end, by its line number, from JSON Lines that hold
// line reports: the batch report's lines, or the data of kestrel-check's
// lookup findings.
std::map<std::string, LineEnd> line_ends(const std::string& json_lines, bool findings) {
    std::map<std::string, LineEnd> ends;
    std::size_t at = 0;
    while (at < json_lines.size()) {
        const std::size_t end = json_lines.find('\n', at);
        std::string line = json_lines.substr(at, end - at);
        at = end == std::string::npos ? json_lines.size() : end + 1;
        if (findings) {
            const std::string kind = member(line, "kind");
            if (kind != "\"line-found\"" && kind != "\"line-not-found\"") continue;
            const std::size_t data = line.find("\"data\":");
            line = line.substr(data + 7);
        }
        if (line.find("\"version\"") == std::string::npos) continue;
        std::string record = member(line, "record");
        const std::size_t transitions = line.find("\"transitions\":[{");
        const bool departs =
            record != "null" && transitions != std::string::npos &&
            line.find("\"taken\":false", transitions) < line.find("\"taken\":true", transitions);
        ends[member(line, "line")] = {member(line, "why"), record, member(line, "chosen_by"),
                                      departs};
    }
    return ends;
}

// ---- The agreement -------------------------------------------------------------

// How the cases ended, so that a generator that lost a kind of case shows.
struct Tally {
    int normal = 0;
    int stop = 0;
    int at_start_up = 0;
    int reports_later = 0;
    int left_out = 0;
    int ambiguous = 0;  // lines left out as ambiguous
    int departs = 0;    // cases with a record chosen by ep that is not the first match
};

void check_case(const Case& c, Tally& tally) {
    const std::string table = c.table();
    SCOPED_TRACE("seed " + std::to_string(c.seed) + "\n" + table);
    std::vector<std::string> batch_arguments = {"--lines", "table.txt", "--star",
                                                c.star,    "--report",  "report.jsonl"};
    if (c.velocities)
        batch_arguments.insert(batch_arguments.end(), {"--velocities", *c.velocities});
    if (c.replay) batch_arguments.push_back("--replay");
    if (c.take_first) batch_arguments.push_back("--take-first");
    if (c.model) batch_arguments.insert(batch_arguments.end(), {"--model", *c.model});

    // kestrel-check --lines: each line's end.
    Workspace looked;
    prepare(looked, c);
    looked.write("table.txt", table);
    looked.use_binary(KESTREL_CHECK_BINARY);
    std::vector<std::string> check_arguments = {"--format=json", "--lines", "table.txt"};
    if (c.velocities) check_arguments.push_back("--velocities=" + *c.velocities);
    if (c.take_first) check_arguments.push_back("--take-first");
    // The model's TEFF sets the strengths both compare.
    if (c.model && c.files.contains(*c.model)) check_arguments.push_back("--model=" + *c.model);
    looked.use_arguments(check_arguments);
    const RunResult lookups = looked.run("");
    const std::map<std::string, LineEnd> predicted = line_ends(lookups.out, true);

    // The batch session.
    Workspace batch;
    prepare(batch, c);
    batch.write("table.txt", table);
    batch.use_arguments(batch_arguments);
    const RunResult batch_run = with_fifo_writers(batch, c, [&] { return batch.run(""); });
    ASSERT_NE(batch_run.exit_status, -1) << batch_run.err;
    const std::map<std::string, LineEnd> reported =
        line_ends(file_or_absent(batch, "report.jsonl"), false);

    // The lines the batch keeps: found, or met by a record that does not
    // convert (the session ends there).
    std::vector<bool> kept;
    bool any_left_out = false;
    bool departs = false;
    std::uint64_t number = 1;  // the table's first line is its comment
    for (const Section& s : c.sections) {
        if (!s.header.empty()) ++number;
        for (std::size_t l = 0; l < s.lines.size(); ++l) {
            ++number;
            const auto it = reported.find(std::to_string(number));
            // Not left out: found, met by a record that does not convert
            // (the session ends there), or not looked up before the session
            // (its band file is read by the session itself).
            const bool keep = it == reported.end() || it->second.why == "null" ||
                              it->second.why == "\"unreadable-record\"";
            any_left_out = any_left_out || !keep;
            kept.push_back(keep);
            if (it != reported.end()) {
                departs = departs || it->second.departs;
                if (it->second.why == "\"ambiguous\"") ++tally.ambiguous;
            }
            // Every line looked up ends as the checker's lookup says.
            const bool looked_up =
                it != reported.end() && (it->second.why != "null" || it->second.record != "null");
            if (looked_up && it->second.why != "\"unreadable-record\"") {
                const auto said = predicted.find(std::to_string(number));
                ASSERT_NE(said, predicted.end()) << "line " << number << "\n" << lookups.out;
                EXPECT_EQ(said->second.why, it->second.why) << "line " << number;
                EXPECT_EQ(said->second.record, it->second.record) << "line " << number;
                EXPECT_EQ(said->second.chosen_by, it->second.chosen_by) << "line " << number;
            }
        }
    }

    // The dialogue on the answers of the lines kept.
    const std::string answers = answers_of(c, kept);
    SCOPED_TRACE(answers);
    Workspace typed;
    prepare(typed, c);
    const RunResult typed_run =
        with_fifo_writers(typed, c, [&] { return typed.run(answers, Input::regular_file); });
    ASSERT_NE(typed_run.exit_status, -1) << typed_run.err;
    // A record chosen by ep that is not the first match is the one
    // departure from the dialogue's deck.
    if (departs) {
        ++tally.departs;
    } else {
        EXPECT_EQ(file_or_absent(batch, "fort.1"), file_or_absent(typed, "fort.1"));
        EXPECT_EQ(file_or_absent(batch, "inplines.dat"), file_or_absent(typed, "inplines.dat"));
    }
    if (any_left_out) ++tally.left_out;
    const int expected_batch =
        typed_run.exit_status == 0 && any_left_out ? 3 : typed_run.exit_status;
    EXPECT_EQ(batch_run.exit_status, expected_batch) << batch_run.err << typed_run.err;

    // kestrel-check --answers: the session's end and its deck.
    Workspace dry;
    prepare(dry, c);
    dry.write("answers.txt", answers);
    dry.use_binary(KESTREL_CHECK_BINARY);
    dry.use_arguments({"--format=json", "--answers", "answers.txt"});
    const RunResult dry_run = dry.run("");
    std::smatch end;
    ASSERT_TRUE(std::regex_search(dry_run.out, end,
                                  std::regex("\"kind\":\"session-end\".*\"data\":(\\{.*\\})\\}\n"
                                             "\\{\"summary\"")))
        << dry_run.out;
    const std::string data = end[1].str();
    EXPECT_EQ(member(data, "exit_status"), std::to_string(typed_run.exit_status)) << data << "\n"
                                                                                  << typed_run.err;
    const std::uint64_t lines_read = lines_within(answers, typed_run.input_offset);
    EXPECT_EQ(member(data, "answer_line"), lines_read == 0 ? "null" : std::to_string(lines_read))
        << data;
    if (typed_run.exit_status != 0) {
        ++(lines_read == 0 ? tally.at_start_up : tally.reports_later);
        if (std::getenv("KESTREL_AGREEMENT_TALLY"))
            std::printf("report %d\n", typed_run.exit_status);
        EXPECT_EQ(member(data, "end"), "\"report\"") << data;
        EXPECT_EQ(member(data, "report"), std::to_string(typed_run.exit_status)) << data;
    } else {
        ++(c.model ? tally.normal : tally.stop);
        EXPECT_EQ(member(data, "end"), c.model ? "\"normal\"" : "\"stop\"") << data;
    }
    const std::string deck = file_or_absent(typed, "fort.1");
    const std::string deck_before = c.files.contains("fort.1") ? c.files.at("fort.1") : "(none)";
    std::smatch cards;
    ASSERT_TRUE(
        std::regex_search(dry_run.out, cards, std::regex("the deck would hold ([0-9]+) card")))
        << dry_run.out;
    if (deck != deck_before && deck != "(none)") {
        EXPECT_EQ(cards[1].str(), std::to_string(std::count(deck.begin(), deck.end(), '\n')))
            << deck;
    }

    // The directory check: a session stopped at start-up is its first stop.
    if (lines_read == 0 && typed_run.exit_status != 0) {
        Workspace checked;
        prepare(checked, c);
        checked.use_binary(KESTREL_CHECK_BINARY);
        const RunResult check = checked.run("");
        EXPECT_NE(check.out.find("of the failures at start-up, a session meets this one first"),
                  std::string::npos)
            << check.out;
        EXPECT_NE(check.out.find("report " + std::to_string(typed_run.exit_status)),
                  std::string::npos)
            << check.out;
    }
}

unsigned first_seed() {
    const char* seed = std::getenv("KESTREL_AGREEMENT_SEED");
    return seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 1;
}

TEST(EdgeAgreement, RandomCasesEndAlikeInEveryProgram) {
    const char* budget = std::getenv("KESTREL_AGREEMENT_SECONDS");
    const auto seconds = budget != nullptr ? std::strtol(budget, nullptr, 10) : 0;
    const auto start = std::chrono::steady_clock::now();
    unsigned seed = first_seed();
    Tally tally;
    for (int done = 0;; ++done, ++seed) {
        if (seconds > 0) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) break;
        } else if (done == 200) {
            break;
        }
        check_case(random_case(seed), tally);
        if (::testing::Test::HasFailure()) return;  // the first case that differs is enough
    }
    std::printf(
        "normal %d, stop %d, at start-up %d, reports later %d, lines left out %d (ambiguous %d), "
        "records chosen by ep %d\n",
        tally.normal, tally.stop, tally.at_start_up, tally.reports_later, tally.left_out,
        tally.ambiguous, tally.departs);
    EXPECT_GT(tally.normal, 10);
    EXPECT_GT(tally.stop, 5);
    EXPECT_GT(tally.at_start_up, 5);
    EXPECT_GT(tally.reports_later, 10);
    EXPECT_GT(tally.left_out, 10);
    EXPECT_GT(tally.ambiguous, 3);
    EXPECT_GT(tally.departs, 3);
}

// The disagreements the dry run once had, each alone: kestrel-check follows
// kestrel in all of them.
struct Known {
    const char* name;
    std::function<void(Case&)> make;
};

class KnownCases : public ::testing::TestWithParam<Known> {};

TEST_P(KnownCases, EndAlike) {
    Case c = random_case(7);
    c.sections = {{"PROF", {{"500.1234", "12.5", "26.00", ""}}}};
    c.velocities.reset();
    c.replay = false;
    c.model = "sun.dat";
    c.links.clear();
    c.fifos.clear();
    c.directories.clear();
    c.files.erase("fort.1");
    c.files.erase("inplines.dat");
    c.files["fort.16"] = catalogue({iron_line(500.1234)});
    GetParam().make(c);
    Tally tally;
    check_case(c, tally);
}

INSTANTIATE_TEST_SUITE_P(
    Dry, KnownCases,
    ::testing::Values(Known{"ModelIsTheBackup",
                            [](Case& c) {
                                c.model = "inplines.dat~";
                                c.files["inplines.dat~"] = model_text;
                            }},
                      Known{"ModelIsTheTranscript",
                            [](Case& c) {
                                c.model = "kestrel-answers.txt";
                                c.files["kestrel-answers.txt"] = model_text;
                            }},
                      Known{"ModelIsTheDeck", [](Case& c) { c.model = "fort.1"; }},
                      Known{"ModelIsTheSavedLineFile", [](Case& c) { c.model = "inplines.dat"; }},
                      Known{"ModelIsALinkToTheDeck",
                            [](Case& c) {
                                c.model = "deck-link";
                                c.links["deck-link"] = "fort.1";
                            }},
                      Known{"BandFileIsADirectory",
                            [](Case& c) {
                                c.files.erase("fort.16");
                                c.directories.push_back("fort.16");
                            }},
                      Known{"ModelIsAFifo",
                            [](Case& c) {
                                c.model = "model.fifo";
                                c.fifos.push_back("model.fifo");
                            }},
                      Known{"ModelIsDevNull", [](Case& c) { c.model = "/dev/null"; }},
                      Known{"NaNCodeBesideAnUnreadableRecord",
                            [](Case& c) {
                                c.files["fort.15"] = "";
                                c.files["fort.16"] = catalogue({iron_line(568.8)}) +
                                                     unreadable_at(iron_line(569.5).record(), 3) +
                                                     "\n";
                                c.sections = {{"PROF", {{"568.818", "12.40", "NaN", ""}}}};
                            }},
                      Known{"NaNWavelength",
                            [](Case& c) {
                                c.sections = {{"PROF", {{"nan", "12.40", "26.00", ""}}}};
                            }},
                      Known{"NaNWavelengthInTheBandOfTheLineBefore",
                            [](Case& c) {
                                c.files["fort.16"] = catalogue({iron_line(568.8)}) +
                                                     unreadable_at(iron_line(569.5).record(), 3) +
                                                     "\n";
                                c.sections = {{"PROF",
                                               {{"568.8", "12.40", "26.00", ""},
                                                {"450.0", "3.0", "26.00", ""},
                                                {"nan", "12.40", "26.00", ""}}}};
                            }}),
    RowName());

// A line whose lookup meets a record that does not convert before any
// match (a code or a wavelength typed NaN, or a line whose record comes
// after such a record) ends the typed session with report 64 at that line;
// the batch session of the same table ends so, and kestrel-check predicts
// it in both modes. A wavelength typed NaN is looked up in the band of the
// line the session entered before it (UNIT keeps it); a line left out
// never was entered.
struct MeetsUnreadable {
    const char* name;
    std::vector<TableLine> lines;  // of one PROF section; the last meets the record
    std::vector<bool> typed = std::vector<bool>(9, true);  // the lines the dialogue is given
};

class UnreadableRecordMet : public ::testing::TestWithParam<MeetsUnreadable> {};

TEST_P(UnreadableRecordMet, EndsEverySessionWithReport64) {
    Case c;
    for (const int unit : catalogue_units)
        c.files[catalogue_file_name(unit)] = "";
    // Band 16: a line, a record that does not convert, the line after it.
    c.files["fort.16"] = catalogue({iron_line(568.8)}) +
                         unreadable_at(iron_line(569.5).record(), 3) + "\n" +
                         catalogue({iron_line(570.25)});
    c.files["fort.15"] = catalogue({iron_line(450.0, 26.01)});
    c.files["sun.dat"] = model_text;
    c.model = "sun.dat";
    c.sections = {{"PROF", GetParam().lines}};
    const std::string table_line = std::to_string(GetParam().lines.size() + 2);

    Workspace typed;
    prepare(typed, c);
    const std::string answers = answers_of(c, GetParam().typed);
    const RunResult typed_run = typed.run(answers);
    EXPECT_EQ(typed_run.exit_status, 64) << typed_run.err;

    Workspace batch;
    prepare(batch, c);
    batch.write("table.txt", c.table());
    batch.use_arguments({"--lines", "table.txt", "--star", "Star", "--model", "sun.dat", "--report",
                         "report.jsonl"});
    const RunResult batch_run = batch.run("");
    EXPECT_EQ(batch_run.exit_status, 64) << batch_run.err;
    EXPECT_EQ(line_ends(batch.read("report.jsonl"), false)[table_line].why,
              "\"unreadable-record\"");
    EXPECT_EQ(file_or_absent(batch, "fort.1"), file_or_absent(typed, "fort.1"));
    EXPECT_EQ(file_or_absent(batch, "inplines.dat"), file_or_absent(typed, "inplines.dat"));

    Workspace looked;
    prepare(looked, c);
    looked.write("table.txt", c.table());
    looked.use_binary(KESTREL_CHECK_BINARY);
    looked.use_arguments({"--format=json", "--lines", "table.txt"});
    const RunResult lookups = looked.run("");
    EXPECT_TRUE(std::regex_search(lookups.out, std::regex("\"kind\":\"lookup-unreadable-record\".*"
                                                          "\"table_line\":" +
                                                          table_line + "[,}]")))
        << lookups.out;

    Workspace dry;
    prepare(dry, c);
    dry.write("answers.txt", answers);
    dry.use_binary(KESTREL_CHECK_BINARY);
    dry.use_arguments({"--format=json", "--answers", "answers.txt"});
    const RunResult dry_run = dry.run("");
    EXPECT_TRUE(std::regex_search(
        dry_run.out, std::regex("\"kind\":\"session-end\".*\"report\":64,\"unit\":16")))
        << dry_run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Edge, UnreadableRecordMet,
    ::testing::Values(
        MeetsUnreadable{"RecordAfterIt", {{"570.25", "12.40", "26.00", ""}}},
        MeetsUnreadable{"NaNCode", {{"568.818", "12.40", "NaN", ""}}},
        MeetsUnreadable{"NaNWavelengthAfterALineOfTheBand",
                        {{"568.8", "12.40", "26.00", ""}, {"nan", "12.40", "26.00", ""}}},
        MeetsUnreadable{"NaNWavelengthAfterALineLeftOut",
                        {{"568.8", "12.40", "26.00", ""},
                         {"450.0", "3.0", "26.00", ""},
                         {"NaN", "12.40", "26.00", ""}},
                        {true, false, true}},
        MeetsUnreadable{"NaNWavelengthAndCode",
                        {{"568.8", "12.40", "26.00", ""}, {"nan", "12.40", "nan", ""}}}),
    RowName());

}  // namespace
}  // namespace kestrel::testing
