// Units and their files, end to end: which file each unit opens and how its
// name is taken, what a second run, a missing or unnamed file gives, the
// positions of the saved line file, and where standard input is left.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string short_run = "Sun\n0\n0\n0\n0\n0\n1\n";
const std::string short_deck = short_ending();

// "@" at the start of `text` stands for the workspace directory.
std::string in_workspace(const Workspace& ws, std::string text) {
    if (text.starts_with("@")) text.replace(0, 1, fs::canonical(ws.dir()).string());
    return text;
}

// ---- Start-up ---------------------------------------------------------------

TEST(StartUp, DefaultFilesInTheWorkingDirectoryAndTheNormalStop) {
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write("model.dat", model_text);
    const RunResult run = ws.run(vtur_block() + found_line_answers + to_normal_end + "model.dat\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(ws.read("fort.1"),
              vtur_cards + found_line_cards + card("END") + model_and_trailer_cards);
    EXPECT_EQ(ws.read("inplines.dat"), found_line_saved_entry);  // created, as it was missing
    EXPECT_EQ(ws.read("model.dat"), model_text);
}

// FORT12 names the file of unit 12: fort.12 itself is missing, so the run
// only starts when the named file is the one opened, and the lookup at
// 175.5 nm (band 12) only finds its line there.
struct NamedCatalogue {
    const char* name;
    std::string value;  // of FORT12
    std::string file;   // where the file is, in the workspace
};

class CatalogueNamedByTheEnvironment : public ::testing::TestWithParam<NamedCatalogue> {};

TEST_P(CatalogueNamedByTheEnvironment, IsReadInPlaceOfFort12) {
    const NamedCatalogue& c = GetParam();
    Workspace ws;
    write_empty_catalogue(ws);
    fs::remove(ws.path("fort.12"));
    ws.write(c.file, catalogue({iron_line(175.5)}));
    ws.set_env("FORT12", in_workspace(ws, c.value));
    const RunResult run = ws.run(vtur_block() + "1\n175.5\n3\n26.00\n" + to_short_end);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    const std::string deck = ws.read("fort.1");
    EXPECT_NE(deck.find("\n  175.5000 -1.234  2.0   12345.678"), std::string::npos) << deck;
}

INSTANTIATE_TEST_SUITE_P(
    Names, CatalogueNamedByTheEnvironment,
    ::testing::Values(NamedCatalogue{"Absolute", "@/elsewhere/band3.lst", "elsewhere/band3.lst"},
                      NamedCatalogue{"Relative", "data/band3.lst", "data/band3.lst"},
                      NamedCatalogue{"BlanksAround", "  data/band3.lst   ", "data/band3.lst"},
                      NamedCatalogue{"Tilde", "~/cat/band3.lst", "cat/band3.lst"}),
    RowName());

// KESTREL_CATALOGUE names the directory of every band file whose FORT<unit>
// is not set; a FORT<unit> that is set still wins.
TEST(CatalogueDirectory, HoldsEveryBandFileAndAFortVariableStillWins) {
    Workspace ws;
    fs::create_directories(ws.path("catalogue"));
    for (const int unit : catalogue_units)
        ws.write("catalogue/" + catalogue_file_name(unit), "");
    ws.write("catalogue/fort.16", catalogue({iron_line(500.1234)}));
    ws.write("mine.16", catalogue({iron_line(500.1234, 26.01)}));
    for (const char* directory : {"catalogue", "catalogue/", "@/catalogue"}) {
        fs::remove(ws.path("fort.1"));
        ws.set_env("KESTREL_CATALOGUE", in_workspace(ws, directory));
        ws.unset_env("FORT16");
        RunResult run = ws.run(vtur_block() + found_line_answers + to_short_end);
        EXPECT_EQ(run.err, "") << directory;
        EXPECT_EQ(run.exit_status, 0) << directory;
        EXPECT_EQ(ws.read("fort.1"), vtur_cards + found_line_cards + short_ending()) << directory;

        fs::remove(ws.path("fort.1"));
        ws.set_env("FORT16", "mine.16");
        run = ws.run(vtur_block() + "1\n500.1234\n12.5\n26.01\n" + to_short_end);
        EXPECT_EQ(run.exit_status, 0) << directory;
        EXPECT_NE(ws.read("fort.1").find("    26.01"), std::string::npos) << directory;
    }
}

