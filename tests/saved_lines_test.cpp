// The saved line file and its replay: what the replay copies into the
// deck and where it stops, the values a replayed LINE group carries, and
// what the file holds after a run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

// Three saved lines; a saved entry holds no catalogue wavelength, labels,
// NBLO, NBUP, ISO1, X1, ISO2, X2, OTHER1 or OTHER2. NELION is saved as
// computed and never recomputed: 999 is not the index of 26.00.
const CatalogueLine a{.gflog = -1.2345,
                      .code = 26.0,
                      .e = 11976.239,
                      .xj = 5.0,
                      .ep = 34782.42,
                      .xjp = 4.0,
                      .gammar = 8.35,
                      .gammas = -5.52,
                      .gammaw = -7.51,
                      .ref = "K09",
                      .alpha = 0.236};
const CatalogueLine b{.gflog = 0.5,
                      .code = 26.01,
                      .e = 0.0,
                      .xj = 0.5,
                      .ep = 25000.0,
                      .xjp = 1.5,
                      .gammar = 7.0,
                      .ref = "NBS",
                      .alpha = 0.3};
const CatalogueLine c{.gflog = -3.0,
                      .code = 8.03,
                      .e = 15867.862,
                      .xj = 2.0,
                      .ep = 33792.583,
                      .xjp = 1.0,
                      .ref = "",
                      .alpha = 0.0};
const std::string entry_a = saved_entry(500.1234, 12.3456, a, 999);
const std::string entry_b = saved_entry(438.354, 7.5, b, 152);
const std::string entry_c = saved_entry(777.194, 30.0, c, 46);

// The LINE group the replay writes for a saved entry: the observed
// wavelength as WL, and the fields not saved as the variables hold them
// (`now`: blanks and zeros at the start of a run).
std::string replayed(const CatalogueLine& saved, double wlobs, double ew, int nelion,
                     const CatalogueLine& now = {}) {
    CatalogueLine line = now;
    line.wl = wlobs;
    line.gflog = saved.gflog;
    line.code = saved.code;
    line.e = saved.e;
    line.xj = saved.xj;
    line.ep = saved.ep;
    line.xjp = saved.xjp;
    line.gammar = saved.gammar;
    line.gammas = saved.gammas;
    line.gammaw = saved.gammaw;
    line.ref = saved.ref;
    line.alpha = saved.alpha;
    return header_card(ew, wlobs, "Vega") + line_data_cards(line, nelion);
}
const std::string group_a = replayed(a, 500.1234, 12.3456, 999);
const std::string group_b = replayed(b, 438.354, 7.5, 152);
const std::string group_c = replayed(c, 777.194, 30.0, 46);

// A line of the catalogue, found by typing 510, 20, 26.
const CatalogueLine found{.wl = 510.0005,
                          .gflog = -2.0,
                          .code = 26.0,
                          .e = 200.0,
                          .xj = 3.0,
                          .label = "b3P",
                          .ep = 19800.0,
                          .xjp = 2.0,
                          .labelp = "y3D",
                          .gammar = 7.5,
                          .ref = "FMW",
                          .nblo = 4,
                          .nbup = 5,
                          .iso1 = 56,
                          .x1 = -0.05,
                          .iso2 = 54,
                          .x2 = -1.25,
                          .other1 = "other one",
                          .other2 = "other two",
                          .alpha = 0.5};
const std::string found_entry_answers = "1\n510\n20\n26\n";
const std::string found_group = header_card(20, 510, "Vega") + line_data_cards(found, 151);
const std::string found_saved = saved_entry(510, 20, found, 151);

// VTUR yes with no velocities; then the saved-line-file answer follows.
const std::string to_saved_question = "Vega\n1\n0\n\n";
const std::string velocity_none = "    0\n";

// The same records, each ended by a carriage return and a line feed.
std::string with_carriage_returns(const std::string& file) {
    std::string crlf;
    for (const char ch : file) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    return crlf;
}

struct Replay {
    const char* name;
    std::string file;     // inplines.dat before the run
    std::string answers;  // from the saved-line-file answer on
    std::string deck;
    std::string file_after;
    bool writes = false;  // the run writes to the file: its old content is backed up
};

