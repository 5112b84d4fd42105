// kestrel --survey: many stars in one run, end to end. Each star's
// directory gets exactly the deck, saved lines and report of its own
// kestrel --lines run there; done stars are skipped, failed ones named
// again; a refused star is left out and the others run; --part splits the
// rows; a manifest or an option refused touches no file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;

// fort.16 holds iron lines at these wavelengths, one titanium line and,
// at 520 nm, two Fe II transitions within the tolerance, in which a line
// without its ep is ambiguous; fort.15 an Fe II line.
const double iron_wavelengths[] = {500.2, 510.5, 520.25, 555.5, 590.125};

CatalogueLine fe2_transition(double wavelength, double e_ev, double ep_ev) {
    CatalogueLine line = iron_line(wavelength, 26.01);
    line.e = rounded(e_ev * 8065.543937, 3);
    line.ep = rounded(ep_ev * 8065.543937, 3);
    return line;
}

void write_survey_files(Workspace& ws) {
    for (const int unit : catalogue_units)
        ws.write("cat/" + catalogue_file_name(unit), "");
    std::string band16;
    for (const double wl : iron_wavelengths)
        band16 += iron_line(wl).record() + "\n";
    band16 += fe2_transition(520.0000, 10.93, 12.86).record() + "\n";
    band16 += fe2_transition(520.0010, 2.891, 4.82).record() + "\n";
    band16 += iron_line(530.5, 22.00).record() + "\n";
    ws.write("cat/fort.16", band16);
    ws.write("cat/fort.15", catalogue({iron_line(450.75, 26.01)}));
    ws.write("models/sun.dat", model_text);
    ws.set_env("KESTREL_CATALOGUE", ws.path("cat").string());
}

RunResult run_kestrel(Workspace& ws, std::vector<std::string> arguments) {
    ws.use_binary(KESTREL_BINARY);
    ws.use_arguments(std::move(arguments));
    return ws.run("");
}

// kestrel --lines ARGUMENTS run in `directory`.
RunResult run_lines_in(Workspace& ws, const fs::path& directory,
                       std::vector<std::string> arguments) {
    std::vector<std::string> command = {"-c", "cd \"$0\" && exec \"$@\"", directory.string(),
                                        KESTREL_BINARY, "--lines"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ws.use_binary("/bin/sh");
    ws.use_arguments(std::move(command));
    return ws.run("");
}

// The lines of a text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The integer member `name` of a JSON line; -1 when it is not an integer.
int member(const std::string& line, const std::string& name) {
    const std::size_t at = line.find("\"" + name + "\":");
    if (at == std::string::npos) return -1;
    const std::string rest = line.substr(at + name.size() + 3);
    return rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0])) ? -1
                                                                              : std::stoi(rest);
}

const char* session_files[] = {"fort.1", "inplines.dat", "report.jsonl"};

