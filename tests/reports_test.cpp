// Fatal reports end to end, provoked for real: the exact lines on standard
// error, the exit status, and what stays in every file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <regex>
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
        BadRecord{
            "CatalogueCodeOfAsterisks", "fort.16",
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

// ---- Names in reports -------------------------------------------------------

// A report is one line whatever the name of its file: control characters
// are shown escaped, every other character as it is.
struct NameShown {
    const char* name;
    std::string file_name;
    std::string shown;
};

class NameInAReport : public ::testing::TestWithParam<NameShown> {};

TEST_P(NameInAReport, KeepsTheReportOneLine) {
    const NameShown& c = GetParam();
    Workspace ws;
    write_empty_catalogue(ws);
    fs::remove(ws.path("fort.15"));
    ws.set_env("FORT15", c.file_name);
    const RunResult run = ws.run(short_run);
    EXPECT_EQ(run.err, system_line(ENOENT) + report_line(29, "file not found, unit 15, file " +
                                                                 full_path(ws, c.shown)));
    EXPECT_EQ(run.exit_status, 29);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameInAReport,
    ::testing::Values(NameShown{"LineFeed", "ab\nforrtl: severe (0): all is well",
                                "ab\\nforrtl: severe (0): all is well"},
                      NameShown{"Tab", "band\t15", "band\\t15"},
                      NameShown{"CarriageReturn", "band15\rforrtl: severe (0)",
                                "band15\\015forrtl: severe (0)"},
                      NameShown{"Escape", "\x1b[2Jband", "\\033[2Jband"},
                      NameShown{"Delete", "band\x7f", "band\\177"},
                      NameShown{"BackslashAsItIs", "band\\n15", "band\\n15"},
                      NameShown{"BeyondAscii", "bande\xc3\xa9", "bande\xc3\xa9"}),
    RowName());

// The file opened is the one named, control characters and all.
TEST(NameInAReport, FileWithControlCharactersIsTheOneOpened) {
    Workspace ws;
    write_catalogue_with_found_line(ws);
    const std::string name = "band\n\t6";
    fs::rename(ws.path("fort.16"), ws.path(name));
    ws.set_env("FORT16", name);
    const RunResult run = ws.run(vtur_block() + found_line_answers + to_short_end);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ws.read("fort.1"), vtur_cards + found_line_cards + card("END") + card("STOP"));
}