class ReplayRun : public ::testing::TestWithParam<Replay> {};

TEST_P(ReplayRun, DeckAndFileAfter) {
    const Replay& r = GetParam();
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("fort.16", catalogue({found}));
    ws.write("model.dat", "");
    ws.write("inplines.dat", r.file);
    ws.write("inplines.dat~", "older backup\n");
    const RunResult run = ws.run(to_saved_question + r.answers);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ws.read("fort.1"), card("VTUR") + velocity_none + r.deck);
    EXPECT_EQ(ws.read("inplines.dat"), r.file_after);
    // What the file held before the run, whenever the run wrote to it.
    EXPECT_EQ(ws.read("inplines.dat~"), r.writes && !r.file.empty() ? r.file : "older backup\n");
}

// No at LINE, PROF, AVER and CURV, no at end of data, yes at stop.
const std::string all_no = "0\n0\n0\n0\n0\n1\n";
const std::string short_end = short_ending();

INSTANTIATE_TEST_SUITE_P(
    Replays, ReplayRun,
    ::testing::Values(
        Replay{"AnsweredOne", entry_a, "1\n" + all_no, group_a + short_end, entry_a},
        Replay{"AnsweredTwo", entry_a, "2\n" + all_no, group_a + short_end, entry_a},
        Replay{"AnsweredMinusOne", entry_a, "-1\n" + all_no, group_a + short_end, entry_a},
        Replay{"AnsweredZero", entry_a, "0\n" + all_no, short_end, entry_a},
        Replay{"AnsweredHalfReadsAsZero", entry_a, "0.5\n" + all_no, short_end, entry_a},
        Replay{"EmptyFile", "", "1\n" + all_no, short_end, ""},
        Replay{"CarriageReturnLineEnds", with_carriage_returns(entry_a), "1\n" + all_no,
               group_a + short_end, with_carriage_returns(entry_a)},
        // AVER cards among the entries are copied as 4-column cards.
        Replay{"TwoEntriesAverEntry", entry_a + entry_b + card("AVER") + entry_c, "1\n" + all_no,
               group_a + group_b + "AVER\n" + group_c + short_end,
               entry_a + entry_b + card("AVER") + entry_c},
        // The replay stops at the PROF card, which it consumes; a line typed
        // afterwards is saved right after it, and the entry beyond is lost.
        Replay{"EntryProfEntry", entry_a + card("PROF") + entry_b,
               "1\n" + found_entry_answers + "0\n0\n0\n0\n1\nmodel.dat\n",
               group_a + found_group + card("END") + trailer(),
               entry_a + card("PROF") + found_saved, true},
        Replay{"CurvCardStopsItToo", entry_a + card("CURV") + entry_b, "1\n" + all_no,
               group_a + short_end, entry_a + card("CURV") + entry_b},
        // The keyword is read from columns 1-4 only, letter case counting.
        Replay{"KeywordColumnsOneToFour", "AVERAGE\nLINES" + entry_a.substr(4) + "AVER-extra\n",
               "1\n" + all_no, "AVER\n" + group_a + "AVER\n" + short_end,
               "AVERAGE\nLINES" + entry_a.substr(4) + "AVER-extra\n"},
        Replay{"LowerCaseAverEndsIt", "aver\n" + entry_a, "1\n0\n1\n0\n0\n0\n0\n1\n",
               card("PROF") + short_end, "aver\n" + card("PROF"), true},
        Replay{"LeadingBlankEndsIt", " AVER\n" + entry_a, "1\n" + all_no, short_end,
               " AVER\n" + entry_a},
        Replay{"BlankRecordEndsIt", entry_a + "\n" + entry_b, "1\n" + all_no, group_a + short_end,
               entry_a + "\n" + entry_b},
        // A file replayed to its end grows by what the run adds.
        Replay{"RecordsAddedAfterAFullReplay", entry_a,
               "1\n0\n1\n" + found_entry_answers + "0\n0\n0\n1\nmodel.dat\n",
               group_a + card("PROF") + found_group + card("END") + trailer(),
               entry_a + card("PROF") + found_saved, true},
        // Answered no, the first record the run writes replaces the file.
        Replay{"AnsweredZeroThenOneFoundLine", entry_a + card("PROF") + entry_b,
               "0\n" + found_entry_answers + "0\n0\n0\n0\n1\nmodel.dat\n",
               found_group + card("END") + trailer(), found_saved, true},
        // A second replay in the same run meets the end of the file at once.
        Replay{"SecondReplayFindsNothing", entry_a,
               "1\n0\n0\n0\n0\n0\n0\n0\n\n1\n0\n1\n0\n0\n0\n0\n1\n",
               group_a + card("VTUR") + velocity_none + card("PROF") + short_end,
               entry_a + card("PROF"), true},
        Replay{"SecondReplayAfterAProfCard", entry_a + card("PROF") + entry_b,
               "1\n0\n1\n0\n0\n0\n0\n0\n0\n\n1\n" + all_no,
               group_a + card("PROF") + card("VTUR") + velocity_none + short_end,
               entry_a + card("PROF") + card("PROF"), true}),
    RowName());