// Random manifests: stars of random tables, velocities and models, in
// directories at random depths, the manifest's paths relative to its own
// directory or absolute, with memory for all the stars at once or for one
// at a time. Each star's files are those of its own kestrel --lines run.
TEST(Survey, EachStarGetsTheFilesOfItsOwnBatchSession) {
    std::mt19937 random(20270104);
    int ambiguous = 0;  // lines, of all the stars
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int round = 0; round < 6; ++round) {
        Workspace ws;
        write_survey_files(ws);
        const char separator = round % 2 == 0 ? '\t' : ',';
        std::string manifest = round % 3 == 0 ? "directory,star,table,velocities,model\n"
                                              : "star,table,model,velocities,directory\n";
        if (separator == '\t') std::replace(manifest.begin(), manifest.end(), ',', '\t');
        struct Star {
            std::string name, table, model, velocities, directory;
            fs::path where;  // absolute
        };
        std::vector<Star> stars;
        const int count = 2 + pick(4);
        for (int i = 0; i < count; ++i) {
            Star star;
            star.name = "HD " + std::to_string(1000 + i);
            const bool velocities = pick(3) > 0;
            for (int v = 0, n = velocities ? 1 + pick(3) : 0; v < n; ++v)
                star.velocities += (v > 0 ? " " : "") + decimal(0.5 + pick(30) / 10.0, 0, 1);
            std::string table;
            const auto add_lines = [&](int n) {
                for (int k = 0; k < n; ++k) {
                    const int kind = pick(10);
                    const double wl = kind == 4 ? 520.0005 : iron_wavelengths[pick(5)];
                    const std::string code = kind == 0                ? "22.00"
                                             : kind == 1 || kind == 4 ? "26.01"
                                                                      : "26.00";
                    table += decimal(kind == 2   ? wl + 0.5
                                     : kind == 3 ? wl * 10
                                                 : wl,
                                     0, 4) +
                             " " + decimal(1 + pick(300) / 10.0, 0, 1) + " " + code + "\n";
                }
            };
            if (velocities) add_lines(pick(3));
            if (pick(2) == 0) {
                table += "PROF\n";
                add_lines(pick(4));
            }
            for (int aver = pick(3); aver > 0; --aver) {
                table += "AVER\n";
                add_lines(pick(5));
            }
            if (pick(2) == 0) {
                table += "CURV 2 -6.25 0.75\n";
                add_lines(pick(4));
            }
            const std::string table_file = "tables/t" + std::to_string(i) + ".txt";
            ws.write(table_file, table);
            star.table = pick(3) == 0 ? ws.path(table_file).string() : "../" + table_file;
            star.model = pick(4) == 0   ? ""
                         : pick(2) == 0 ? "../models/sun.dat"
                                        : ws.path("models/sun.dat").string();
            switch (pick(3)) {
                case 0: star.directory = "out/s" + std::to_string(i); break;
                case 1: star.directory = "../deep/a/b/s" + std::to_string(i); break;
                default: star.directory = ws.path("abs/s" + std::to_string(i)).string(); break;
            }
            star.where = (ws.path("plan") / star.directory).lexically_normal();
            std::vector<std::string> cells = {star.name, star.table, star.model, star.velocities,
                                              star.directory};
            if (round % 3 == 0)
                cells = {star.directory, star.name, star.table, star.velocities, star.model};
            for (std::size_t c = 0; c < cells.size(); ++c)
                manifest += (c > 0 ? std::string(1, separator) : "") + cells[c];
            manifest += "\n";
            stars.push_back(star);
        }
        ws.write("plan/manifest.txt", manifest);
        std::vector<std::string> options = {"--survey", "plan/manifest.txt", "--report",
                                            "survey.jsonl"};
        if (pick(2) == 0) options.emplace_back("--memory=1K");
        // A table option given to the survey is given to every star's session.
        const bool take_first = round % 3 == 1;
        if (take_first) options.emplace_back("--take-first");
        const RunResult survey = run_kestrel(ws, options);
        ASSERT_TRUE(survey.exit_status == 0 || survey.exit_status == 3) << manifest << survey.err;
        const std::vector<std::string> told = lines_of(survey.out);
        ASSERT_EQ(told.size(), stars.size() + 1) << survey.out;
        EXPECT_EQ(ws.read("survey.jsonl"), survey.out);

        for (std::size_t i = 0; i < stars.size(); ++i) {
            const Star& star = stars[i];
            for (const char* name : session_files)
                fs::rename(star.where / name, star.where / (std::string(name) + ".survey"));
            const auto seen = [&](const std::string& given) {
                return given.starts_with("/") ? given
                                              : (ws.path("plan") / given)
                                                    .lexically_normal()
                                                    .lexically_relative(star.where)
                                                    .string();
            };
            std::vector<std::string> arguments = {seen(star.table), "--star", star.name};
            if (!star.velocities.empty()) {
                std::string list = star.velocities;
                std::replace(list.begin(), list.end(), ' ', ',');
                arguments.insert(arguments.end(), {"--velocities", list});
            }
            if (!star.model.empty())
                arguments.insert(arguments.end(), {"--model", seen(star.model)});
            arguments.insert(arguments.end(), {"--report", "report.jsonl"});
            if (take_first) arguments.emplace_back("--take-first");
            const RunResult alone = run_lines_in(ws, star.where, arguments);
            EXPECT_EQ(member(told[i], "exit"), alone.exit_status) << told[i] << alone.err;
            // The star's ambiguous lines are those its session's summary counts.
            const std::vector<std::string> reported =
                lines_of(read_file(star.where / "report.jsonl"));
            ASSERT_FALSE(reported.empty());
            EXPECT_EQ(member(told[i], "ambiguous"), member(reported.back(), "ambiguous"))
                << told[i];
            ambiguous += member(told[i], "ambiguous");
            EXPECT_NE(told[i].find("\"directory\":\"" + star.directory + "\""), std::string::npos)
                << told[i];
            for (const char* name : session_files) {
                EXPECT_EQ(read_file(star.where / (std::string(name) + ".survey")),
                          read_file(star.where / name))
                    << name << " of " << star.name << "\n"
                    << manifest;
            }
        }
        EXPECT_EQ(member(told.back(), "stars"), count);
        EXPECT_EQ(member(told.back(), "stars_done"), count);
    }
    EXPECT_GT(ambiguous, 0);
}