// A band file missing from that directory is reported by the path used.
TEST(CatalogueDirectory, AMissingBandFileIsReportedByThePathUsed) {
    Workspace ws;
    write_empty_catalogue(ws);  // in the working directory, which is not read
    fs::create_directories(ws.path("catalogue"));
    ws.set_env("KESTREL_CATALOGUE", "catalogue");
    const RunResult run = ws.run(vtur_block());
    EXPECT_EQ(run.exit_status, 29);
    EXPECT_EQ(run.err,
              system_line(ENOENT) + report_line(29, "file not found, unit 10, file " +
                                                        full_path(ws, "catalogue/fort.10")));
}

TEST(StartUp, Fort1NamesTheDeckFile) {
    Workspace ws;
    write_empty_catalogue(ws);
    fs::create_directory(ws.path("decks"));
    ws.set_env("FORT1", "decks/sun.deck");
    const RunResult run = ws.run(short_run);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ws.read("decks/sun.deck"), short_deck);
    EXPECT_FALSE(ws.exists("fort.1"));
}

// A FORTn variable that is set but names nothing is report 43, raised when
// its unit is opened: the openings before it have taken effect.
struct UnnamedFile {
    const char* name;
    const char* variable;
    const char* value;
    int unit;
    bool deck_left;  // unit 1 was opened before the failing one
};

class EmptyFileName : public ::testing::TestWithParam<UnnamedFile> {};

TEST_P(EmptyFileName, IsReport43BeforeTheFirstPrompt) {
    const UnnamedFile& c = GetParam();
    Workspace ws;
    write_empty_catalogue(ws);
    ws.set_env(c.variable, c.value);
    const RunResult run = ws.run(short_run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, report_line(43, "file name specification error, unit " +
                                           std::to_string(c.unit) + ", file \"Unknown\""));
    EXPECT_EQ(run.exit_status, 43);
    EXPECT_TRUE(ws.exists("inplines.dat"));
    EXPECT_EQ(ws.exists("fort.1"), c.deck_left);
    if (c.deck_left) {
        EXPECT_EQ(ws.read("fort.1"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Variables, EmptyFileName,
                         ::testing::Values(UnnamedFile{"Fort1Empty", "FORT1", "", 1, false},
                                           UnnamedFile{"Fort1Blanks", "FORT1", "    ", 1, false},
                                           UnnamedFile{"Fort15Empty", "FORT15", "", 15, true}),
                         RowName());

// A name the system refuses as too long is a malformed name too.
TEST(StartUp, NameTooLongIsReport43) {
    Workspace ws;
    write_empty_catalogue(ws);
    const std::string long_name(300, 'm');
    ws.set_env("FORT12", long_name);
    const RunResult run = ws.run(short_run);
    EXPECT_EQ(run.err, system_line(ENAMETOOLONG) +
                           report_line(43, "file name specification error, unit 12, file " +
                                               full_path(ws, long_name)));
    EXPECT_EQ(run.exit_status, 43);
    EXPECT_EQ(ws.read("fort.1"), "");
}

TEST(StartUp, SecondRunFindsTheDeckFileOfTheFirst) {
    Workspace ws;
    write_empty_catalogue(ws);
    ASSERT_EQ(ws.run(short_run).exit_status, 0);
    const RunResult second = ws.run(short_run);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, system_line(EEXIST) +
                              report_line(10, "cannot overwrite existing file, unit 1, file " +
                                                  full_path(ws, "fort.1")));
    EXPECT_EQ(second.exit_status, 10);
    EXPECT_EQ(ws.read("fort.1"), short_deck);
}

class MissingCatalogueFile : public ::testing::TestWithParam<int> {};

TEST_P(MissingCatalogueFile, IsReport29AndLeavesAnEmptyDeck) {
    const int unit = GetParam();
    const std::string name = catalogue_file_name(unit);
    Workspace ws;
    write_empty_catalogue(ws);
    fs::remove(ws.path(name));
    const RunResult run = ws.run(short_run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              system_line(ENOENT) + report_line(29, "file not found, unit " + std::to_string(unit) +
                                                        ", file " + full_path(ws, name)));
    EXPECT_EQ(run.exit_status, 29);
    EXPECT_EQ(ws.read("fort.1"), "");
    EXPECT_EQ(ws.read("inplines.dat"), "");
    // The deck left behind stops the next run at unit 1.
    EXPECT_EQ(ws.run(short_run).exit_status, 10);
}

// The first band's file, a middle one and the last.
INSTANTIATE_TEST_SUITE_P(Units, MissingCatalogueFile,
                         ::testing::Values(catalogue_units.front(),
                                           catalogue_units[catalogue_units.size() / 2],
                                           catalogue_units.back()),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return "Fort" + std::to_string(row.param);
                         });

// ---- The model file name, as typed ------------------------------------------

const std::string to_model_prompt = "Sun\n0\n0\n0\n0\n1\n";

struct ModelName {
    const char* name;
    std::string answer;  // the line typed at the model file prompt
    std::string file;    // where the model is, in the workspace
};

class ModelFileName : public ::testing::TestWithParam<ModelName> {};

TEST_P(ModelFileName, OpensTheFileMeant) {
    const ModelName& c = GetParam();
    Workspace ws;
    write_empty_catalogue(ws);
    ws.set_env("HOME", (ws.dir() / "home").string());
    ws.write(c.file, model_text);
    const RunResult run = ws.run(to_model_prompt + in_workspace(ws, c.answer));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ws.read("fort.1"), card("END") + model_and_trailer_cards);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ModelFileName,
    ::testing::Values(ModelName{"Plain", "sun.dat\n", "sun.dat"},
                      ModelName{"BlanksAround", "  models/sun.dat   \n", "models/sun.dat"},
                      ModelName{"TildeIsHome", "~/sun.dat\n", "home/sun.dat"},
                      ModelName{"CarriageReturnAndLineFeed", "models/sun.dat\r\n",
                                "models/sun.dat"},
                      ModelName{"Absolute", "@/abs/sun.dat\n", "abs/sun.dat"},
                      ModelName{"LastLineWithoutLineFeed", "sun.dat", "sun.dat"}),
    RowName());

