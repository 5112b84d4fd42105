// The backup of the saved line file: before a run's first write to
// inplines.dat, a file that holds any records is copied whole to
// inplines.dat~, replacing an older backup, so that `mv inplines.dat~
// inplines.dat` undoes the run. Nothing is replaced without it: a run whose
// backup cannot be made (not created: report 30; not written whole, a full
// disk or the file size limit: report 38) ends before its first write to
// inplines.dat, which keeps its records, beside the older backup. (The
// replay table of
// saved_lines_test checks the backup of every replay too; the fault walk
// fails each of its system calls.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <string>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;

const char* const backup = "inplines.dat~";
const char* const temporary = "inplines.dat~.tmp";

// 78 records, as in the session that lost them.
std::string earlier_session() {
    std::string file;
    for (int entry = 0; entry < 5; ++entry)
        file += found_line_saved_entry;
    return file + "AVER\n" + card("PROF") + "LINE\n";
}

// The run that replaced 78 saved records with the single record LINE: the
// records are in the backup, and moving it back restores the file.
TEST(SavedLineBackup, KeepsTheRecordsARunReplaced) {
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write("inplines.dat", earlier_session());
    const RunResult run = ws.run(vtur_block("0") + "1\n7232.l43\n");
    EXPECT_EQ(run.exit_status, 59);
    EXPECT_EQ(run.err,
              report_line(59, "list-directed I/O syntax error, unit -3, file \"Unknown\""));
    EXPECT_EQ(ws.read("inplines.dat"), "LINE\n");
    EXPECT_EQ(ws.read(backup), earlier_session());
    EXPECT_FALSE(ws.exists(temporary));

    fs::rename(ws.path(backup), ws.path("inplines.dat"));
    EXPECT_EQ(ws.read("inplines.dat"), earlier_session());
}

// Whatever happens to the backup, the run is the run without it, or ends
// before its first write to the saved line file.
struct Situation {
    const char* name;
    void (*prepare)(Workspace&);
    std::string backup_left;
    int backup_refused = 0;  // the error of a backup that could not be made
    int report = 0;          // ... and the report the run ends with
};

const std::string answers = vtur_block() + found_line_answers + to_normal_end + "model.dat\n";

// A run whose backup cannot be made: it ends with `report` on unit 2
// before its first write to inplines.dat, which keeps `saved`; the deck
// holds what came before (the VTUR block), and the older backup stays.
void expect_ended_before_the_first_write(const Workspace& ws, const RunResult& run, int report,
                                         int error, const std::string& saved,
                                         const std::string& backup_left) {
    const std::string text = report == 30 ? "open failure" : "error during write";
    EXPECT_EQ(run.err, system_line(error) + report_line(report, text + ", unit 2, file " +
                                                                    full_path(ws, "inplines.dat")));
    EXPECT_EQ(run.exit_status, report);
    const std::string deck = ws.exists("decks") ? "decks/fort.1" : "fort.1";
    EXPECT_EQ(ws.read(deck), vtur_cards);
    EXPECT_EQ(ws.read("inplines.dat"), saved);
    EXPECT_EQ(file_or_none(ws, backup), backup_left);
    EXPECT_TRUE(!ws.exists(temporary) || fs::is_directory(ws.path(temporary)));
}

class BackupSituation : public ::testing::TestWithParam<Situation> {};

