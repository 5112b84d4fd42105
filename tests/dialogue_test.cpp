// The dialogue's paths through its section state machine: which question
// follows which answer, which section cards reach the deck and the saved
// line file, and the prompts exactly as they are shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

// One catalogue line in the 500-600 nm band, found by typing 500, 26.
const CatalogueLine iron_500{.wl = 500.0,
                             .gflog = -1.5,
                             .code = 26.0,
                             .e = 100.0,
                             .xj = 1.0,
                             .label = "a5D",
                             .ep = 20100.0,
                             .xjp = 2.0,
                             .labelp = "z5F",
                             .gammar = 8.0,
                             .ref = "K88",
                             .alpha = 0.25};
// The next line of the same file, found by typing 510, 26.01.
const CatalogueLine iron_510{.wl = 510.0,
                             .gflog = -2.0,
                             .code = 26.01,
                             .e = 200.0,
                             .xj = 3.0,
                             .label = "b3P",
                             .ep = 19800.0,
                             .xjp = 2.0,
                             .labelp = "y3D",
                             .gammar = 7.5,
                             .ref = "FMW",
                             .alpha = 0.5};

struct Path {
    const char* name;
    std::string answers;  // the star name Sun comes first
    std::string out;      // every prompt shown, in order
    std::string deck;
    std::string saved;  // inplines.dat at the end
};

const std::string vel_1_5 = "    1 1.50\n";

std::vector<Path> paths() {
    using namespace prompt;
    return {
        {"EverySectionNoThenStop", "0\n0\n0\n0\n0\n1\n",
         shown({star, vtur, prof, aver, curv, end_of_data, stop}), short_ending(), ""},
        {"VturBlockThenNoToEverything", "1\n1\n1.5\n0\n0\n0\n0\n0\n1\nmodel.dat\n",
         shown({star, vtur, count, velocities, saved, line, prof, aver, curv, end_of_data, model}),
         card("VTUR") + vel_1_5 + card("END") + trailer(), ""},
        // PROF once, then AVER as long as it is answered yes (a 2 at LINE is
        // a no), then CURV, after which a no at LINE goes to end of data.
        {"ProfAverAverCurv", "0\n1\n0\n1\n2\n1\n0\n0\n1\n10 -2.5 0.1\n0\n1\nmodel.dat\n",
         shown({star, vtur, prof, line, aver, line, aver, line, aver, curv, curv_parameters, line,
                end_of_data, model}),
         card("PROF") + card("AVER") + card("AVER") + card("CURV") + "   10   -2.50    0.10\n" +
             card("END") + trailer(),
         card("PROF") + card("AVER") + card("AVER") + card("CURV")},
        {"CurvAloneNoAtLineGoesToEndOfData", "0\n0\n0\n1\n1 2 3\n0\n0\n1\n",
         shown({star, vtur, prof, aver, curv, curv_parameters, line, end_of_data, stop}),
         card("CURV") + "    1    2.00    3.00\n" + short_ending(), card("CURV")},
        // A no at the stop question writes a VTUR card at once, even after
        // a first VTUR question answered no, and asks the saved-line-file
        // question; the PROF question then comes again.
        {"StopNoStartsANewPassEachTime",
         "0\n0\n0\n0\n0\n0\n2\n1 2\n0\n0\n0\n0\n0\n2\n-1\n0\nabc\n0\n0\n1\n0\n0\n0\n0\n1\n",
         shown({star,  vtur, prof, aver, curv, end_of_data, stop,        count, velocities,
                saved, line, prof, aver, curv, end_of_data, stop,        count, velocities,
                saved, line, prof, line, aver, curv,        end_of_data, stop}),
         card("VTUR") + "    2 1.00 2.00\n" + card("VTUR") + "    0\n" + card("PROF") +
             short_ending(),
         card("PROF")},
        // A lone slash or comma supplies no value: the answer variable keeps
        // what it held, 0 at the first asking (no), but 1 at an AVER
        // question answered yes before (yes again).
        {"AnswersWithoutAValueKeepTheVariable",
         "/\n,\n1\n/\n/\n,\n0\n/\n/\n,\n/\nx\n/\n0\n/\n0\n0\n0\n1\n",
         shown({star, vtur,  prof,       aver,  line, aver, line, aver, curv,        end_of_data,
                stop, count, velocities, saved, line, prof, aver, curv, end_of_data, stop}),
         card("AVER") + card("AVER") + card("VTUR") + "    0\n" + short_ending(),
         card("AVER") + card("AVER")},
        {"CountWithoutAValueKeepsTheCount",
         "1\n2\n1 2\n0\n0\n0\n0\n0\n0\n0\n,\n3 4\n0\n0\n0\n0\n0\n0\n1\n",
         shown({star, vtur, count,       velocities, saved,       line,       prof,
                aver, curv, end_of_data, stop,       count,       velocities, saved,
                line, prof, aver,        curv,       end_of_data, stop}),
         card("VTUR") + "    2 1.00 2.00\n" + card("VTUR") + "    2 3.00 4.00\n" + card("END") +
             card("STOP"),
         ""},
        // Found lines return to the LINE question with the state unchanged.
        // A slash there leaves ILINE as the lookup left it: the ordinal of
        // the matched record, so after a match on the first record it means
        // yes, after one on the second record no.
        {"SlashAtLineAfterAFoundLine",
         "0\n1\n1\n500\n10\n26\n/\n510\n20\n26.01\n/\n0\n0\n1\nmodel.dat\n",
         shown({star, vtur, prof, line, wavelength, width, code, line, wavelength, width, code,
                line, aver, curv, end_of_data, model}),
         card("PROF") + header_card(10, 500, "Sun") + line_data_cards(iron_500, 151) +
             header_card(20, 510, "Sun") + line_data_cards(iron_510, 152) + card("END") + trailer(),
         card("PROF") + saved_entry(500, 10, iron_500, 151) + saved_entry(510, 20, iron_510, 152)},
        // A line that is not found ends the line data: no further question,
        // the END card and the model file prompt follow.
        {"LineNotFoundGoesToTheNormalEnd", "0\n1\n1\n520\n10\n26\nmodel.dat\n",
         shown({star, vtur, prof, line, wavelength, width, code, model}),
         card("PROF") + header_card(10, 520, "Sun") + card("END") + trailer(),
         card("PROF") + saved_entry_start(520, 10)},
    };
}

