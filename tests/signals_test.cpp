// Signals end to end: an interrupt, termination or quit request at a prompt
// ends the run with its report, any other signal that ends a process ends
// it by that signal and without a report, and either way every record
// written before it, held back or not, is in its file; a signal ignored at
// start stays ignored. A batch session ends so at any of its stages, and
// leaves every name as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

// Shown once the found line is entered: kestrel waits at the LINE question.
const std::string out_after_found_line =
    shown({prompt::star, prompt::vtur_block, prompt::line, prompt::line_entry, prompt::line});
const std::string deck_after_found_line = vtur_cards + found_line_cards;

// Starts kestrel and brings it to the LINE question after one found line.
std::unique_ptr<RunningKestrel> at_line_question_after_found_line(const Workspace& ws) {
    auto kestrel = ws.start();
    kestrel->type(vtur_block() + found_line_answers);
    EXPECT_TRUE(kestrel->wait_for_output(out_after_found_line));
    return kestrel;
}

// Answers the rest of the dialogue, no to every section and yes at the
// stop question: the run ends normally, its deck the found line's and the
// short ending.
void expect_short_end_after_found_line(RunningKestrel& kestrel, const Workspace& ws) {
    kestrel.type(to_short_end);
    kestrel.close_input();
    const RunResult run = kestrel.wait();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ws.read("fort.1"), deck_after_found_line + short_ending());
}

struct SignalCase {
    const char* name;
    int signal_number;
    std::string err;
    int exit_status;  // -1 when the process dies of a signal
    int death;        // the signal it dies of, or 0
    bool buffered;    // FORT_BUFFERED=yes
};

class SignalAtAPrompt : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalAtAPrompt, ReportsAndKeepsEveryRecordWritten) {
    const SignalCase& c = GetParam();
    Workspace ws;
    write_catalogue_with_found_line(ws);
    if (c.buffered) ws.set_env("FORT_BUFFERED", "yes");
    auto kestrel = at_line_question_after_found_line(ws);
    // Held back in memory, or already in the files.
    EXPECT_EQ(ws.read("fort.1"), c.buffered ? "" : deck_after_found_line);
    EXPECT_EQ(ws.read("inplines.dat"), c.buffered ? "" : found_line_saved_entry);
    kestrel->send_signal(c.signal_number);
    const RunResult run = kestrel->wait();
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.signal, c.death);
    EXPECT_EQ(run.out, out_after_found_line);
    EXPECT_EQ(ws.read("fort.1"), deck_after_found_line);
    EXPECT_EQ(ws.read("inplines.dat"), found_line_saved_entry);
}

// A signal that ends the process with no report, by itself.
SignalCase unreported(const char* name, int signal_number) {
    return {name, signal_number, "", -1, signal_number, false};
}