TEST_P(BackupSituation, LeavesTheRunAsItWas) {
    const Situation& s = GetParam();
    const auto prepare = [&s](Workspace& ws) {
        write_catalogue_with_found_line(ws);
        ws.write("model.dat", model_text);
        s.prepare(ws);
    };
    // The same run where the backup is made, for comparison.
    Workspace plain;
    prepare(plain);
    const RunResult expected = plain.run(answers);

    // kestrel-check's dry run of the answers predicts the end, from the
    // directory as it stands before the run.
    Workspace dry;
    dry.write("answers.txt", answers);
    prepare(dry);
    dry.use_binary(KESTREL_CHECK_BINARY);
    dry.use_arguments({"--format=json", "--answers", "answers.txt"});
    const RunResult predicted = dry.run("");
    const std::string end = s.report != 0
                                ? "\"end\":\"report\",\"report\":" + std::to_string(s.report) +
                                      ",\"unit\":2,\"file\":\"inplines.dat\""
                                : "\"end\":\"normal\"";
    EXPECT_NE(predicted.out.find(end), std::string::npos) << predicted.out;

    Workspace ws;
    prepare(ws);
    const RunResult run = ws.run(answers);
    if (s.report != 0) {
        expect_ended_before_the_first_write(ws, run, s.report, s.backup_refused, "AVER\n",
                                            s.backup_left);
        return;
    }
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, expected.out);
    const std::string deck = ws.exists("decks") ? "decks/fort.1" : "fort.1";
    EXPECT_EQ(ws.read(deck), plain.read(deck));
    EXPECT_EQ(ws.read("inplines.dat"), found_line_saved_entry);
    EXPECT_EQ(file_or_none(ws, backup), s.backup_left);
    EXPECT_FALSE(ws.exists(temporary));
}

INSTANTIATE_TEST_SUITE_P(
    Situations, BackupSituation,
    ::testing::Values(Situation{"NoSavedLineFile", [](Workspace&) {}, "(none)"},
                      Situation{"EmptyFileLeavesAnOlderBackup",
                                [](Workspace& ws) {
                                    ws.write("inplines.dat", "");
                                    ws.write(backup, "older\n");
                                },
                                "older\n"},
                      Situation{"OlderBackupReplaced",
                                [](Workspace& ws) {
                                    ws.write("inplines.dat", "AVER\n");
                                    ws.write(backup, "older\n");
                                },
                                "AVER\n"},
                      // A run killed outright while backing up left its temporary file.
                      Situation{"TemporaryFileLeftBehind",
                                [](Workspace& ws) {
                                    ws.write("inplines.dat", "AVER\n");
                                    ws.write(temporary, "AV");
                                },
                                "AVER\n"},
                      // A file larger than one block of the copy.
                      Situation{"LargeFile",
                                [](Workspace& ws) {
                                    std::string large;
                                    while (large.size() < 200 * 1024)
                                        large += found_line_saved_entry;
                                    ws.write("inplines.dat", large);
                                    ws.write(backup, "older\n");
                                },
                                [] {
                                    std::string large;
                                    while (large.size() < 200 * 1024)
                                        large += found_line_saved_entry;
                                    return large;
                                }()},
                      // The backup cannot take its name: the older one stays.
                      // ... nor can the temporary file be created.
                      Situation{"TemporaryNameIsADirectory",
                                [](Workspace& ws) {
                                    ws.write("inplines.dat", "AVER\n");
                                    ws.write(backup, "older\n");
                                    ws.write(std::string(temporary) + "/kept", "");
                                },
                                "older\n", EEXIST, 30},
                      Situation{"BackupNameIsADirectory",
                                [](Workspace& ws) {
                                    ws.write("inplines.dat", "AVER\n");
                                    ws.write(std::string(backup) + "/kept", "");
                                },
                                "(directory)", EISDIR, 30},
                      // Nothing can be created beside the file; the deck goes elsewhere.
                      Situation{"DirectoryNotWritable",
                                [](Workspace& ws) {
                                    ws.write("inplines.dat", "AVER\n");
                                    ws.write(backup, "older\n");
                                    write_protect_working_directory(ws);
                                },
                                "older\n", EACCES, 30}),
    RowName());

