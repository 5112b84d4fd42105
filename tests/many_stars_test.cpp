// The README's survey pipeline ("Many stars"), run as it stands on the
// samples: a table a star, kestrel-check and a batch session for each, the
// report joined back to the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;

// The first sh block after the heading `heading` of the README.
std::string readme_script(std::string_view heading) {
    const std::string readme = read_file(fs::path(KESTREL_SOURCE_DIR) / "README.md");
    // The line feeds on both sides make the heading match as a whole line, not as part of a longer
    // heading or of running text.
    std::string line = "\n";
    line += heading;
    line += '\n';
    const std::size_t at = readme.find(line);
    if (at == std::string::npos) return {};
    // A missing opening fence leaves start at npos; the search from there also gives npos, so both
    // can be tested together afterwards.
    const std::size_t start = readme.find("```sh\n", at);
    const std::size_t end = readme.find("\n```\n", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    // Skips the six characters of the opening fence and keeps the line feed that ends the last
    // line. With start 0 and a block holding only the letter a, end is 7 and the length 2: the
    // letter and its line feed.
    return readme.substr(start + 6, end - start - 5);
}

// The first plain block (``` alone) after the heading `heading` of the README.
std::string readme_output(std::string_view heading) {
    const std::string readme = read_file(fs::path(KESTREL_SOURCE_DIR) / "README.md");
    const std::size_t at = readme.find("\n" + std::string(heading) + "\n");
    if (at == std::string::npos) return {};
    const std::size_t start = readme.find("\n```\n", readme.find("\n```\n", at) + 5);
    const std::size_t end = readme.find("\n```\n", start + 5);
    if (start == std::string::npos || end == std::string::npos) return {};
    return readme.substr(start + 5, end - start - 4);
}

// Looks in the same system directories that the test puts on PATH, so a python3 found here is one
// the script can reach.
bool python_found() {
    for (const char* directory : {"/usr/local/bin", "/usr/bin", "/bin"}) {
        if (fs::exists(fs::path(directory) / "python3")) return true;
    }
    return false;
}

TEST(ManyStars, TheReadmePipelineRunsOnTheSamples) {
    if (!python_found()) {
        GTEST_SKIP() << "python3, which the README's pipeline runs, is not installed";
    }
    const std::string script = readme_script("## Many stars");
    ASSERT_FALSE(script.empty());
    Workspace ws;
    const fs::path examples = KESTREL_EXAMPLES_DIR;
    fs::create_directories(ws.path("catalogue"));
    for (const auto& entry : fs::directory_iterator(examples / "catalogue"))
        ws.write("catalogue/" + entry.path().filename().string(), read_file(entry.path()));
    ws.write("sun.dat", read_file(examples / "model/sun.dat"));
    ws.write("pipeline.sh", script);
    ws.set_env("PATH",
               fs::path(KESTREL_BINARY).parent_path().string() + ":/usr/local/bin:/usr/bin:/bin");
    ws.use_binary("/bin/sh");
    ws.use_arguments({"pipeline.sh"});
    const RunResult run = ws.run("");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err,
              "kestrel: ../tables/hd84937.txt:3: 6162.15 18.30 20.00 is not found: left out of "
              "the deck\n");
    EXPECT_EQ(run.out,
              "hd140283.txt\t3\t382.047  11.26  26.00\t382.0473\n"
              "hd140283.txt\t5\t568.818  12.40  11.00\t568.8172\n"
              "hd140283.txt\t6\t649.499   9.75  26.00\t649.4987\n"
              "hd140283.txt\t8\t926.601   6.45   8.00\t926.6012\n"
              "hd84937.txt\t2\t336.124  10.20  22.01\t336.1238\n"
              "hd84937.txt\t3\t6162.15  18.30  20.00\tnot found\n");
    const std::string deck = ws.read("hd140283/fort.1");
    EXPECT_TRUE(deck.starts_with(card("VTUR") + "    2 1.00 1.50\n" + card("PROF"))) << deck;
    EXPECT_TRUE(deck.ends_with(trailer())) << deck;
    EXPECT_TRUE(ws.read("hd84937.check.jsonl")
                    .ends_with(",\"lines_looked_up\":2,\"lines_not_found\":1}\n"));
}