// A model file that cannot be opened ends the run at the model prompt; the
// deck keeps everything up to the first END card.
struct BadModel {
    const char* name;
    std::string answer;
    std::string err;  // "@" stands for the workspace directory
    int status;
};

class ModelFileRefused : public ::testing::TestWithParam<BadModel> {};

TEST_P(ModelFileRefused, EndsTheRunWithItsReport) {
    const BadModel& c = GetParam();
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("model.dat", model_text);
    fs::create_directory(ws.path("models"));
    {
        // A socket in the file system opens as no device at all.
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socket_path = ws.path("sock").string();
        ASSERT_LT(socket_path.size(), sizeof address.sun_path);
        socket_path.copy(address.sun_path, socket_path.size());
        ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(s);
    }
    if (c.answer.starts_with("~")) ws.unset_env("HOME");
    const RunResult run = ws.run(to_model_prompt + c.answer);
    std::string err = c.err;
    for (std::size_t at; (at = err.find('@')) != std::string::npos;) {
        err.replace(at, 1, fs::canonical(ws.dir()).string());
    }
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(ws.read("fort.1"), card("END"));
    EXPECT_EQ(ws.read("model.dat"), model_text);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ModelFileRefused,
    ::testing::Values(
        BadModel{"EmptyLine", "\n",
                 report_line(43, "file name specification error, unit 3, file \"Unknown\""), 43},
        BadModel{"BlanksOnly", "     \n",
                 report_line(43, "file name specification error, unit 3, file \"Unknown\""), 43},
        BadModel{
            "Missing", "missing.dat\n",
            system_line(ENOENT) + report_line(29, "file not found, unit 3, file @/missing.dat"),
            29},
        BadModel{"TildeWithoutHome", "~/model.dat\n",
                 system_line(ENOENT) + report_line(29, "file not found, unit 3, file /model.dat"),
                 29},
        BadModel{"Directory", "models\n",
                 system_line(EISDIR) + report_line(30, "open failure, unit 3, file @/models"), 30},
        BadModel{"PathThroughAFile", "model.dat/sun\n",
                 system_line(ENOTDIR) +
                     report_line(43, "file name specification error, unit 3, file @/model.dat/sun"),
                 43},
        BadModel{"Socket", "sock\n",
                 system_line(ENXIO) + report_line(42, "no such device, unit 3, file @/sock"), 42},
        BadModel{"EndOfInput", "",
                 report_line(24, "end-of-file during read, unit -3, file \"Unknown\""), 24}),
    RowName());