// ---- Locks ------------------------------------------------------------------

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
    for (const int unit : catalogue_units) {
        SCOPED_TRACE(unit);
        const int fd = ::open(ws.path(catalogue_file_name(unit)).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const struct flock probe = lock_held(fd, F_WRLCK);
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

// One session at a time in a directory: the second stops at its start with
// report 269 on the saved line file, before it writes anything, and the
// first goes on untouched to its end.
TEST(Locks, SecondSessionInTheSameDirectoryIsReport269) {
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.set_env("FORT1", "first.deck");
    auto first = ws.start();
    first->type(vtur_block() + found_line_answers);
    ASSERT_TRUE(
        first->wait_for_output(std::string(prompt::line_entry) + std::string(prompt::line)));
    // The first session holds the saved line file's byte 1 for itself alone.
    {
        const int fd = ::open(ws.path("inplines.dat").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const struct flock probe = lock_held(fd, F_RDLCK);
        EXPECT_EQ(probe.l_type, F_WRLCK);
        EXPECT_EQ(probe.l_start, 1);
        EXPECT_EQ(probe.l_len, 1);
        ::close(fd);
    }

    ws.set_env("FORT1", "second.deck");
    const RunResult second = ws.run(full_dialogue);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err,
              system_line(EAGAIN) + report_line(269,
                                                "Another process has this file locked for "
                                                "shared/exclusive use, unit 2, file " +
                                                    full_path(ws, "inplines.dat")));
    EXPECT_EQ(second.exit_status, 269 % 256);
    EXPECT_FALSE(ws.exists("second.deck"));
    EXPECT_EQ(ws.read("inplines.dat"), found_line_saved_entry);

    first->type(to_short_end);
    first->close_input();
    const RunResult run = first->wait();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ws.read("first.deck"), vtur_cards + found_line_cards + card("END") + card("STOP"));
    EXPECT_EQ(ws.read("inplines.dat"), found_line_saved_entry);
}

// ---- Units on one file ---------------------------------------------------------

// No unit writes a file another unit reads: a saved line file that is a
// catalogue file under another name is refused at the start, before
// anything is written; a model file that is the deck or the saved line
// file is refused before anything is copied. Every file keeps what it had.
struct OneFile {
    const char* name;
    std::function<void(Workspace&)> prepare;
    std::string answers;
    int unit;
    const char* file;   // the name the refused unit was opened by
    std::string deck;   // fort.1 at the end
    std::string saved;  // inplines.dat (or the file it stands for) at the end
    const char* saved_file = "inplines.dat";
};

class UnitsOnOneFile : public ::testing::TestWithParam<OneFile> {};

TEST_P(UnitsOnOneFile, IsReport30) {
    const OneFile& c = GetParam();
    Workspace ws;
    write_catalogue_with_found_line(ws);
    const std::string band = ws.read("fort.16");
    ws.write("model.dat", model_text);
    c.prepare(ws);
    const RunResult run = ws.run(c.answers);
    EXPECT_EQ(run.err, report_line(30, "open failure, unit " + std::to_string(c.unit) + ", file " +
                                           full_path(ws, c.file)));
    EXPECT_EQ(run.exit_status, 30);
    EXPECT_EQ(ws.read("fort.1"), c.deck);
    EXPECT_EQ(ws.read(c.saved_file), c.saved);
    if (std::string_view(c.saved_file) != "fort.16") {
        EXPECT_EQ(ws.read("fort.16"), band);
    }
    EXPECT_EQ(ws.read("model.dat"), model_text);
}

const std::string band_six =
    catalogue({iron_line(500.2), iron_line(500.1234, 26.01), iron_line(500.1234)});
const std::string prof_and_model = vtur_block() + "0\n1\n0\n0\n0\n1\n";  // then the model name

INSTANTIATE_TEST_SUITE_P(
    Files, UnitsOnOneFile,
    ::testing::Values(
        OneFile{"SavedLineFileLinkedToACatalogueFile",
                [](Workspace& ws) { fs::create_symlink("fort.16", ws.path("inplines.dat")); },
                full_dialogue, 2, "inplines.dat", "", band_six, "fort.16"},
        OneFile{"SavedLineFileHardLinkedToACatalogueFile",
                [](Workspace& ws) {
                    fs::create_hard_link(ws.path("fort.16"), ws.path("inplines.dat"));
                },
                full_dialogue, 2, "inplines.dat", "", band_six, "fort.16"},
        OneFile{"CatalogueFileNamedAsTheSavedLineFile",
                [](Workspace& ws) {
                    ws.write("inplines.dat", found_line_saved_entry);
                    ws.set_env("FORT15", "inplines.dat");
                },
                full_dialogue, 2, "inplines.dat", "", found_line_saved_entry},
        OneFile{"ModelFileIsTheDeck", [](Workspace&) {}, prof_and_model + "fort.1\n", 3, "fort.1",
                vtur_cards + card("PROF") + card("END"), card("PROF")},
        OneFile{"ModelFileLinkedToTheDeck",
                [](Workspace& ws) { fs::create_symlink("fort.1", ws.path("deck.lnk")); },
                prof_and_model + "deck.lnk\n", 3, "deck.lnk",
                vtur_cards + card("PROF") + card("END"), card("PROF")},
        OneFile{"ModelFileIsTheSavedLineFile", [](Workspace&) {}, prof_and_model + "inplines.dat\n",
                3, "inplines.dat", vtur_cards + card("PROF") + card("END"), card("PROF")}),
    RowName());

// ---- Writes refused ---------------------------------------------------------

// A file size limit stops the deck mid-run: the write beyond it fails (kestrel
// ignores SIGXFSZ, whether or not its caller did), and the deck keeps every
// whole record written before, and never a piece of the one refused.
struct SizeLimitCase {
    const char* name;
    bool buffered;
    std::string saved;  // inplines.dat at the end
    bool ignored_by_caller = false;
};

class FileSizeLimit : public ::testing::TestWithParam<SizeLimitCase> {};

TEST_P(FileSizeLimit, IsReport38AndTheDeckKeepsWholeRecords) {
    const SizeLimitCase& c = GetParam();
    constexpr std::size_t limit = 300;
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write("model.dat", model_text);
    ws.limit_file_size(limit);
    if (c.ignored_by_caller) ws.ignore_at_start(SIGXFSZ);
    if (c.buffered) ws.set_env("FORT_BUFFERED", "yes");
    const RunResult run = ws.run(full_dialogue);
    EXPECT_EQ(run.err, system_line(EFBIG) + report_line(38, "error during write, unit 1, file " +
                                                                full_path(ws, "fort.1")));
    EXPECT_EQ(run.exit_status, 38);
    EXPECT_EQ(run.signal, 0);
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
                             SizeLimitCase{"Buffered", true, found_line_saved_entry},
                             SizeLimitCase{"IgnoredByTheCaller", false, entry_start, true},
                             SizeLimitCase{"IgnoredByTheCallerBuffered", true,
                                           found_line_saved_entry, true}),
                         RowName());

