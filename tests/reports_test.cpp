// Fatal reports end to end, provoked for real: the exact lines on standard
// error, the exit status, and what stays in every file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string short_run = "Sun\n0\n0\n0\n0\n0\n1\n";
const std::string header_card = found_line_cards.substr(0, found_line_cards.find('\n') + 1);
const std::string entry_start = "LINE\n   500.1234\n    12.5000\n";  // before the lookup
const std::string full_deck = vtur_cards + found_line_cards + card("END") + model_and_trailer_cards;
const std::string full_dialogue = vtur_block() + found_line_answers + to_normal_end + "model.dat\n";

std::string console_report(int number, std::string_view text) {
    return report_line(number, std::string(text) + ", unit -3, file \"Unknown\"");
}

// ---- The console ------------------------------------------------------------

TEST(ConsoleReports, EndOfInputAtTheStarName) {
    Workspace ws;
    write_empty_catalogue(ws);
    const RunResult run = ws.run("");
    EXPECT_EQ(run.out, "   star name  ");
    EXPECT_EQ(run.err, console_report(24, "end-of-file during read"));
    EXPECT_EQ(run.exit_status, 24);
    EXPECT_EQ(ws.read("fort.1"), "");
    EXPECT_EQ(ws.read("inplines.dat"), "");
}

struct ConsoleCase {
    const char* name;
    std::string answers;
    int report;
    std::string deck;   // fort.1 at the end
    std::string saved;  // inplines.dat at the end
};