// A backup that cannot be written whole: the file size limit (ulimit -f),
// and a full disk (a small file system of its own, where the test may
// mount one).
TEST(SavedLineBackup, AFileSizeLimitEndsTheRunBeforeItsFirstWrite) {
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write("model.dat", model_text);
    std::string saved;
    while (saved.size() < 8192)
        saved += earlier_session();
    ws.write("inplines.dat", saved);
    ws.write(backup, "older\n");
    ws.limit_file_size(4096);
    const RunResult run = ws.run(answers);
    expect_ended_before_the_first_write(ws, run, 38, EFBIG, saved, "older\n");

    // The batch session of the same answers alike.
    fs::remove(ws.path("fort.1"));
    ws.write("t.txt", "500.1234 12.5 26.00\n");
    ws.use_arguments(
        {"--lines", "t.txt", "--star", "Sun", "--velocities", "1.5", "--model", "model.dat"});
    const RunResult batch = ws.run("");
    expect_ended_before_the_first_write(ws, batch, 38, EFBIG, saved, "older\n");
}

TEST(SavedLineBackup, AFullDiskEndsTheRunBeforeItsFirstWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    Workspace ws;
    if (::mount("tmpfs", ws.dir().c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
    }
    struct Unmount {
        const Workspace& ws;
        ~Unmount() { ::umount2(ws.dir().c_str(), MNT_DETACH); }
    } unmount{ws};
    write_catalogue_with_found_line(ws);
    ws.write("model.dat", model_text);
    std::string saved;
    while (saved.size() < 64 * 1024)
        saved += earlier_session();
    ws.write("inplines.dat", saved);
    ws.write(backup, "older\n");
    // What is left is room for the deck's first cards, not for the copy.
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(ws.dir().c_str(), &disk), 0);
    const std::size_t room = disk.f_bavail * disk.f_frsize;
    ASSERT_GT(room, 16 * 1024u);
    ws.write("filler", std::string(room - 16 * 1024, 'x'));
    const RunResult run = ws.run(answers);
    expect_ended_before_the_first_write(ws, run, 38, ENOSPC, saved, "older\n");
}

// The backup keeps the file's permission bits: a private file stays private.
TEST(SavedLineBackup, KeepsThePermissionBits) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("inplines.dat", "AVER\n");
    fs::permissions(ws.path("inplines.dat"), fs::perms::owner_read | fs::perms::owner_write);
    const RunResult run = ws.run("Sun\n0\n1\n0\n0\n0\n0\n1\n");  // PROF yes, then the short end
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ws.read("inplines.dat"), card("PROF"));
    EXPECT_EQ(ws.read(backup), "AVER\n");
    EXPECT_EQ(fs::status(ws.path(backup)).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// A run that never writes to the file makes no backup, and one that writes
// makes it once, before its first write, though the dialogue writes many
// records.
TEST(SavedLineBackup, OnlyBeforeTheRunsFirstWrite) {
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write("inplines.dat", "AVER\n");
    ws.write(backup, "older\n");
    EXPECT_EQ(ws.run("Sun\n0\n0\n0\n0\n0\n1\n").exit_status, 0);  // writes nothing
    EXPECT_EQ(ws.read(backup), "older\n");

    fs::remove(ws.path("fort.1"));
    const RunResult run =
        ws.run("Sun\n0\n1\n" + found_line_answers + found_line_answers + "0\n0\n0\n0\n1\n");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ws.read("inplines.dat"),
              card("PROF") + found_line_saved_entry + found_line_saved_entry);
    EXPECT_EQ(ws.read(backup), "AVER\n");
}

// The session keeps its lock on the saved line file through the backup
// (closing any other descriptor of the file would have dropped it), so a
// second session in the directory is still refused.
TEST(SavedLineBackup, TheSessionKeepsItsLock) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("inplines.dat", "AVER\n");
    ws.set_env("FORT1", "first.deck");
    auto first = ws.start();
    first->type("Sun\n0\n1\n");  // PROF yes: the first write
    ASSERT_TRUE(first->wait_for_output(std::string(prompt::line)));
    EXPECT_EQ(ws.read(backup), "AVER\n");
    const int fd = ::open(ws.path("inplines.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(lock_held(fd, F_RDLCK).l_type, F_WRLCK);
    ::close(fd);
    first->type("0\n0\n0\n0\n1\n");
    EXPECT_EQ(first->wait().exit_status, 0);
    EXPECT_EQ(ws.read("inplines.dat"), card("PROF"));
}

}  // namespace
}  // namespace kestrel::testing