// The README's survey, run after its pipeline on the samples: it prints
// what the README shows.
TEST(ManyStars, TheReadmeSurveyRunsOnTheSamples) {
    if (!python_found()) {
        GTEST_SKIP() << "python3, which the README's pipeline runs, is not installed";
    }
    const std::string script =
        readme_script("## Many stars") + readme_script("### A whole survey in one run");
    const std::string shown = readme_output("### A whole survey in one run");
    ASSERT_FALSE(shown.empty());
    Workspace ws;
    const fs::path examples = KESTREL_EXAMPLES_DIR;
    fs::create_directories(ws.path("catalogue"));
    for (const auto& entry : fs::directory_iterator(examples / "catalogue"))
        ws.write("catalogue/" + entry.path().filename().string(), read_file(entry.path()));
    ws.write("sun.dat", read_file(examples / "model/sun.dat"));
    ws.write("pipeline.sh", script);
    ws.set_env("PATH",
               fs::path(KESTREL_BINARY).parent_path().string() + ":/usr/local/bin:/usr/bin:/bin");
    ws.use_binary("/bin/sh");
    ws.use_arguments({"pipeline.sh"});
    const RunResult run = ws.run("");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(run.out.ends_with(shown + "status 3\n")) << run.out << "\n" << shown;
    EXPECT_EQ(ws.read("survey.jsonl") + "status 3\n", shown + "status 3\n");
    const std::string deck = ws.read("survey/hd140283/fort.1");
    EXPECT_NE(deck.find("HD 140283"), std::string::npos) << deck;
    EXPECT_TRUE(deck.ends_with(trailer())) << deck;
}

// The README's journal table going in for each of its stars, by the width
// column of each: the lines of each star, its blank width left out.
TEST(ManyStars, TheJournalTableGoesInByItsWidthColumns) {
    const std::string script = readme_script("### A journal's table");
    ASSERT_FALSE(script.empty());
    Workspace ws;
    const fs::path examples = KESTREL_EXAMPLES_DIR;
    fs::create_directories(ws.path("catalogue"));
    for (const auto& entry : fs::directory_iterator(examples / "catalogue"))
        ws.write("catalogue/" + entry.path().filename().string(), read_file(entry.path()));
    ws.write("sun.dat", read_file(examples / "model/sun.dat"));
    ws.write("ews.txt", read_file(examples / "ews.txt"));
    ws.write("pipeline.sh", "export KESTREL_CATALOGUE=\"$PWD/catalogue\"\n" + script);
    ws.set_env("PATH",
               fs::path(KESTREL_BINARY).parent_path().string() + ":/usr/local/bin:/usr/bin:/bin");
    ws.use_binary("/bin/sh");
    ws.use_arguments({"pipeline.sh"});
    const RunResult run = ws.run("");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err,
              "kestrel: ../ews.txt:15: note: columns not read: EW-B\n"
              "kestrel: ../ews.txt:15: note: columns not read: EW-A\n"
              "kestrel: ../ews.txt:21:35: note: no width in column EW-B: the row is left out (no "
              "width measured)\n");
    const auto report_lines = [&](const std::string& name) {
        const std::string report = ws.read(name);
        return std::count(report.begin(), report.end(), '\n');
    };
    EXPECT_EQ(report_lines("mrt-hd140283/report.jsonl"), 6);  // five lines and the summary
    EXPECT_EQ(report_lines("mrt-hd84937/report.jsonl"), 5);
    EXPECT_NE(ws.read("mrt-hd84937/report.jsonl")
                  .find("\"as_typed\":{\"wavelength\":\"5234.580\",\"width\":\"49.6\","
                        "\"code\":\"26.1\"},\"ep\":3.503,\"loggf\":-1.445,"),
              std::string::npos);
    EXPECT_TRUE(ws.read("mrt-hd140283/fort.1").ends_with(trailer()));
    EXPECT_NE(ws.read("hd84937.check.txt").find("kestrel-check: 0 errors, 0 warnings, 6 notes"),
              std::string::npos);
}

}  // namespace
}  // namespace kestrel::testing
