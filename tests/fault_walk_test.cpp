// The fault walk: a whole dialogue (a replay of an earlier run's lines, a
// found line, a PROF section and a model copy) is run once for every call
// it makes through the system seam, with that call failing. Every run must
// end either as the run without a fault does, or with one numbered report
// and its status; every file must hold whole records that the run without
// a fault writes too, and the files kestrel only reads must be untouched.
// The backup of the saved line file, made before its first write, is a
// whole copy of it or the older backup, and a fault in making it ends the
// run before that write.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <regex>
#include <string>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

const std::string earlier_lines = found_line_saved_entry + "AVER\n";
const std::string older_backup = "AVER\n";
const std::string answers = vtur_block("1") + found_line_answers + "0\n1\n0\n0\n0\n1\nmodel.dat\n";
// What the run without a fault leaves.
const std::string full_deck = vtur_cards + replayed_cards + "AVER\n" + found_line_cards +
                              card("PROF") + card("END") + model_and_trailer_cards;
const std::string full_saved = earlier_lines + found_line_saved_entry + card("PROF");

// The report texts, before ", unit".
const std::map<int, std::string> report_texts = {
    {9, "permission to access file denied"},
    {10, "cannot overwrite existing file"},
    {20, "REWIND error"},
    {24, "end-of-file during read"},
    {28, "CLOSE error"},
    {29, "file not found"},
    {30, "open failure"},
    {38, "error during write"},
    {39, "error during read"},
    {42, "no such device"},
    {43, "file name specification error"},
    {59, "list-directed I/O syntax error"},
    {64, "input conversion error"},
    {98, "cannot allocate memory for the file buffer - out of memory"},
    {121, "Cannot access current working directory for"},
    {269, "Another process has this file locked for shared/exclusive use"},
};

struct Walk {
    bool buffered;
    Workspace ws;

    explicit Walk(bool buffered_writes) : buffered(buffered_writes) {}

    // A fresh set of files in a fresh directory, for one run.
    void prepare() {
        for (const char* name :
             {"fort.1", "inplines.dat", "inplines.dat~", "inplines.dat~.tmp", "calls"}) {
            std::filesystem::remove(ws.path(name));
        }
        write_catalogue_with_found_line(ws);
        ws.write("model.dat", model_text);
        ws.write("inplines.dat", earlier_lines);
        ws.write("inplines.dat~", older_backup);
        ws.use_binary(KESTREL_WITH_FAULTS);
        if (buffered) ws.set_env("FORT_BUFFERED", "yes");
    }

    RunResult run(long call, int error) {
        prepare();
        ws.set_env("KESTREL_FAULT_CALL", std::to_string(call));
        ws.set_env("KESTREL_FAULT_ERRNO", std::to_string(error));
        return ws.run(answers, Input::regular_file);
    }

    std::string file(const char* name) const { return ws.exists(name) ? ws.read(name) : ""; }
};

bool whole_records(const std::string& text) {
    return text.empty() || text.back() == '\n';
}

// Checks what one run with a fault left.
void check_run(const Walk& walk, const RunResult& run, int error, const std::string& deck,
               const std::string& saved) {
    EXPECT_EQ(run.signal, 0);
    const std::string& report_part = run.err;
    if (run.exit_status == 0) {
        // Only a fault that changes nothing may be passed over.
        EXPECT_EQ(report_part, "");
        EXPECT_EQ(walk.file("fort.1"), deck);
        EXPECT_EQ(walk.file("inplines.dat"), saved);
    } else {
        static const std::regex report(
            "(forrtl: ([^\n]*)\n)?forrtl: severe \\(([0-9]+)\\): ([^\n]*)\n");
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(report_part, parts, report)) << run.err;
        if (parts[1].matched) {
            EXPECT_EQ(parts[2].str(), std::strerror(error));
        }
        const int number = std::stoi(parts[3].str());
        EXPECT_EQ(run.exit_status, number % 256);
        ASSERT_TRUE(report_texts.contains(number)) << run.err;
        EXPECT_TRUE(parts[4].str().starts_with(report_texts.at(number))) << run.err;
    }
    const std::string deck_left = walk.file("fort.1");
    EXPECT_TRUE(deck.starts_with(deck_left)) << deck_left;
    EXPECT_TRUE(whole_records(deck_left)) << deck_left;
    const std::string saved_left = walk.file("inplines.dat");
    EXPECT_TRUE(saved_left.starts_with(earlier_lines)) << saved_left;
    EXPECT_TRUE(saved.starts_with(saved_left)) << saved_left;
    EXPECT_TRUE(whole_records(saved_left)) << saved_left;
    // The backup is whole or not there: the older one stays until the new
    // one is complete, and a temporary file is never more than a copy.
    const std::string backup_left = walk.file("inplines.dat~");
    EXPECT_TRUE(backup_left == older_backup || backup_left == earlier_lines) << backup_left;
    EXPECT_TRUE(earlier_lines.starts_with(walk.file("inplines.dat~.tmp")));
    // Nothing is replaced without a backup: a run that wrote to the saved
    // line file made its backup first.
    if (saved_left != earlier_lines) {
        EXPECT_EQ(backup_left, earlier_lines) << run.err;
    }
    EXPECT_EQ(walk.file("model.dat"), model_text);
    EXPECT_EQ(walk.file("fort.16"),
              catalogue({iron_line(500.2), iron_line(500.1234, 26.01), iron_line(500.1234)}));
}