class DialoguePath : public ::testing::TestWithParam<Path> {};

TEST_P(DialoguePath, PromptsDeckAndSavedLineFile) {
    const Path& path = GetParam();
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("fort.16", catalogue({iron_500, iron_510}));
    ws.write("model.dat", "");
    const RunResult run = ws.run("Sun\n" + path.answers);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, path.out);
    EXPECT_EQ(ws.read("fort.1"), path.deck);
    EXPECT_EQ(ws.read("inplines.dat"), path.saved);
}

INSTANTIATE_TEST_SUITE_P(Paths, DialoguePath, ::testing::ValuesIn(paths()), RowName());

// Any VTUR answer but exactly 1 leads to the PROF question, with no VTUR
// card and no saved-line-file question.
TEST(Dialogue, VturAnswersOtherThanOneMeanNo) {
    for (const char* answer : {"0", "2", "-1", "0.9"}) {
        SCOPED_TRACE(answer);
        Workspace ws;
        write_empty_catalogue(ws);
        const RunResult run = ws.run(std::string("Sun\n") + answer + "\n0\n0\n0\n0\n1\n");
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.out, shown({prompt::star, prompt::vtur, prompt::prof, prompt::aver,
                                  prompt::curv, prompt::end_of_data, prompt::stop}));
        EXPECT_EQ(ws.read("fort.1"), short_ending());
    }
}

// The number of velocities: the velocities prompt is always shown and takes
// one answer line; a count above 3 is asked again.
struct Count {
    const char* name;
    std::string answers;  // from the count on
    int count_prompts;
    std::string velocity_card;
};

class VelocityCount : public ::testing::TestWithParam<Count> {};

TEST_P(VelocityCount, CardAndPrompts) {
    const Count& c = GetParam();
    Workspace ws;
    write_empty_catalogue(ws);
    const RunResult run = ws.run("Sun\n1\n" + c.answers + "0\n0\n0\n0\n0\n0\n1\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    std::string out = shown({prompt::star, prompt::vtur});
    for (int i = 0; i < c.count_prompts; ++i)
        out += prompt::count;
    out += shown({prompt::velocities, prompt::saved, prompt::line, prompt::prof, prompt::aver,
                  prompt::curv, prompt::end_of_data, prompt::stop});
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(ws.read("fort.1"), card("VTUR") + c.velocity_card + short_ending());
}

INSTANTIATE_TEST_SUITE_P(
    Counts, VelocityCount,
    ::testing::Values(Count{"Zero", "0\n7 8 9\n", 1, "    0\n"},
                      Count{"ZeroLineOfLetters", "0\nabc\n", 1, "    0\n"},
                      Count{"MinusTwo", "-2\n1.0\n", 1, "   -2\n"},
                      Count{"Two", "2\n1.5 2.25\n", 1, "    2 1.50 2.25\n"},
                      Count{"TwoOverTwoLines", "2\n1.5\n2.25\n", 1, "    2 1.50 2.25\n"},
                      Count{"Three", "3\n1 2 3\n", 1, "    3 1.00 2.00 3.00\n"},
                      Count{"FiveAskedAgainThenTwo", "5\n2\n1.5 2.25\n", 2, "    2 1.50 2.25\n"},
                      Count{"FourAndLargeAskedAgain", "4\n1000000\n3\n1 2 3\n", 3,
                            "    3 1.00 2.00 3.00\n"}),
    RowName());

// With the count 0 the velocities answer still takes exactly one line: the
// next line answers the saved-line-file question.
TEST(Dialogue, ZeroVelocitiesConsumeOneLineOnly) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("inplines.dat", "AVER\n");
    const RunResult run = ws.run("Sun\n1\n0\n1 2 3\n1\n0\n0\n0\n0\n0\n1\n");
    EXPECT_EQ(run.exit_status, 0);
    // The replay ran: the 1 after the velocities line answered the question.
    EXPECT_EQ(ws.read("fort.1"), card("VTUR") + "    0\n" + "AVER\n" + short_ending());
}