// The replay after the LINE question's no leads to the PROF question: the
// section state is 1, whatever AVER cards were copied.
TEST(Replay, ThePromptsAfterAReplay) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("inplines.dat", entry_a + card("AVER"));
    const RunResult run = ws.run(to_saved_question + "1\n" + all_no);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, shown({prompt::star, prompt::vtur, prompt::count, prompt::velocities,
                              prompt::saved, prompt::line, prompt::prof, prompt::aver, prompt::curv,
                              prompt::end_of_data, prompt::stop}));
}

// When the first VTUR block comes only after a no at the stop question,
// nothing has been read or written yet: the replay starts at the file's
// first record.
TEST(Replay, FirstReplayAfterAPassWithoutVtur) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("inplines.dat", entry_a);
    const RunResult run = ws.run("Vega\n0\n0\n0\n0\n0\n0\n0\n\n1\n" + all_no);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ws.read("fort.1"), card("VTUR") + velocity_none + group_a + short_end);
    EXPECT_EQ(ws.read("inplines.dat"), entry_a);
}

// A saved line file that ends inside an entry ends the run with report 24
// on unit 2; the deck keeps every card the replay wrote before.
struct Partial {
    const char* name;
    std::size_t records;  // of the last entry
    std::string deck;     // after the VTUR and velocity cards
};

class PartialEntry : public ::testing::TestWithParam<Partial> {};

std::string first_records(const std::string& file, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < count; ++i)
        end = file.find('\n', end) + 1;
    return file.substr(0, end);
}

TEST_P(PartialEntry, EndsTheRunWithTheEndOfFileReport) {
    const Partial& p = GetParam();
    const std::string file = entry_a + first_records(entry_b, p.records);
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("inplines.dat", file);
    const RunResult run = ws.run(to_saved_question + "1\n" + all_no);
    EXPECT_EQ(run.exit_status, 24);
    EXPECT_EQ(run.err, "forrtl: severe (24): end-of-file during read, unit 2, file " +
                           ws.path("inplines.dat").string() + "\n");
    EXPECT_EQ(run.out, shown({prompt::star, prompt::vtur, prompt::count, prompt::velocities,
                              prompt::saved}));
    EXPECT_EQ(ws.read("fort.1"), card("VTUR") + velocity_none + p.deck);
    EXPECT_EQ(ws.read("inplines.dat"), file);
}

INSTANTIATE_TEST_SUITE_P(Entries, PartialEntry,
                         ::testing::Values(Partial{"KeywordOnly", 1, group_a},
                                           Partial{"KeywordAndWavelength", 2, group_a},
                                           Partial{"ThreeRecords", 3,
                                                   group_a + header_card(7.5, 438.354, "Vega")},
                                           Partial{"TenRecords", 10,
                                                   group_a + header_card(7.5, 438.354, "Vega") +
                                                       first_records(group_b, 2).substr(82)},
                                           Partial{"FourteenRecords", 14,
                                                   group_a + header_card(7.5, 438.354, "Vega") +
                                                       first_records(group_b, 2).substr(82)}),
                         RowName());

