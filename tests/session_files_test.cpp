// The files kestrel moves or removes itself (the saved line file's backup
// and its temporary file, the transcript and its backup) are never a unit,
// the deck is never a catalogue file, and the backup and the transcript go
// to the directory the session started in, whatever it is called later.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string full_dialogue = vtur_block() + found_line_answers + to_normal_end + "model.dat\n";

// A unit opened on one of those files is report 30, found before the unit
// is opened: nothing is created, moved or replaced.
struct MovedFile {
    const char* name;
    const char* variable;  // the unit's variable, or "" for the model
    const char* file;
    int unit;
};

class MovedFileAsUnit : public ::testing::TestWithParam<MovedFile> {};

TEST_P(MovedFileAsUnit, IsReport30) {
    const MovedFile& c = GetParam();
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write("inplines.dat", "");  // empty: the session makes no backup of its own
    ws.write("inplines.dat~", "older\n");
    ws.write("kestrel-answers.txt~", "older session\n");
    std::string answers = full_dialogue;
    if (std::string_view(c.variable).empty()) {
        answers = vtur_block() + "0\n1\n0\n0\n0\n1\n" + c.file + "\n";  // PROF, then the model
    } else {
        ws.set_env(c.variable, c.file);
    }
    const bool exists = ws.exists(c.file);
    const std::string before = exists ? ws.read(c.file) : "";
    const RunResult run = ws.run(answers);
    EXPECT_EQ(run.err, report_line(30, "open failure, unit " + std::to_string(c.unit) + ", file " +
                                           full_path(ws, c.file)));
    EXPECT_EQ(run.exit_status, 30);
    EXPECT_EQ(ws.exists(c.file), exists);
    if (exists) {
        EXPECT_EQ(ws.read(c.file), before);
    }
    EXPECT_EQ(ws.read("kestrel-answers.txt~"), "older session\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, MovedFileAsUnit,
    ::testing::Values(MovedFile{"DeckIsTheBackup", "FORT1", "inplines.dat~", 1},
                      MovedFile{"DeckIsTheTemporaryFile", "FORT1", "inplines.dat~.tmp", 1},
                      MovedFile{"DeckIsTheTranscript", "FORT1", "kestrel-answers.txt", 1},
                      MovedFile{"DeckIsTheOlderTranscript", "FORT1", "kestrel-answers.txt~", 1},
                      MovedFile{"CatalogueFileIsTheBackup", "FORT17", "inplines.dat~", 17},
                      MovedFile{"CatalogueFileIsTheOlderTranscript", "FORT10",
                                "kestrel-answers.txt~", 10},
                      MovedFile{"ModelIsTheBackup", "", "inplines.dat~", 3}),
    RowName());

// The same file under another name is the same file.
TEST(MovedFileAsUnit, ALinkToOneIsReport30Too) {
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write("inplines.dat~", catalogue({iron_line(650.0)}));
    fs::remove(ws.path("fort.17"));
    fs::create_symlink("inplines.dat~", ws.path("fort.17"));
    const RunResult run = ws.run(full_dialogue);
    EXPECT_EQ(run.err, report_line(30, "open failure, unit 17, file " + full_path(ws, "fort.17")));
    EXPECT_EQ(run.exit_status, 30);
}

// A deck named as a catalogue file that does not exist yet would be
// created, then read as that band's catalogue: report 30 before it is
// created, so that no empty deck is left for the next run to read.
TEST(DeckOnACatalogueFile, IsReport30BeforeTheDeckIsCreated) {
    Workspace ws;
    write_catalogue_with_found_line(ws);
    fs::remove(ws.path("fort.15"));
    ws.set_env("FORT1", "fort.15");
    const RunResult run = ws.run(full_dialogue);
    EXPECT_EQ(run.err, report_line(30, "open failure, unit 1, file " + full_path(ws, "fort.15")));
    EXPECT_EQ(run.exit_status, 30);
    EXPECT_FALSE(ws.exists("fort.15"));
    // Named another way, by its full path, it is the same entry.
    ws.set_env("FORT1", ws.path("fort.15").string());
    EXPECT_EQ(ws.run(full_dialogue).exit_status, 30);
    EXPECT_FALSE(ws.exists("fort.15"));
}

// The working directory is renamed during the session and a new directory
// takes its old name: the backup, its temporary file and the transcript
// are written in the session's own directory, and the new one is left
// exactly as it was.
TEST(RenamedWorkingDirectory, TheBackupStaysInTheSessionsDirectory) {
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write("model.dat", model_text);
    ws.write("inplines.dat", "AVER\n");
    auto kestrel = ws.start_on_terminal();
    ASSERT_TRUE(kestrel->wait_for_output(std::string(prompt::star)));

    const fs::path moved = ws.dir().string() + ".moved";
    fs::rename(ws.dir(), moved);
    fs::create_directory(ws.dir());
    ws.write("inplines.dat~", "another directory's backup\n");
    ws.write("inplines.dat~.tmp", "another directory's file\n");
    ws.write("kestrel-answers.txt", "another directory's answers\n");

    // VTUR no, PROF yes (the first write), then the short end.
    kestrel->type("Sun\n0\n1\n0\n0\n0\n0\n1\n");
    const RunResult run = kestrel->wait();
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ws.read("inplines.dat~"), "another directory's backup\n");
    EXPECT_EQ(ws.read("inplines.dat~.tmp"), "another directory's file\n");
    EXPECT_EQ(ws.read("kestrel-answers.txt"), "another directory's answers\n");
    const auto in_moved = [&moved](const char* name) { return read_file(moved / name); };
    EXPECT_EQ(in_moved("inplines.dat"), card("PROF"));
    EXPECT_EQ(in_moved("inplines.dat~"), "AVER\n");
    EXPECT_EQ(in_moved("kestrel-answers.txt"), "Sun\n0\n1\n0\n0\n0\n0\n1\n");
    EXPECT_FALSE(fs::exists(moved / "inplines.dat~.tmp"));
    fs::remove_all(ws.dir());
    fs::rename(moved, ws.dir());
}

}  // namespace
}  // namespace kestrel::testing