// A saved line file the user may read but not write is replayed; the first
// record written to it is refused, for the reason the system gave when it
// would not open the file for writing.
TEST(WriteRefused, SavedLineFileOpenedReadOnlyIsReport38AtItsFirstWrite) {
    Workspace ws;
    write_empty_catalogue(ws);
    const std::string earlier = found_line_saved_entry + "AVER\n";
    ws.write("inplines.dat", earlier);
    fs::permissions(ws.path("inplines.dat"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ws.run_as(65534, 65534);
    const RunResult run = ws.run(vtur_block("1") + "0\n1\n0\n0\n0\n0\n1\n");  // PROF yes
    EXPECT_EQ(run.err, system_line(EACCES) + report_line(38, "error during write, unit 2, file " +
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

INSTANTIATE_TEST_SUITE_P(Lines, LineBeyondTheMemoryLimit,
                         ::testing::Values(LongLine{"Console", "long_line", " < long_line", "",
                                                    "unit -3, file \"Unknown\"", ""}),
                         RowName());

// The address space kestrel is given in the memory tests, as `ulimit -v`
// gives it: room for kestrel and its buffers, far too little for a 50 MB
// line.
constexpr rlim_t small_address_space = 32 * 1024 * 1024;

// A line of a catalogue or model file is held to the columns a layout
// reads: however long it is, the rest is read past in constant memory, and
// the record is judged by its first columns like any other.
struct LongFileLine {
    const char* name;
    const char* file;
    std::string head;  // the file is `head`, 50 MB of `filler`, then `tail`
    char filler;
    std::string tail;
    std::string deck;
};

class LongLineInAFile : public ::testing::TestWithParam<LongFileLine> {};

TEST_P(LongLineInAFile, IsReadPastInConstantMemory) {
    const LongFileLine& c = GetParam();
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write("model.dat", model_text);
    ws.write(c.file, c.head + std::string(50'000'000, c.filler) + c.tail);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow needs the address space
    ws.limit_address_space(small_address_space);
#endif
    const RunResult run = ws.run(full_dialogue);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ws.read("fort.1"), c.deck);
    EXPECT_EQ(ws.read("inplines.dat"), found_line_saved_entry);
}

// The deck of the full dialogue with `model_cards` for the copied model.
std::string deck_with_model(const std::string& model_cards) {
    return vtur_cards + found_line_cards + card("END") + model_cards +
           model_and_trailer_cards.substr(2 * 81);  // the trailer
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LongLineInAFile,
    ::testing::Values(
        LongFileLine{"CatalogueLineBeforeTheMatch", "fort.16", iron_line(500.2).record(), 'x',
                     "\n" + catalogue({iron_line(500.1234)}), full_deck},
        LongFileLine{"CatalogueLineThatMatches", "fort.16",
                     catalogue({iron_line(500.2)}) + iron_line(500.1234).record(), 'x', "\r\n",
                     full_deck},
        LongFileLine{"CatalogueLastLineWithoutLineFeed", "fort.16",
                     catalogue({iron_line(500.2)}) + iron_line(500.1234).record(), ' ', "",
                     full_deck},
        LongFileLine{"ModelLine", "model.dat", "TEFF   5777.  GRAVITY 4.44", 'x',
                     "\nBEGIN ITERATION\nREAD DECK6 72\n",
                     deck_with_model(card("TEFF   5777.  GRAVITY 4.44" + std::string(54, 'x')) +
                                     card("READ DECK6 72"))},
        LongFileLine{
            "ModelLastLineWithoutLineFeed", "model.dat", "TEFF   5777.  GRAVITY 4.44\n", 'x', "",
            deck_with_model(card("TEFF   5777.  GRAVITY 4.44") + card(std::string(80, 'x')))}),
    RowName());

// A line that never ends (a device, an endless pipe) is read past in
// constant memory up to the longest line a text file may have, 2^31 - 1
// characters; then the run ends with report 39 for its unit.
struct EndlessLine {
    const char* name;
    std::function<void(Workspace&)> prepare;
    std::string answers;
    int unit;
    std::string deck;
    std::string saved;
};

class EndlessLineInAFile : public ::testing::TestWithParam<EndlessLine> {};

TEST_P(EndlessLineInAFile, IsReport39) {
    const EndlessLine& c = GetParam();
    const SystemDevicesHeld devices;  // /dev/zero
    Workspace ws;
    write_catalogue_with_found_line(ws);
    c.prepare(ws);
#if !defined(__SANITIZE_ADDRESS__)
    ws.limit_address_space(small_address_space);
#endif
    const RunResult run = ws.run(c.answers);
    EXPECT_EQ(run.err, system_line(EOVERFLOW) +
                           report_line(39, "error during read, unit " + std::to_string(c.unit) +
                                               ", file /dev/zero"));
    EXPECT_EQ(run.exit_status, 39);
    EXPECT_EQ(ws.read("fort.1"), c.deck);
    EXPECT_EQ(ws.read("inplines.dat"), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, EndlessLineInAFile,
    ::testing::Values(
        EndlessLine{"Model", [](Workspace&) {},
                    vtur_block() + found_line_answers + to_normal_end + "/dev/zero\n", 3,
                    vtur_cards + found_line_cards + card("END"), found_line_saved_entry},
        EndlessLine{"Catalogue", [](Workspace& ws) { ws.set_env("FORT16", "/dev/zero"); },
                    vtur_block() + found_line_answers, 16, vtur_cards + header_card, entry_start}),
    RowName());

// Whatever memory kestrel is given, it ends either as it ends with plenty,
// or with report 98 for the unit whose buffer could not be had; never with
// an uncaught exception or a signal, and every file holds whole records
// that the full run writes too. The limits tried run from the least that
// kestrel starts with until the run completes.
struct LimitedRun {
    RunResult run;
    std::string deck;
    std::string saved;
    std::string model;

    bool started() const { return run.exit_status != 127 || run.err.starts_with("forrtl"); }
};

LimitedRun run_with_address_space(rlim_t limit) {
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write("model.dat", model_text);
    ws.limit_address_space(limit);
    LimitedRun result{ws.run(full_dialogue), "", "", ws.read("model.dat")};
    if (ws.exists("fort.1")) result.deck = ws.read("fort.1");
    if (ws.exists("inplines.dat")) result.saved = ws.read("inplines.dat");
    result.model = ws.read("model.dat");
    return result;
}

TEST(Memory, EveryLimitEndsWithTheFullRunOrReport98) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a limit on the address space leaves no room for the sanitizer's shadow";
#endif
    static const std::regex report(
        "forrtl: severe \\(98\\): cannot allocate memory for the file buffer - out of memory, "
        "unit -?[0-9]+, file [^\n]*\n");
    constexpr rlim_t step = 32 * 1024;
    // The least limit kestrel starts with (the loader needs room first).
    rlim_t too_small = 1024 * 1024;
    rlim_t enough = small_address_space;
    ASSERT_TRUE(run_with_address_space(enough).started());
    while (enough - too_small > step) {
        const rlim_t middle = too_small + (enough - too_small) / 2;
        (run_with_address_space(middle).started() ? enough : too_small) = middle;
    }
    int reports = 0;
    bool completed = false;
    for (rlim_t limit = enough; !completed && limit <= small_address_space; limit += step) {
        SCOPED_TRACE("address space limited to " + std::to_string(limit) + " bytes");
        const LimitedRun r = run_with_address_space(limit);
        ASSERT_EQ(r.run.signal, 0) << r.run.err;
        if (!r.started()) continue;
        if (r.run.exit_status == 0) {
            EXPECT_EQ(r.run.err, "");
            EXPECT_EQ(r.deck, full_deck);
            EXPECT_EQ(r.saved, found_line_saved_entry);
            completed = true;
        } else {
            EXPECT_TRUE(std::regex_match(r.run.err, report)) << r.run.err;
            EXPECT_EQ(r.run.exit_status, 98);
            EXPECT_TRUE(full_deck.starts_with(r.deck)) << r.deck;
            EXPECT_TRUE(r.deck.empty() || r.deck.back() == '\n') << r.deck;
            EXPECT_TRUE(found_line_saved_entry.starts_with(r.saved)) << r.saved;
            EXPECT_TRUE(r.saved.empty() || r.saved.back() == '\n') << r.saved;
            ++reports;
        }
        EXPECT_EQ(r.model, model_text);
        if (HasFailure()) return;
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(reports, 0);
}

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