std::vector<SignalCase> signal_cases() {
    const std::vector<SignalCase> kinds = {
        {"Interrupt", SIGINT, "forrtl: error (69): process interrupted (SIGINT)\n", 1, 0, false},
        {"Termination", SIGTERM, "forrtl: error (78): process killed (SIGTERM)\n", 1, 0, false},
        {"Quit", SIGQUIT, "forrtl: error (79): process quit (SIGQUIT)\n", -1, SIGABRT, false},
        unreported("HangUp", SIGHUP),
        unreported("Alarm", SIGALRM),
        unreported("User1", SIGUSR1),
        unreported("User2", SIGUSR2),
        unreported("CpuTimeLimit", SIGXCPU),
        unreported("VirtualTimer", SIGVTALRM),
        unreported("ProfilingTimer", SIGPROF),
        unreported("RealTime", SIGRTMIN + 2),
    };
    std::vector<SignalCase> cases;
    for (const bool buffered : {false, true}) {
        for (SignalCase c : kinds) {
            c.buffered = buffered;
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtAPrompt, ::testing::ValuesIn(signal_cases()),
                         [](const ::testing::TestParamInfo<SignalCase>& row) {
                             return std::string(row.param.name) +
                                    (row.param.buffered ? "_Buffered" : "");
                         });

// A signal that was ignored when kestrel started stays ignored.
struct NamedSignal {
    const char* name;
    int signal_number;
};

class IgnoredAtStart : public ::testing::TestWithParam<NamedSignal> {};

TEST_P(IgnoredAtStart, StaysIgnored) {
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.ignore_at_start(GetParam().signal_number);
    auto kestrel = at_line_question_after_found_line(ws);
    kestrel->send_signal(GetParam().signal_number);
    expect_short_end_after_found_line(*kestrel, ws);
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredAtStart,
                         ::testing::Values(NamedSignal{"Interrupt", SIGINT},
                                           NamedSignal{"Quit", SIGQUIT},
                                           NamedSignal{"HangUp", SIGHUP},
                                           NamedSignal{"User1", SIGUSR1}),
                         RowName());

// ---- FORT_BUFFERED -----------------------------------------------------------

// The values that switch file writes to blocks: a first letter T or Y in
// either case, or a decimal number other than 0 (with a sign, a decimal
// point, blanks around it). The prompts are shown at once either way, and
// the normal stop writes out what was held.
struct BufferedValue {
    const char* name;
    const char* value;
    bool buffered;
};

class BufferedSetting : public ::testing::TestWithParam<BufferedValue> {};

TEST_P(BufferedSetting, HoldsRecordsUntilTheEnd) {
    const BufferedValue& c = GetParam();
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.set_env("FORT_BUFFERED", c.value);
    auto kestrel = at_line_question_after_found_line(ws);
    EXPECT_EQ(ws.read("fort.1"), c.buffered ? "" : deck_after_found_line);
    expect_short_end_after_found_line(*kestrel, ws);
    EXPECT_EQ(ws.read("inplines.dat"), found_line_saved_entry);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BufferedSetting,
    ::testing::Values(
        BufferedValue{"Yes", "yes", true}, BufferedValue{"Y", "Y", true},
        BufferedValue{"True", "true", true}, BufferedValue{"T", "T", true},
        BufferedValue{"One", "1", true}, BufferedValue{"Twelve", "12", true},
        BufferedValue{"No", "no", false}, BufferedValue{"F", "F", false},
        BufferedValue{"Zero", "0", false}, BufferedValue{"Zeros", "000", false},
        BufferedValue{"Empty", "", false}, BufferedValue{"MinusOne", "-1", true},
        BufferedValue{"PlusOne", "+1", true}, BufferedValue{"BlanksAround", " 1 ", true},
        BufferedValue{"TrailingBlank", "1 ", true}, BufferedValue{"Fraction", "1.5", true},
        BufferedValue{"PointFirst", ".5", true}, BufferedValue{"PointLast", "2.", true},
        BufferedValue{"LeadingBlankYes", " yes", true}, BufferedValue{"MinusZero", "-0", false},
        BufferedValue{"ZeroPointZero", "0.0", false}, BufferedValue{"BlanksOnly", "   ", false},
        BufferedValue{"SignAlone", "-", false}, BufferedValue{"PointAlone", ".", false},
        BufferedValue{"TwoPoints", "1.2.3", false}, BufferedValue{"Exponent", "1e3", false},
        BufferedValue{"BlankInside", "1 2", false}, BufferedValue{"Text", "on", false}),
    RowName());

// A fatal report writes out the records held back too.
TEST(Buffered, RecordsHeldReachTheFilesAtAReport) {
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.set_env("FORT_BUFFERED", "yes");
    auto kestrel = at_line_question_after_found_line(ws);
    kestrel->type("x\n");
    kestrel->close_input();
    const RunResult run = kestrel->wait();
    EXPECT_EQ(run.err,
              report_line(59, "list-directed I/O syntax error, unit -3, file \"Unknown\""));
    EXPECT_EQ(run.exit_status, 59);
    EXPECT_EQ(ws.read("fort.1"), deck_after_found_line);
    EXPECT_EQ(ws.read("inplines.dat"), found_line_saved_entry);
}

// ---- The batch session ---------------------------------------------------------

// Opens the FIFO `path` for writing once a reader has it open (kestrel
// reaching it); -1 when none comes within a few seconds.
int open_when_read(const std::string& path) {
    for (int tries = 0; tries < 500; ++tries) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// Where the batch session is when the signal comes: reading its table (a
// FIFO), looking a line up in the session (a FIFO band file, read by the
// session alone), or writing (the model a FIFO: the deck written up to it).
enum class BatchStage { table, lookup, writing };

struct BatchSignal {
    const char* name;
    BatchStage stage;
    int signal_number;
    std::string err;
    int exit_status;
    int death;
};

class SignalInABatchSession : public ::testing::TestWithParam<BatchSignal> {};

TEST_P(SignalInABatchSession, EndsAsDocumentedAndLeavesEveryNameAsItWas) {
    const BatchSignal& c = GetParam();
    Workspace ws;
    write_catalogue_with_found_line(ws);
    ws.write("model.dat", model_text);
    ws.write("inplines.dat", found_line_saved_entry + "AVER\n");
    ws.write("r.jsonl", "an earlier report\n");
    const std::string table = "AVER\n500.1234 12.5 26.00\n";
    std::string fifo;
    std::vector<std::string> arguments = {"--lines", "t.txt",     "--star",   "Sun",
                                          "--model", "model.dat", "--report", "r.jsonl"};
    switch (c.stage) {
        case BatchStage::table: fifo = "t.txt"; break;
        case BatchStage::lookup:
            fifo = "band.fifo";
            ws.set_env("FORT16", "band.fifo");
            ws.write("t.txt", table);
            break;
        case BatchStage::writing:
            fifo = "model.fifo";
            arguments[5] = "model.fifo";
            ws.write("t.txt", table);
            break;
    }
    ASSERT_EQ(::mkfifo(ws.path(fifo).c_str(), 0600), 0);
    std::set<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(ws.dir()))
        before.insert(entry.path().filename().string());
    ws.use_arguments(arguments);
    auto kestrel = ws.start();
    const int writer = open_when_read(ws.path(fifo).string());
    ASSERT_GE(writer, 0) << "kestrel never opened " << fifo;
    if (c.stage == BatchStage::table) {
        ASSERT_EQ(::write(writer, "AVER\n", 5), 5);  // part of the table
    }
    // Long enough for kestrel to wait in its read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kestrel->send_signal(c.signal_number);
    const RunResult run = kestrel->wait();
    ::close(writer);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.signal, c.death);
    // No deck, the saved lines and the earlier report as they were, and no
    // temporary file: at most the backup, made before the first write.
    EXPECT_FALSE(ws.exists("fort.1"));
    EXPECT_EQ(ws.read("inplines.dat"), found_line_saved_entry + "AVER\n");
    EXPECT_EQ(ws.read("r.jsonl"), "an earlier report\n");
    std::set<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(ws.dir()))
        after.insert(entry.path().filename().string());
    after.erase("inplines.dat~");
    EXPECT_EQ(after, before);
}

std::vector<BatchSignal> batch_signals() {
    const BatchStage stages[] = {BatchStage::table, BatchStage::lookup, BatchStage::writing};
    std::vector<BatchSignal> cases;
    for (const auto& stage : stages) {
        cases.push_back(
            {nullptr, stage, SIGINT, "forrtl: error (69): process interrupted (SIGINT)\n", 1, 0});
        cases.push_back(
            {nullptr, stage, SIGTERM, "forrtl: error (78): process killed (SIGTERM)\n", 1, 0});
        cases.push_back({nullptr, stage, SIGHUP, "", -1, SIGHUP});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Batch, SignalInABatchSession, ::testing::ValuesIn(batch_signals()),
                         [](const ::testing::TestParamInfo<BatchSignal>& row) {
                             const char* stage =
                                 row.param.stage == BatchStage::table    ? "ReadingTheTable"
                                 : row.param.stage == BatchStage::lookup ? "LookingUp"
                                                                         : "Writing";
                             const char* signal = row.param.signal_number == SIGINT ? "Interrupt"
                                                  : row.param.signal_number == SIGTERM
                                                      ? "Termination"
                                                      : "HangUp";
                             return std::string(stage) + "_" + signal;
                         });

}  // namespace
}  // namespace kestrel::testing
