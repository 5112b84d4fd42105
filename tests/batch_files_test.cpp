// The batch session's own files, end to end: its report file is one of the
// session's files (never the deck, a catalogue file, the model, the table,
// inplines.dat, its backup or the transcript: report 30 before anything is
// opened); the report, the deck and inplines.dat are written beside their
// names and take them as the session ends, so that a session stopped at its
// start leaves an earlier report as it was, one that ends with a report
// keeps what the dialogue keeps, and none leaves a temporary file behind; band
// files that are devices, FIFOs or empty behave as in the dialogue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string earlier_report = "an earlier report\n";
const std::string earlier_lines = found_line_saved_entry + "AVER\n";

// A catalogue that finds 500.1234 26.00 in fort.16, a model, a table, saved
// lines and an earlier report.
void prepare(Workspace& ws) {
    write_catalogue_with_found_line(ws);
    ws.write("model.dat", model_text);
    ws.write("t.txt", "AVER\n500.1234 12.5 26.00\n");
    ws.write("inplines.dat", earlier_lines);
    ws.write("r.jsonl", earlier_report);
}

// The names in the workspace.
std::set<std::string> names_in(const Workspace& ws) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(ws.dir()))
        names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> with(std::set<std::string> names, std::initializer_list<const char*> more) {
    for (const char* name : more)
        names.insert(name);
    return names;
}

// The dialogue's answers for the table with the model `model`.
std::string dialogue_answers(const std::string& model) {
    return "Sun\n0\n0\n1\n" + found_line_answers + "0\n0\n0\n1\n" + model + "\n";
}