// A model file the user may read but not write is opened for reading alone.
TEST(ModelFile, WithoutWritePermissionIsStillCopied) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("model.dat", model_text);
    fs::permissions(ws.path("model.dat"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ws.run_as(65534, 65534);  // as root, permission bits would refuse nothing
    const RunResult run = ws.run(to_model_prompt + "model.dat\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ws.read("fort.1"), card("END") + model_and_trailer_cards);
    EXPECT_EQ(ws.read("model.dat"), model_text);
}

// The model file is opened for reading alone, so a pipe or a FIFO given as
// the model ends where its writer ends. kestrel runs under a shell that
// hands it the model through one; `timeout` ends a run that would wait for
// ever.
struct PipedModel {
    const char* name;
    std::string script;  // "@" stands for kestrel
    std::string typed;   // the model file name typed
};

class ModelThroughAPipe : public ::testing::TestWithParam<PipedModel> {};

TEST_P(ModelThroughAPipe, IsCopiedToItsEnd) {
    const PipedModel& c = GetParam();
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("model.dat", model_text);
    std::string script = c.script;
    script.replace(script.find('@'), 1, std::string("timeout 60 ") + KESTREL_BINARY);
    ws.write("with_pipe.sh", "#!/bin/sh\n" + script + "\n");
    fs::permissions(ws.path("with_pipe.sh"), fs::perms::owner_all);
    ws.use_binary(ws.path("with_pipe.sh").string());
    const RunResult run = ws.run(to_model_prompt + c.typed + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ws.read("fort.1"), card("END") + model_and_trailer_cards);
}

INSTANTIATE_TEST_SUITE_P(Pipes, ModelThroughAPipe,
                         ::testing::Values(
                             // Standard input stays kestrel's; the model comes on descriptor 3.
                             PipedModel{"InheritedPipe",
                                        "exec 4<&0\ncat model.dat | @ 3<&0 0<&4 4<&-", "/dev/fd/3"},
                             PipedModel{"NamedPipe",
                                        "mkfifo model.fifo || exit 126\n"
                                        "cat model.dat > model.fifo 2>/dev/null &\n"
                                        "@\nstatus=$?\nkill $! 2>/dev/null\nexit $status",
                                        "model.fifo"}),
                         RowName());

// ---- Positions in the saved line file ---------------------------------------

// From the LINE question after the VTUR block: PROF yes (its card goes to
// the saved line file too), then no to everything and stop.
const std::string prof_then_stop = "0\n1\n0\n0\n0\n0\n1\n";

struct SavedCase {
    const char* name;
    std::optional<std::string> before;  // inplines.dat at the start
    std::string answers;
    std::string after;  // inplines.dat at the end
    std::string deck;
};

std::vector<SavedCase> saved_cases() {
    const std::string entry_and_aver = found_line_saved_entry + "AVER\n";
    return {
        {"AnsweredNoFirstWriteReplacesEverything", entry_and_aver, vtur_block("0") + prof_then_stop,
         card("PROF"), vtur_cards + card("PROF") + short_deck},
        {"NothingWrittenKeepsEverything", entry_and_aver, vtur_block("0") + to_short_end,
         entry_and_aver, vtur_cards + short_deck},
        {"ReplayToTheEndThenWritesAfterIt", entry_and_aver, vtur_block("1") + prof_then_stop,
         entry_and_aver + card("PROF"),
         vtur_cards + replayed_cards + "AVER\n" + card("PROF") + short_deck},
        {"LastLineWithoutLineFeedIsEndedBeforeTheWrite", found_line_saved_entry + "AVER",
         vtur_block("1") + prof_then_stop, entry_and_aver + card("PROF"),
         vtur_cards + replayed_cards + "AVER\n" + card("PROF") + short_deck},
        {"WriteAfterAReplayStoppedAtAProfCardReplacesWhatFollows",
         card("PROF") + found_line_saved_entry, vtur_block("1") + prof_then_stop,
         card("PROF") + card("PROF"), vtur_cards + card("PROF") + short_deck},
        // LINE no, sections no, end of data no, stop no: a second VTUR block
        // whose replay meets the end of the file at once.
        {"SecondReplayMeetsTheEnd", found_line_saved_entry,
         vtur_block("1") + "0\n0\n0\n0\n0\n0\n1\n2.5\n1\n" + prof_then_stop,
         found_line_saved_entry + card("PROF"),
         vtur_cards + replayed_cards + card("VTUR") + "    1 2.50\n" + card("PROF") + short_deck},
        // A found line, then no to everything and stop no: the replay of the
        // second VTUR block starts where the entry's records end.
        {"ReplayAfterWritesOfTheSameRunMeetsTheEnd", card("PROF") + card("AVER") + card("CURV"),
         vtur_block("0") + found_line_answers + "0\n0\n0\n0\n0\n0\n1\n2.5\n1\n" + prof_then_stop,
         found_line_saved_entry + card("PROF"),
         vtur_cards + found_line_cards + card("VTUR") + "    1 2.50\n" + card("PROF") + short_deck},
        {"CreatedWhenMissing", std::nullopt, vtur_block("1") + prof_then_stop, card("PROF"),
         vtur_cards + card("PROF") + short_deck},
    };
}

struct SavedRun {
    SavedCase c;
    bool buffered;  // FORT_BUFFERED=yes
};

class SavedLineFilePosition : public ::testing::TestWithParam<SavedRun> {};

TEST_P(SavedLineFilePosition, KeepsAndReplacesTheRightRecords) {
    const auto& [c, buffered] = GetParam();
    Workspace ws;
    write_catalogue_with_found_line(ws);
    if (c.before) ws.write("inplines.dat", *c.before);
    if (buffered) ws.set_env("FORT_BUFFERED", "yes");
    const RunResult run = ws.run(c.answers);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ws.read("inplines.dat"), c.after);
    EXPECT_EQ(ws.read("fort.1"), c.deck);
}

std::vector<SavedRun> saved_runs() {
    std::vector<SavedRun> runs;
    for (const bool buffered : {false, true}) {
        for (const SavedCase& c : saved_cases())
            runs.push_back({c, buffered});
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedLineFilePosition, ::testing::ValuesIn(saved_runs()),
                         [](const ::testing::TestParamInfo<SavedRun>& row) {
                             return std::string(row.param.c.name) +
                                    (row.param.buffered ? "_Buffered" : "");
                         });

// ---- Standard input ---------------------------------------------------------

// Standard input from a regular file is left right after the last line
// that the run consumed, whatever ended the run.
struct InputCase {
    const char* name;
    std::string consumed;
    std::string rest;
    int status;
};

class StandardInputOffset : public ::testing::TestWithParam<InputCase> {};

TEST_P(StandardInputOffset, StandsAfterTheLastLineConsumed) {
    const InputCase& c = GetParam();
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("model.dat", model_text);
    const RunResult run = ws.run(c.consumed + c.rest, Input::regular_file);
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    EXPECT_EQ(run.input_offset, static_cast<off_t>(c.consumed.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, StandardInputOffset,
    ::testing::Values(InputCase{"NormalStop", short_run, "for the next program\nand more\n", 0},
                      InputCase{"AfterTheModelCopy", to_model_prompt + "model.dat\n", "rest\n", 0},
                      InputCase{"ReportAtAPrompt", "Sun\nyes\n", "1\n0\n", 59},
                      InputCase{"EndOfInput", "Sun\n0\n0\n", "", 24},
                      InputCase{"AllConsumed", short_run, "", 0}),
    RowName());

// The same seen the way a user meets it: a script that runs kestrel and
// then hands the rest of its input to the next program.
TEST(StandardInput, TheNextProgramReadsWhatKestrelLeft) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("then_cat.sh",
             std::string("#!/bin/sh\n") + KESTREL_BINARY + "\necho \"status $?\"\nexec cat\n");
    fs::permissions(ws.path("then_cat.sh"), fs::perms::owner_all);
    ws.use_binary(ws.path("then_cat.sh").string());
    const RunResult run = ws.run(short_run + "the rest\n", Input::regular_file);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.out.ends_with("   stop ? (yes=1/no=0)  status 0\nthe rest\n")) << run.out;
}

}  // namespace
}  // namespace kestrel::testing