class FaultWalk : public ::testing::TestWithParam<bool> {};

TEST_P(FaultWalk, EveryFailingCallEndsCleanly) {
    Walk walk(GetParam());

    // The run without a fault, and the number of calls it makes.
    walk.prepare();
    walk.ws.set_env("KESTREL_FAULT_CALL", "0");
    walk.ws.set_env("KESTREL_CALL_COUNT", walk.ws.path("calls").string());
    const RunResult clean = walk.ws.run(answers, Input::regular_file);
    walk.ws.unset_env("KESTREL_CALL_COUNT");
    ASSERT_EQ(clean.err, "");
    ASSERT_EQ(clean.exit_status, 0);
    const std::string deck = walk.file("fort.1");
    const std::string saved = walk.file("inplines.dat");
    ASSERT_EQ(deck, full_deck);
    ASSERT_EQ(saved, full_saved);
    ASSERT_EQ(walk.file("inplines.dat~"), earlier_lines);
    ASSERT_FALSE(walk.ws.exists("inplines.dat~.tmp"));
    const long calls = std::stol(walk.file("calls"));
    ASSERT_GT(calls, 30);

    int reports = 0;
    for (const int error : {EIO, ENOSPC}) {
        for (long call = 1; call <= calls; ++call) {
            SCOPED_TRACE("call " + std::to_string(call) + " of " + std::to_string(calls) +
                         " failing with " + std::strerror(error));
            const RunResult run = walk.run(call, error);
            check_run(walk, run, error, deck, saved);
            if (run.exit_status != 0 || !run.err.empty()) ++reports;
            if (HasFailure()) return;
        }
    }
    // Most faults end the run or are told (a backup that fails); only a
    // few (closing a file kestrel only read, giving back standard input)
    // can be passed over.
    EXPECT_GT(reports, calls);
}

// The locks of the start-up refused, one at a time: the first is the
// saved line file's exclusive lock, the second the first catalogue file's
// shared one. A file system without locks lets the saved line file go on
// without one; a conflict is report 269; any other refusal is report 30.
struct LockRefusal {
    const char* name;
    int lock;  // which lock of the run, from 1
    int error;
    int report;  // 0: the run goes on to its normal end
    int unit;
    const char* file;
};

class LockRefused : public ::testing::TestWithParam<LockRefusal> {};

TEST_P(LockRefused, EndsAsTheFileSystemSays) {
    const LockRefusal& c = GetParam();
    Walk walk(false);
    walk.prepare();
    walk.ws.set_env("KESTREL_FAULT_ON", "fcntl_lock");
    walk.ws.set_env("KESTREL_FAULT_CALL", std::to_string(c.lock));
    walk.ws.set_env("KESTREL_FAULT_ERRNO", std::to_string(c.error));
    const RunResult run = walk.ws.run(answers, Input::regular_file);
    if (c.report == 0) {
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(walk.file("fort.1"), full_deck);
        EXPECT_EQ(walk.file("inplines.dat"), full_saved);
        return;
    }
    EXPECT_EQ(run.err,
              system_line(c.error) + report_line(c.report, report_texts.at(c.report) + ", unit " +
                                                               std::to_string(c.unit) + ", file " +
                                                               full_path(walk.ws, c.file)));
    EXPECT_EQ(run.exit_status, c.report % 256);
    EXPECT_EQ(walk.ws.exists("fort.1"), c.unit != 2);  // the deck is opened after unit 2
    EXPECT_EQ(walk.file("fort.1"), "");
    EXPECT_EQ(walk.file("inplines.dat"), earlier_lines);
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, LockRefused,
    ::testing::Values(LockRefusal{"SavedLineFileWithoutLocks", 1, ENOLCK, 0, 2, "inplines.dat"},
                      LockRefusal{"SavedLineFileLocksNotSupported", 1, EOPNOTSUPP, 0, 2,
                                  "inplines.dat"},
                      LockRefusal{"SavedLineFileInUse", 1, EAGAIN, 269, 2, "inplines.dat"},
                      LockRefusal{"SavedLineFileLockFailing", 1, EIO, 30, 2, "inplines.dat"},
                      LockRefusal{"CatalogueFileWithoutLocks", 2, ENOLCK, 30, 10, "fort.10"},
                      LockRefusal{"CatalogueFileInUse", 2, EACCES, 269, 10, "fort.10"}),
    RowName());

INSTANTIATE_TEST_SUITE_P(Writes, FaultWalk, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "Buffered" : "RecordByRecord");
                         });

}  // namespace
}  // namespace kestrel::testing