RunResult run_batch(Workspace& ws, std::vector<std::string> options) {
    std::vector<std::string> arguments = {"--lines", "t.txt", "--star", "Sun"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ws.use_arguments(arguments);
    return ws.run("");
}

TEST(BatchFiles, TheReportDeckAndSavedLinesTakeTheirNamesAtTheEnd) {
    Workspace ws;
    prepare(ws);
    const std::set<std::string> before = names_in(ws);
    const RunResult run = run_batch(ws, {"--model", "model.dat", "--report", "r.jsonl"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ws.read("r.jsonl").starts_with("{\"version\":2,\"table\":\"t.txt\",\"line\":2,"));
    Workspace scripted;
    prepare(scripted);
    const RunResult typed = scripted.run(dialogue_answers("model.dat"));
    EXPECT_EQ(typed.exit_status, 0) << typed.err;
    EXPECT_EQ(ws.read("fort.1"), scripted.read("fort.1"));
    EXPECT_EQ(ws.read("inplines.dat"), scripted.read("inplines.dat"));
    EXPECT_EQ(ws.read("inplines.dat~"), earlier_lines);
    // Nothing else is left: no temporary file.
    EXPECT_EQ(names_in(ws), with(before, {"fort.1", "inplines.dat~"}));
}

// A session stopped as its files are opened leaves the earlier report; one
// that ends with a report once they are open writes its report, with the
// summary of that end. The deck and the saved lines are what the dialogue
// leaves.
TEST(BatchFiles, ASessionThatStopsLeavesTheEarlierReport) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int status;
    };
    const Case cases[] = {
        {"DeckThere", {"--model", "model.dat"}, 10},
        {"ModelMissing", {"--model", "missing.dat"}, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        prepare(ws);
        if (c.status == 10) ws.write("fort.1", "an earlier deck\n");
        const std::set<std::string> before = names_in(ws);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--report", "r.jsonl"});
        const RunResult run = run_batch(ws, options);
        EXPECT_EQ(run.exit_status, c.status) << run.err;
        if (c.status == 10) {
            EXPECT_EQ(ws.read("r.jsonl"), earlier_report);
        } else {
            // A session that ran ends its report with its summary.
            const std::string report = ws.read("r.jsonl");
            EXPECT_NE(report.find("{\"summary\":\"kestrel\",\"end\":\"report\",\"report\":29,"),
                      std::string::npos)
                << report;
        }

        // The scripted dialogue of the same answers.
        Workspace scripted;
        prepare(scripted);
        if (c.status == 10) scripted.write("fort.1", "an earlier deck\n");
        const RunResult typed = scripted.run(dialogue_answers(c.options[1]));
        EXPECT_EQ(typed.exit_status, c.status);
        std::string typed_err = typed.err;
        const std::string there = full_path(scripted, "");
        typed_err.replace(typed_err.find(there), there.size(), full_path(ws, ""));
        EXPECT_EQ(run.err, typed_err);
        EXPECT_EQ(ws.read("fort.1"), scripted.read("fort.1"));
        EXPECT_EQ(ws.read("inplines.dat"), scripted.read("inplines.dat"));
        EXPECT_EQ(file_or_none(ws, "inplines.dat~"), file_or_none(scripted, "inplines.dat~"));
        EXPECT_EQ(names_in(ws), names_in(scripted));
        EXPECT_EQ(names_in(ws),
                  c.status == 10 ? before : with(before, {"fort.1", "inplines.dat~"}));
    }
}

// The report never takes the place of one of the session's files, by its
// name or through a link: report 30 before anything is opened, before the
// deck's report 10 too.
TEST(BatchFiles, TheReportIsNeverOneOfTheSessionsFiles) {
    struct Case {
        const char* name;
        const char* report;
        int unit;
        const char* what;
    };
    const Case cases[] = {
        {"Deck", "fort.1", 1, "the deck"},
        {"CatalogueFile", "fort.16", 16, "a catalogue file (unit 16)"},
        {"CatalogueFileByItsVariable", "band.lst", 15, "a catalogue file (unit 15)"},
        {"Model", "model.dat", 3, "the model"},
        {"ModelThroughALink", "link.jsonl", 3, "the model"},
        {"Table", "./t.txt", -3, "the table of lines"},
        {"SavedLines", "inplines.dat", 2, "the saved line file"},
        {"SavedLinesBackup", "inplines.dat~", 2, "the saved line file's backup"},
        {"Transcript", "kestrel-answers.txt", -3, "the transcript"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        prepare(ws);
        ws.write("fort.1", "an earlier deck\n");
        ws.write("inplines.dat~", "older\n");
        ws.write("band.lst", "");
        ws.set_env("FORT15", "band.lst");
        fs::create_symlink("model.dat", ws.path("link.jsonl"));
        const RunResult run = run_batch(ws, {"--model", "model.dat", "--report", c.report});
        EXPECT_EQ(run.exit_status, 30);
        EXPECT_EQ(run.err, std::string("kestrel: --report '") + c.report + "' is " + c.what +
                               ": a report never replaces a file of the session\n" +
                               report_line(30, "open failure, unit " + std::to_string(c.unit) +
                                                   ", file " + full_path(ws, c.report)));
        EXPECT_EQ(ws.read("fort.1"), "an earlier deck\n");
        EXPECT_EQ(ws.read("model.dat"), model_text);
        EXPECT_EQ(ws.read("inplines.dat"), earlier_lines);
        EXPECT_EQ(ws.read("inplines.dat~"), "older\n");
        EXPECT_EQ(ws.read("t.txt"), "AVER\n500.1234 12.5 26.00\n");
        EXPECT_FALSE(ws.exists("kestrel-answers.txt"));
    }
}

// Standard output and a FIFO are written in place.
TEST(BatchFiles, StandardOutputIsWrittenInPlace) {
    Workspace ws;
    prepare(ws);
    const RunResult run = run_batch(ws, {"--report", "-"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("{\"version\":2,\"table\":\"t.txt\",\"line\":2,")) << run.out;
    EXPECT_TRUE(run.out.ends_with("}\n"));
}

// Band files that are devices, FIFOs or empty behave as in the dialogue:
// an empty band or /dev/null holds nothing, so its lines are not found and
// left out; a FIFO is read by the session alone, which finds its line and
// then cannot rewind it (report 20), as the dialogue; the other bands keep
// the rule for lines not found either way.
TEST(BatchFiles, DevicesFifosAndEmptyFilesAsBandFiles) {
    struct Case {
        const char* name;
        const char* band16;  // FORT16
        int status;
    };
    const Case cases[] = {
        {"EmptyFile", "empty.lst", 3},
        {"DevNull", "/dev/null", 3},
        {"Fifo", "band.fifo", 20},
    };
    const std::string band16 = catalogue({iron_line(500.1234)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prepare = [&](Workspace& ws) {
            write_empty_catalogue(ws);
            ws.write("fort.15", catalogue({iron_line(450.75)}));
            ws.write("empty.lst", "");
            ws.write("model.dat", model_text);
            ws.set_env("FORT16", c.band16);
            if (std::string(c.band16) == "band.fifo") {
                ASSERT_EQ(::mkfifo(ws.path("band.fifo").c_str(), 0600), 0);
            }
        };
        // The FIFO's writer: the band file, once kestrel opens it.
        const auto feed = [&](const Workspace& ws) {
            if (std::string(c.band16) != "band.fifo") return std::thread();
            return std::thread([path = ws.path("band.fifo").string(), band16] {
                const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd < 0) return;
                [[maybe_unused]] const ssize_t n = ::write(fd, band16.data(), band16.size());
                ::close(fd);
            });
        };
        Workspace ws;
        prepare(ws);
        // A line of band 15 found, one of band 15 not found, one of band 16.
        ws.write("t.txt", "AVER\n450.75 3.5 26.00\n460.5 2.5 26.00\n500.1234 12.5 26.00\n");
        std::thread writer = feed(ws);
        const RunResult run = run_batch(ws, {"--model", "model.dat"});
        if (writer.joinable()) writer.join();
        EXPECT_EQ(run.exit_status, c.status) << run.err;
        EXPECT_NE(run.err.find("t.txt:3: 460.5 2.5 26.00 is not found: left out of the deck\n"),
                  std::string::npos)
            << run.err;
        // The line of band 16: left out, or kept for the session to look up.
        EXPECT_EQ(run.err.find("t.txt:4: 500.1234 12.5 26.00 is not found") != std::string::npos,
                  c.status == 3)
            << run.err;

        // The scripted dialogue of the lines kept.
        Workspace scripted;
        prepare(scripted);
        std::string answers = "Sun\n0\n0\n1\n1\n450.75\n3.5\n26.00\n";
        if (c.status == 20) answers += "1\n500.1234\n12.5\n26.00\n";
        answers += "0\n0\n0\n1\nmodel.dat\n";
        writer = feed(scripted);
        const RunResult typed = scripted.run(answers);
        if (writer.joinable()) writer.join();
        EXPECT_EQ(typed.exit_status, c.status == 3 ? 0 : c.status) << typed.err;
        EXPECT_EQ(ws.read("fort.1"), scripted.read("fort.1"));
        EXPECT_EQ(ws.read("inplines.dat"), scripted.read("inplines.dat"));
    }
}

// A batch session that runs out of memory ends with report 98, at any
// moment: reading a table of 40,000 lines, looking them up, writing.
TEST(BatchFiles, MemoryThatRunsOutIsReport98) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a limit on the address space leaves no room for the sanitizer's shadow";
#endif
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write("model.dat", model_text);
    std::string table = "AVER\n";
    for (int i = 0; i < 40'000; ++i)
        table += i % 2 == 0 ? "500.1234 12.5 26.00\n" : "500.9 7.5 26.00\n";
    ws.write("t.txt", table);
    int reports = 0;
    for (rlim_t megabytes = 4; megabytes <= 64; megabytes += 4) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        fs::remove(ws.path("fort.1"));
        fs::remove(ws.path("inplines.dat"));
        ws.limit_address_space(megabytes * 1024 * 1024);
        const RunResult run = run_batch(ws, {"--model", "model.dat", "--report", "r.jsonl"});
        if (run.exit_status == 127) continue;  // too little to load at all
        EXPECT_EQ(run.signal, 0) << run.err.substr(0, 200);
        ASSERT_TRUE(run.exit_status == 3 || run.exit_status == 98) << run.err.substr(0, 200);
        if (run.exit_status == 98) {
            ++reports;
            const std::size_t last = run.err.rfind('\n', run.err.size() - 2);
            const std::string report = run.err.substr(last == std::string::npos ? 0 : last + 1);
            EXPECT_TRUE(report.starts_with("forrtl: severe (98): cannot allocate memory"))
                << report;
        }
    }
    EXPECT_GT(reports, 0);
}

}  // namespace
}  // namespace kestrel::testing