// A done star is skipped; a failed one named again and left as it is,
// until --redo-failed moves its files aside and runs it; a star whose
// report has no summary line is run again, what a session killed outright
// left beside its files removed; a refused table is named, its star left
// out, the others run.
TEST(Survey, DoneMarkersAndFailedStars) {
    Workspace ws;
    write_survey_files(ws);
    ws.write("a.txt", "AVER\n500.2 12.5 26.00\n510.5 3.0 26.00\n");
    ws.write("b.txt", "AVER\n520.25 7.5 26.00\n530.5 2.0 26.00\n");  // 530.5: titanium only
    ws.write("c.txt", "500.2 12.5 26.00\n");                         // before any section
    ws.write("survey.csv",
             "star,table,model,directory\n"
             "A,a.txt,models/sun.dat,a\n"
             "B,b.txt,models/none.dat,b\n"  // no such model: report 29 at its end
             "C,c.txt,models/sun.dat,c\n");
    const std::vector<std::string> survey = {"--survey", "survey.csv"};

    RunResult run = run_kestrel(ws, survey);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_NE(
        run.err.find(
            "kestrel: survey.csv:4: star C: ../c.txt:1:1: error: a line before any section header"),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("kestrel: survey.csv:3: star B: its session ended with report 29\n"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(ws.exists("c"));
    std::vector<std::string> told = lines_of(run.out);
    ASSERT_EQ(told.size(), 4u) << run.out;
    EXPECT_EQ(
        told[0],
        "{\"star\":\"A\",\"directory\":\"a\",\"status\":\"done\",\"exit\":0,\"lines_found\":2,"
        "\"lines_left_out\":{},\"ambiguous\":0,\"message\":null}");
    EXPECT_EQ(told[3],
              "{\"summary\":\"kestrel --survey\",\"stars\":3,\"stars_done\":1,\"stars_skipped\":0,"
              "\"stars_failed\":2,\"lines_found\":3,\"lines_left_out\":{\"code-absent\":1},"
              "\"ambiguous\":0}");
    EXPECT_TRUE(lines_of(ws.read("a/report.jsonl"))
                    .back()
                    .starts_with("{\"summary\":\"kestrel\",\"end\":\"normal\""));
    EXPECT_TRUE(
        lines_of(ws.read("b/report.jsonl"))
            .back()
            .starts_with(
                "{\"summary\":\"kestrel\",\"end\":\"report\",\"report\":29,\"status\":29,"));

    const std::string deck_a = ws.read("a/fort.1");
    const std::string deck_b = ws.read("b/fort.1");
    run = run_kestrel(ws, survey);
    EXPECT_EQ(run.exit_status, 1);
    told = lines_of(run.out);
    ASSERT_EQ(told.size(), 4u) << run.out;
    EXPECT_NE(told[0].find("\"status\":\"skipped\",\"exit\":0,\"lines_found\":2"),
              std::string::npos)
        << told[0];
    EXPECT_NE(told[1].find("\"status\":\"failed\",\"exit\":29,"), std::string::npos) << told[1];
    EXPECT_NE(run.err.find("star B: its session ended with report 29 before: left as it is"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ws.read("b/fort.1"), deck_b);
    EXPECT_EQ(ws.read("a/fort.1"), deck_a);

    ws.write("models/none.dat", model_text);
    run = run_kestrel(ws, {"--survey", "survey.csv", "--redo-failed"});
    EXPECT_EQ(run.exit_status, 1);  // C is still refused
    told = lines_of(run.out);
    EXPECT_NE(told[1].find("\"status\":\"done\",\"exit\":3,\"lines_found\":1,\"lines_left_out\":{"
                           "\"code-absent\":1}"),
              std::string::npos)
        << told[1];
    EXPECT_EQ(ws.read("b/fort.1.failed"), deck_b);
    EXPECT_TRUE(ws.exists("b/report.jsonl.failed"));
    EXPECT_TRUE(ws.exists("b/inplines.dat.failed"));
    EXPECT_NE(ws.read("b/report.jsonl").find("\"why\":\"code-absent\",\"codes_there\":[22.00]"),
              std::string::npos);

    // A star whose session left no summary line runs again; the files a
    // session killed outright left beside its own go, nothing else does.
    ws.write("c.txt", "AVER\n500.2 12.5 26.00\n");
    for (const char* name : session_files)
        fs::remove(ws.path(std::string("a/") + name));
    ws.write("a/.fort.1.kestrel-AbC123", "half a deck");
    ws.write("a/.fort.1.kestrel-notmine", "kept");
    run = run_kestrel(ws, survey);
    EXPECT_EQ(run.exit_status, 3) << run.err;
    EXPECT_EQ(lines_of(run.out).back(),
              "{\"summary\":\"kestrel --survey\",\"stars\":3,\"stars_done\":2,\"stars_skipped\":1,"
              "\"stars_failed\":0,\"lines_found\":4,\"lines_left_out\":{\"code-absent\":1},"
              "\"ambiguous\":0}");
    EXPECT_EQ(ws.read("a/fort.1"), deck_a);
    EXPECT_FALSE(ws.exists("a/.fort.1.kestrel-AbC123"));
    EXPECT_TRUE(ws.exists("a/.fort.1.kestrel-notmine"));
}

// A session stopped as its files were opened (here at a catalogue file
// missing, report 29) leaves an empty deck and no report: its star is
// failed, told so again on the next run and left as it is (its session
// would stop at the deck), until --redo-failed moves the deck aside and
// runs it.
TEST(Survey, ADeckWithoutItsReportIsAFailedStar) {
    Workspace ws;
    write_survey_files(ws);
    ws.write("t.txt", "AVER\n500.2 12.5 26.00\n");
    ws.write("survey.csv", "star,table,model,directory\nA,t.txt,models/sun.dat,a\n");
    ws.set_env("KESTREL_CATALOGUE", ws.path("none").string());
    RunResult run = run_kestrel(ws, {"--survey", "survey.csv"});
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_NE(run.out.find("\"status\":\"failed\",\"exit\":29,"), std::string::npos) << run.out;
    EXPECT_FALSE(ws.exists("a/report.jsonl"));
    ASSERT_TRUE(ws.exists("a/fort.1"));
    ws.set_env("KESTREL_CATALOGUE", ws.path("cat").string());
    for (int again = 0; again < 2; ++again) {
        run = run_kestrel(ws, {"--survey", "survey.csv"});
        EXPECT_EQ(run.exit_status, 1) << run.err;
        EXPECT_NE(run.out.find("\"status\":\"failed\",\"exit\":null,"), std::string::npos)
            << run.out;
        EXPECT_NE(run.err.find("star A: its directory holds a deck without its report"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ws.read("a/fort.1"), "");
    }
    run = run_kestrel(ws, {"--survey", "survey.csv", "--redo-failed"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(ws.exists("a/fort.1.failed"));
    EXPECT_TRUE(lines_of(ws.read("a/report.jsonl")).back().starts_with("{\"summary\":\"kestrel\""));
}

// A signal while a star's session runs (its model a FIFO that never
// writes): that star ends as its own session would, leaving in its
// directory what that session leaves, and the survey stops there, its
// report not put in place. The star is then a failed one, left as it is.
TEST(Survey, ASignalEndsTheStarInProgressAndTheSurvey) {
    for (const auto& [signal_number, said] :
         {std::pair{SIGINT, "forrtl: error (69): process interrupted (SIGINT)\n"},
          std::pair{SIGTERM, "forrtl: error (78): process killed (SIGTERM)\n"}}) {
        Workspace ws;
        write_survey_files(ws);
        ws.write("t.txt", "AVER\n500.2 12.5 26.00\n");
        ws.write("survey.csv",
                 "star,table,model,directory\n"
                 "A,t.txt,models/sun.dat,a\n"
                 "B,t.txt,model.fifo,b\n"
                 "C,t.txt,models/sun.dat,c\n");
        ws.write("b/report.jsonl", "an earlier report\n");
        ASSERT_EQ(::mkfifo(ws.path("model.fifo").c_str(), 0600), 0);
        // Started, brought to the read of its model, and signalled there.
        const auto signalled = [&](const std::unique_ptr<RunningKestrel>& kestrel) {
            int writer = -1;
            for (int tries = 0; tries < 500 && writer < 0; ++tries) {
                writer = ::open(ws.path("model.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_GE(writer, 0) << "the session never opened its model";
            // A's files are put in place behind its session.
            for (int tries = 0; tries < 500 && !ws.exists("a/report.jsonl"); ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(kestrel->wait_until_reading(ws.path("model.fifo")));
            kestrel->send_signal(signal_number);
            const RunResult run = kestrel->wait();
            if (writer >= 0) ::close(writer);
            return run;
        };
        ws.use_binary(KESTREL_BINARY);
        ws.use_arguments({"--survey", "survey.csv", "--report", "survey.jsonl"});
        const RunResult run = signalled(ws.start());
        EXPECT_EQ(run.exit_status, 1) << run.err;
        EXPECT_TRUE(run.err.ends_with(said)) << run.err;
        // A is told once its files are in place: before B ran, or never.
        const std::vector<std::string> told = lines_of(run.out);
        ASSERT_LE(told.size(), 1u) << run.out;
        if (!told.empty()) {
            EXPECT_TRUE(
                told[0].starts_with("{\"star\":\"A\",\"directory\":\"a\",\"status\":\"done\""));
        }
        EXPECT_TRUE(
            lines_of(ws.read("a/report.jsonl")).back().starts_with("{\"summary\":\"kestrel\""));
        EXPECT_FALSE(ws.exists("c"));
        for (const auto& entry : fs::directory_iterator(ws.dir()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".survey.jsonl"));
        EXPECT_FALSE(ws.exists("survey.jsonl"));

        // B holds what its own session, signalled there, leaves in b2.
        fs::create_directory(ws.path("b2"));
        ws.use_binary("/bin/sh");
        ws.use_arguments({"-c", "cd \"$0\" && exec \"$@\"", "b2", KESTREL_BINARY, "--lines",
                          "../t.txt", "--star", "B", "--model", "../model.fifo", "--report",
                          "report.jsonl"});
        const RunResult own = signalled(ws.start());
        EXPECT_EQ(own.err, said);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(ws.path("b")))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"fort.1", "inplines.dat", "report.jsonl"}));
        for (const char* name : session_files) {
            EXPECT_EQ(ws.read(std::string("b/") + name), ws.read(std::string("b2/") + name))
                << name;
        }
        EXPECT_TRUE(lines_of(ws.read("b/report.jsonl"))
                        .back()
                        .starts_with("{\"summary\":\"kestrel\",\"end\":\"report\",\"report\":" +
                                     std::to_string(signal_number == SIGINT ? 69 : 78) +
                                     ",\"status\":1,"));

        // The next run names B failed and leaves it as it is.
        const std::string deck_b = ws.read("b/fort.1");
        const RunResult again = run_kestrel(ws, {"--survey", "survey.csv"});
        EXPECT_EQ(again.exit_status, 1) << again.err;
        EXPECT_NE(again.out.find("{\"star\":\"B\",\"directory\":\"b\",\"status\":\"failed\","
                                 "\"exit\":1,"),
                  std::string::npos)
            << again.out;
        EXPECT_NE(again.err.find("star B: its session was stopped by a signal (status 1) before: "
                                 "left as it is"),
                  std::string::npos)
            << again.err;
        EXPECT_EQ(ws.read("b/fort.1"), deck_b);
        EXPECT_TRUE(ws.exists("c/report.jsonl"));
    }
}

// --part K/N runs rows i (from 0) with i mod N = K - 1: every star in
// exactly one part.
TEST(Survey, PartsShareTheRows) {
    Workspace ws;
    write_survey_files(ws);
    ws.write("t.txt", "AVER\n500.2 12.5 26.00\n");
    std::string manifest = "star\ttable\tdirectory\n";
    for (int i = 0; i < 5; ++i)
        manifest += "S" + std::to_string(i) + "\tt.txt\ts" + std::to_string(i) + "\n";
    ws.write("m.tsv", manifest);
    std::string stars;
    for (const char* part : {"1/3", "2/3", "3/3"}) {
        const RunResult run = run_kestrel(ws, {"--survey", "m.tsv", "--part", part});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        for (const std::string& line : lines_of(run.out)) {
            if (line.starts_with("{\"star\":")) stars += line.substr(9, 2) + " ";
        }
    }
    EXPECT_EQ(stars, "S0 S3 S1 S4 S2 ");
}

// A manifest or an option refused: status 2, and nothing is touched.
TEST(Survey, ARefusedManifestOrOptionTouchesNothing) {
    struct Case {
        const char* name;
        const char* manifest;
        std::vector<std::string> options;
        const char* said;
    };
    const Case cases[] = {
        {"NoDirectoryColumn",
         "star,table\nA,t.txt\n",
         {},
         "m.csv:1: the header has no column 'directory'"},
        {"UnknownColumn",
         "star,table,directory,colour\n",
         {},
         "m.csv:1: the header names a column 'colour'"},
        {"CellsMissing",
         "star,table,directory\nA,t.txt\n",
         {},
         "m.csv:2: 2 cells where the header has 3"},
        {"Empty", "# nothing\n", {}, "m.csv:1: no header row"},
        {"PartZero",
         "star,table,directory\nA,t.txt,a\n",
         {"--part", "0/2"},
         "--part: K/N with K from 1 to N"},
        {"PartAlone", "star,table,directory\nA,t.txt,a\n", {"--part=2"}, "--part: K/N"},
        {"MemoryUnit",
         "star,table,directory\nA,t.txt,a\n",
         {"--memory", "5X"},
         "--memory: a size such as 256M"},
        {"TableOption",
         "star,table,directory\nA,t.txt,a\n",
         {"--take-first=yes"},
         "option '--take-first' takes no value"},
        {"Unknown",
         "star,table,directory\nA,t.txt,a\n",
         {"--lines", "t.txt"},
         "unrecognized argument '--lines'"},
    };
    for (const Case& c : cases) {
        Workspace ws;
        write_survey_files(ws);
        ws.write("t.txt", "AVER\n500.2 12.5 26.00\n");
        ws.write("m.csv", c.manifest);
        std::vector<std::string> arguments = {"--survey", "m.csv"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult run = run_kestrel(ws, arguments);
        EXPECT_EQ(run.exit_status, 2) << c.name;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_FALSE(ws.exists("a")) << c.name;
    }
}

}  // namespace
}  // namespace kestrel::testing