// A deck file left by an earlier run ends the run before the first prompt.
TEST(Dialogue, ExistingDeckFileEndsTheRunBeforeTheStarName) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("fort.1", "earlier deck\n");
    const RunResult run = ws.run("Sun\n0\n0\n0\n0\n0\n1\n");
    EXPECT_EQ(run.exit_status, 10);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("forrtl: severe (10): cannot overwrite existing file, unit 1, file " +
                           ws.path("fort.1").string() + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ws.read("fort.1"), "earlier deck\n");
    EXPECT_TRUE(ws.exists("inplines.dat"));
}

// Start-up opens the saved line file, then the deck file, then the
// catalogue files in unit order; the first failing opening ends the run
// before the first prompt, and the openings before it have taken effect.
TEST(Dialogue, StartUpOpensItsFilesInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> missing;  // catalogue files not written
        bool deck_exists;
        bool saved_is_a_directory;
        int status;
        std::string report;  // with the file's name after it
        std::string file;
        bool deck_after;
    };
    for (const Case& k : {
             Case{"SavedLineFileUnusable",
                  {"fort.10"},
                  false,
                  true,
                  30,
                  "open failure, unit 2",
                  "inplines.dat",
                  false},
             Case{"DeckBeforeCatalogue",
                  {"fort.10"},
                  true,
                  false,
                  10,
                  "cannot overwrite existing file, unit 1",
                  "fort.1",
                  true},
             Case{"FirstMissingCatalogueFile",
                  {"fort.18", "fort.10"},
                  false,
                  false,
                  29,
                  "file not found, unit 10",
                  "fort.10",
                  true},
             Case{"MiddleCatalogueFile",
                  {"fort.15"},
                  false,
                  false,
                  29,
                  "file not found, unit 15",
                  "fort.15",
                  true},
         }) {
        SCOPED_TRACE(k.name);
        Workspace ws;
        for (const int unit : catalogue_units) {
            const std::string name = catalogue_file_name(unit);
            if (std::find(k.missing.begin(), k.missing.end(), name) == k.missing.end()) {
                ws.write(name, "");
            }
        }
        if (k.deck_exists) ws.write("fort.1", "");
        if (k.saved_is_a_directory) std::filesystem::create_directory(ws.path("inplines.dat"));
        const RunResult run = ws.run("Sun\n0\n0\n0\n0\n0\n1\n");
        EXPECT_EQ(run.exit_status, k.status);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("forrtl: severe (" + std::to_string(k.status) + "): " + k.report +
                               ", file " + ws.path(k.file).string() + "\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ws.exists("fort.1"), k.deck_after);
        if (k.deck_after) {
            EXPECT_EQ(ws.read("fort.1"), "");
        }
        EXPECT_TRUE(ws.exists("inplines.dat"));
    }
}

// The prompts are shown before the answer is read: at each prompt the
// output ends with it, the cursor on the same line (the CURV parameters on
// the next line, in column 1).
TEST(Dialogue, EachPromptIsShownBeforeItsAnswerIsRead) {
    Workspace ws;
    write_empty_catalogue(ws);
    auto kestrel = ws.start();
    const std::vector<std::pair<std::string, std::string>> steps = {
        {std::string(prompt::star), "Sun\n"},
        {std::string(prompt::vtur), "0\n"},
        {std::string(prompt::prof), "0\n"},
        {std::string(prompt::aver), "0\n"},
        {std::string(prompt::curv), "1\n"},
        {"   type nablog,minlog,dablog\n", "5\n"},
        {"", "1.5\n"},  // the parameters may run over several lines
        {"", "2.5\n"},
        {std::string(prompt::line), "0\n"},
        {std::string(prompt::end_of_data), "0\n"},
        {std::string(prompt::stop), "1\n"},
    };
    std::string out;
    for (const auto& [shown_now, answer] : steps) {
        out += shown_now;
        ASSERT_TRUE(kestrel->wait_for_output(out)) << out;
        kestrel->type(answer);
    }
    const RunResult run = kestrel->wait();
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(ws.read("fort.1"), card("CURV") + "    5    1.50    2.50\n" + short_ending());
}

}  // namespace
}  // namespace kestrel::testing