class ConsoleAnswer : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleAnswer, EndsTheRunWithItsReport) {
    const ConsoleCase& c = GetParam();
    Workspace ws;
    write_catalogue_with_found_line(ws);
    const RunResult run = ws.run(c.answers);
    const char* text = c.report == 24   ? "end-of-file during read"
                       : c.report == 59 ? "list-directed I/O syntax error"
                                        : "input conversion error";
    EXPECT_EQ(run.err, console_report(c.report, text));
    EXPECT_EQ(run.exit_status, c.report);
    EXPECT_EQ(ws.read("fort.1"), c.deck);
    EXPECT_EQ(ws.read("inplines.dat"), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ConsoleAnswer,
    ::testing::Values(
        ConsoleCase{"EndOfInputAtVtur", "Sun\n", 24, "", ""},
        ConsoleCase{"EndOfInputInsideTheVelocities", "Sun\n1\n2\n1.5\n", 24, card("VTUR"), ""},
        ConsoleCase{"EndOfInputAtTheCode", vtur_block() + "1\n500.1234\n12.5\n", 24,
                    vtur_cards + header_card, entry_start},
        ConsoleCase{"YesAtAYesNoQuestion", "Sun\nyes\n", 59, "", ""},
        ConsoleCase{"UnitsAfterAWavelength", vtur_block() + "1\n4000A\n", 59, vtur_cards, "LINE\n"},
        ConsoleCase{"NoAtAYesNoQuestion", "Sun\nno\n", 64, "", ""},
        ConsoleCase{"ElevenDigits", "Sun\n12345678901\n", 64, "", ""}),
    RowName());

// ---- Records that do not read -----------------------------------------------

struct BadRecord {
    const char* name;
    const char* file;
    std::string content;
    std::string answers;
    int report;
    int unit;
    std::string deck;
    std::string saved;
};

class UnreadableRecord : public ::testing::TestWithParam<BadRecord> {};

TEST_P(UnreadableRecord, NamesItsUnitAndFile) {
    const BadRecord& c = GetParam();
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write(c.file, c.content);
    const RunResult run = ws.run(c.answers);
    const char* text = c.report == 24 ? "end-of-file during read" : "input conversion error";
    EXPECT_EQ(run.err,
              report_line(c.report, std::string(text) + ", unit " + std::to_string(c.unit) +
                                        ", file " + full_path(ws, c.file)));
    EXPECT_EQ(run.exit_status, c.report);
    EXPECT_EQ(ws.read("fort.1"), c.deck);
    EXPECT_EQ(ws.read("inplines.dat"), c.saved);
}

std::string with_asterisks(std::string record, std::size_t from, std::size_t width) {
    record.replace(from, width, width, '*');
    return record;
}

INSTANTIATE_TEST_SUITE_P(
    Records, UnreadableRecord,
    ::testing::Values(
        BadRecord{"CatalogueWavelengthOfAsterisks", "fort.16",
                  with_asterisks(catalogue({iron_line(500.1234)}), 0, 11),
                  vtur_block() + found_line_answers, 64, 16, vtur_cards + header_card, entry_start},
        BadRecord{"CatalogueCodeOfAsterisks", "fort.16",
                  catalogue({iron_line(500.2)}) + with_asterisks(catalogue({iron_line(500.1234)}), 18, 6),
                  vtur_block() + found_line_answers, 64, 16, vtur_cards + header_card, entry_start},
        BadRecord{"SavedEntryEndsEarly", "inplines.dat", "LINE\n   500.1234\n", vtur_block("1"), 24,
                  2, vtur_cards, "LINE\n   500.1234\n"},
        BadRecord{"SavedWidthNotANumber", "inplines.dat", "LINE\n   500.1234\n   abc\n",
                  vtur_block("1"), 64, 2, vtur_cards, "LINE\n   500.1234\n   abc\n"}),
    RowName());

// A catalogue file that turns out to be a directory opens, but its first
// read is refused.
TEST(ReadRefused, CatalogueThatIsADirectoryIsReport39) {
    Workspace ws;
    write_catalogue_with_found_line(ws);
    fs::create_directory(ws.path("band6"));
    ws.set_env("FORT16", "band6");
    const RunResult run = ws.run(vtur_block() + found_line_answers);
    EXPECT_EQ(run.err, system_line(EISDIR) + report_line(39, "error during read, unit 16, file " +
                                                                 full_path(ws, "band6")));
    EXPECT_EQ(run.exit_status, 39);
    EXPECT_EQ(ws.read("fort.1"), vtur_cards + header_card);
    EXPECT_EQ(ws.read("inplines.dat"), entry_start);
}

// ---- Permission refused -----------------------------------------------------

// kestrel runs as nobody (the test may run as root, whom permission bits
// would not stop), so the bits refuse for real.
struct Refused {
    const char* name;
    std::function<void(Workspace&)> prepare;
    int unit;
    const char* file;
    bool deck_left;  // the deck file was created before the refusal
    std::string deck;
};

class PermissionRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(PermissionRefused, IsReport9) {
    const Refused& c = GetParam();
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("model.dat", model_text);
    ws.run_as(65534, 65534);
    c.prepare(ws);
    const RunResult run = ws.run("Sun\n0\n0\n0\n0\n1\nmodel.dat\n");
    EXPECT_EQ(run.err,
              system_line(EACCES) +
                  report_line(9, "permission to access file denied, unit " +
                                     std::to_string(c.unit) + ", file " + full_path(ws, c.file)));
    EXPECT_EQ(run.exit_status, 9);
    ASSERT_EQ(ws.exists("fort.1"), c.deck_left);
    if (c.deck_left) {
        EXPECT_EQ(ws.read("fort.1"), c.deck);
    }
}

void no_permissions(const Workspace& ws, const char* name) {
    fs::permissions(ws.path(name), fs::perms::none);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PermissionRefused,
    ::testing::Values(
        Refused{"SavedLineFileUnreadable",
                [](Workspace& ws) {
                    ws.write("inplines.dat", found_line_saved_entry);
                    no_permissions(ws, "inplines.dat");
                },
                2, "inplines.dat", false, ""},
        Refused{"DeckDirectoryNotWritable",
                [](Workspace& ws) {
                    fs::create_directory(ws.path("decks"));
                    fs::permissions(ws.path("decks"),
                                    fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
                    ws.set_env("FORT1", "decks/sun.deck");
                },
                1, "decks/sun.deck", false, ""},
        Refused{"WorkingDirectoryNotWritable",
                [](Workspace& ws) {
                    ws.write("inplines.dat", "");
                    fs::permissions(ws.path("inplines.dat"),
                                    fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::others_read | fs::perms::others_write);
                    fs::permissions(
                        ws.dir(),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
                },
                1, "fort.1", false, ""},
        Refused{"CatalogueFileUnreadable", [](Workspace& ws) { no_permissions(ws, "fort.13"); }, 13,
                "fort.13", true, ""},
        Refused{"ModelFileUnreadable", [](Workspace& ws) { no_permissions(ws, "model.dat"); }, 3,
                "model.dat", true, card("END")}),
    RowName());

// ---- Locks ------------------------------------------------------------------

// Sets a lock of `type` on `fd` from `start` for `length` bytes, without
// waiting; the errno of a refusal, or 0.
int set_lock(int fd, short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
}

TEST(Locks, ExclusiveLockOfAnotherProcessIsReport269) {
    Workspace ws;
    write_empty_catalogue(ws);
    const int fd = ::open(ws.path("fort.14").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(set_lock(fd, F_WRLCK, 0, 0), 0);
    const RunResult run = ws.run(short_run);
    ::close(fd);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, system_line(EAGAIN) + report_line(269,
                                                         "Another process has this file locked for "
                                                         "shared/exclusive use, unit 14, file " +
                                                             full_path(ws, "fort.14")));
    EXPECT_EQ(run.exit_status, 269 % 256);  // the system keeps the low 8 bits
    EXPECT_EQ(ws.read("fort.1"), "");
}

TEST(Locks, SharedLockOfAnotherProcessLetsTheRunGoOn) {
    Workspace ws;
    write_empty_catalogue(ws);
    const int fd = ::open(ws.path("fort.14").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(set_lock(fd, F_RDLCK, 0, 0), 0);
    const RunResult run = ws.run(short_run);
    ::close(fd);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
}

// While kestrel runs, each catalogue file carries its shared lock on the one
// byte at offset 1; the lock goes with the process.
TEST(Locks, KestrelHoldsASharedLockOnByteOneOfEachCatalogueFile) {
    Workspace ws;
    write_empty_catalogue(ws);
    auto kestrel = ws.start();
    ASSERT_TRUE(kestrel->wait_for_output(prompt::star));
    for (int unit = 10; unit <= 18; ++unit) {
        SCOPED_TRACE(unit);
        const int fd = ::open(ws.path("fort." + std::to_string(unit)).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0;
        probe.l_len = 0;
        ASSERT_EQ(::fcntl(fd, F_GETLK, &probe), 0);
        EXPECT_EQ(probe.l_type, F_RDLCK);
        EXPECT_EQ(probe.l_start, 1);
        EXPECT_EQ(probe.l_len, 1);
        EXPECT_EQ(set_lock(fd, F_RDLCK, 0, 0), 0);  // readers share it
        EXPECT_EQ(set_lock(fd, F_WRLCK, 0, 1), 0);  // byte 0 is free
        EXPECT_NE(set_lock(fd, F_WRLCK, 1, 1), 0);  // byte 1 is not
        ::close(fd);
    }
    kestrel->type(short_run);
    kestrel->close_input();
    EXPECT_EQ(kestrel->wait().exit_status, 0);
    const int fd = ::open(ws.path("fort.10").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(set_lock(fd, F_WRLCK, 0, 0), 0);
    ::close(fd);
}

// ---- Writes refused ---------------------------------------------------------

// A file size limit (with SIGXFSZ ignored, so the write fails rather than
// killing kestrel) stops the deck mid-run: it keeps every whole record
// written before, and never a piece of the one refused.
struct SizeLimitCase {
    const char* name;
    bool buffered;
    std::string saved;  // inplines.dat at the end
};

class FileSizeLimit : public ::testing::TestWithParam<SizeLimitCase> {};

TEST_P(FileSizeLimit, IsReport38AndTheDeckKeepsWholeRecords) {
    const SizeLimitCase& c = GetParam();
    constexpr std::size_t limit = 300;
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write("model.dat", model_text);
    ws.limit_file_size(limit);
    if (c.buffered) ws.set_env("FORT_BUFFERED", "yes");
    const RunResult run = ws.run(full_dialogue);
    EXPECT_EQ(run.err, system_line(EFBIG) + report_line(38, "error during write, unit 1, file " +
                                                                full_path(ws, "fort.1")));
    EXPECT_EQ(run.exit_status, 38);
    const std::string deck = ws.read("fort.1");
    EXPECT_EQ(deck, whole_records_within(full_deck, limit));
    EXPECT_EQ(ws.read("inplines.dat"), c.saved);
}

INSTANTIATE_TEST_SUITE_P(Modes, FileSizeLimit,
                         ::testing::Values(
                             // The second line-data card is refused; the saved entry had reached
                             // its width record.
                             SizeLimitCase{"RecordByRecord", false, entry_start},
                             // Every deck record is held until the deck is closed; the saved line
                             // file's records still reach their file at the report.
                             SizeLimitCase{"Buffered", true, found_line_saved_entry}),
                         RowName());

// A saved line file the user may read but not write is replayed; the first
// record written to it is refused.
TEST(WriteRefused, SavedLineFileOpenedReadOnlyIsReport38AtItsFirstWrite) {
    Workspace ws;
    write_empty_catalogue(ws);
    const std::string earlier = found_line_saved_entry + "AVER\n";
    ws.write("inplines.dat", earlier);
    fs::permissions(ws.path("inplines.dat"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ws.run_as(65534, 65534);
    const RunResult run = ws.run(vtur_block("1") + "0\n1\n0\n0\n0\n0\n1\n");  // PROF yes
    EXPECT_EQ(run.err, system_line(EBADF) + report_line(38, "error during write, unit 2, file " +
                                                                full_path(ws, "inplines.dat")));
    EXPECT_EQ(run.exit_status, 38);
    EXPECT_EQ(ws.read("fort.1"), vtur_cards + replayed_cards + "AVER\n" + card("PROF"));
    EXPECT_EQ(ws.read("inplines.dat"), earlier);
}

// ---- Memory --------------------------------------------------------------------

// A line longer than the memory kestrel may take (its address space
// limited to 32 MiB, the line 50 MB long) is report 98 for its unit.
struct LongLine {
    const char* name;
    const char* file;         // the file that holds the long line
    const char* redirection;  // how kestrel's standard input is given
    std::string answers;
    std::string report;  // "@" stands for the workspace directory
    std::string deck;
};

class LineBeyondTheMemoryLimit : public ::testing::TestWithParam<LongLine> {};

TEST_P(LineBeyondTheMemoryLimit, IsReport98) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a limit on the address space leaves no room for the sanitizer's shadow";
#endif
    const LongLine& c = GetParam();
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write("long_line.sh", std::string("#!/bin/sh\nhead -c 50000000 /dev/zero | tr '\\0' a > ") +
                                 c.file + "\nulimit -v 32768\nexec " + KESTREL_BINARY +
                                 c.redirection + "\n");
    fs::permissions(ws.path("long_line.sh"), fs::perms::owner_all);
    ws.use_binary(ws.path("long_line.sh").string());
    const RunResult run = ws.run(c.answers);
    std::string report = c.report;
    if (const auto at = report.find('@'); at != std::string::npos) {
        report.replace(at, 1, fs::canonical(ws.dir()).string());
    }
    EXPECT_EQ(run.err, report_line(98,
                                   "cannot allocate memory for the file buffer - out of "
                                   "memory, " +
                                       report));
    EXPECT_EQ(run.exit_status, 98);
    EXPECT_EQ(ws.read("fort.1"), c.deck);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineBeyondTheMemoryLimit,
    ::testing::Values(LongLine{"Console", "long_line", " < long_line", "",
                               "unit -3, file \"Unknown\"", ""},
                      LongLine{"Catalogue", "fort.16", "", vtur_block() + found_line_answers,
                               "unit 16, file @/fort.16", vtur_cards + header_card}),
    RowName());

// ---- The working directory --------------------------------------------------

TEST(WorkingDirectory, RemovedUnderTheRunIsReport121) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("in_removed_directory.sh",
             std::string("#!/bin/sh\nmkdir gone && cd gone && rmdir ../gone && exec ") +
                 KESTREL_BINARY + "\n");
    fs::permissions(ws.path("in_removed_directory.sh"), fs::perms::owner_all);
    ws.use_binary(ws.path("in_removed_directory.sh").string());
    const RunResult run = ws.run(short_run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, report_line(121,
                                   "Cannot access current working directory for unit 2, "
                                   "file inplines.dat"));
    EXPECT_EQ(run.exit_status, 121);
}

}  // namespace
}  // namespace kestrel::testing