// A run that ends at a prompt of a line entry leaves a partial entry: the
// records written before the prompt, and the LINE header card in the deck
// once the width has been answered.
TEST(SavedLineFile, RunEndedInsideALineEntryLeavesAPartialEntry) {
    struct Case {
        const char* name;
        std::string answers;  // after LINE yes
        std::string saved;
        std::string deck;
    };
    for (const Case& k : {
             Case{"AtTheWavelength", "", "LINE\n", ""},
             Case{"AtTheWidth", "500.5\n", "LINE\n   500.5000\n", ""},
             Case{"AtTheCode", "500.5\n12\n", saved_entry_start(500.5, 12),
                  header_card(12, 500.5, "Vega")},
         }) {
        SCOPED_TRACE(k.name);
        Workspace ws;
        write_empty_catalogue(ws);
        ws.write("inplines.dat", entry_a);
        const RunResult run = ws.run("Vega\n0\n1\n1\n" + k.answers);
        EXPECT_EQ(run.exit_status, 24);
        EXPECT_EQ(run.err,
                  "forrtl: severe (24): end-of-file during read, unit -3, file "
                  "\"Unknown\"\n");
        EXPECT_EQ(ws.read("inplines.dat"), card("PROF") + k.saved);
        EXPECT_EQ(ws.read("fort.1"), card("PROF") + k.deck);
    }
}

// A saved field that does not convert ends the run with report 64 on unit
// 2, after the cards written before it.
TEST(Replay, UnreadableSavedFieldEndsTheRun) {
    struct Case {
        std::size_t record;  // from 1
        std::string text;
        std::string deck;  // after the VTUR and velocity cards
    };
    const std::string header = header_card(12.3456, 500.1234, "Vega");
    const std::string first = first_records(group_a, 2).substr(82);
    for (const Case& k : {Case{3, " **********", ""}, Case{4, " -1.2.345", header},
                          Case{11, "   9x9", header + first}, Case{15, " 0,236", header + first}}) {
        SCOPED_TRACE(k.record);
        const std::string before = first_records(entry_a, k.record - 1);
        const std::string file =
            before + k.text + "\n" + entry_a.substr(first_records(entry_a, k.record).size());
        Workspace ws;
        write_empty_catalogue(ws);
        ws.write("inplines.dat", file);
        const RunResult run = ws.run(to_saved_question + "1\n" + all_no);
        EXPECT_EQ(run.exit_status, 64);
        EXPECT_EQ(run.err, "forrtl: severe (64): input conversion error, unit 2, file " +
                               ws.path("inplines.dat").string() + "\n");
        EXPECT_EQ(ws.read("fort.1"), card("VTUR") + velocity_none + k.deck);
    }
}

// The fields a saved entry lacks are taken from the variables: after a line
// found in the same run, that line's labels, NBLO to X2 and OTHER1, OTHER2.
// A second session appends an entry to the saved line file while this run
// waits at the stop question; the next VTUR block's replay reads it.
TEST(Replay, AfterAFoundLineUsesThatLinesFields) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("fort.16", catalogue({found}));
    auto kestrel = ws.start();
    kestrel->type("Vega\n0\n0\n1\n" + found_entry_answers + "0\n0\n0\n0\n");
    ASSERT_TRUE(kestrel->wait_for_output(prompt::stop));
    const int fd = ::open(ws.path("inplines.dat").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, entry_b.data(), entry_b.size()), static_cast<ssize_t>(entry_b.size()));
    ::close(fd);
    kestrel->type("0\n0\n\n1\n" + all_no);
    const RunResult run = kestrel->wait();
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ws.read("fort.1"), card("AVER") + found_group + card("VTUR") + velocity_none +
                                     replayed(b, 438.354, 7.5, 152, found) + short_end);
    EXPECT_EQ(ws.read("inplines.dat"), card("AVER") + found_saved + entry_b);
}

}  // namespace
}  // namespace kestrel::testing
