// Signals end to end: an interrupt, termination or quit request at a prompt
// ends the run with its report, any other signal that ends a process ends
// it by that signal and without a report, and either way every record
// written before it, held back or not, is in its file; a signal ignored at
// start stays ignored. A batch session ends so at any of its stages: in
// its session, an interrupt or a termination leaves what the dialogue
// would leave.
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
// FIFO), before its session; looking a line up in the session (a FIFO band
// file, read by the session alone); or copying its model (a FIFO), the
// deck written up to it.
enum class BatchStage { table, lookup, model };

struct BatchSignal {
    BatchStage stage;
    int signal_number;
    bool saved_before;  // an inplines.dat of an earlier session
};

// The FIFO the run waits on at `stage`, made in `ws` with the files of
// the session: the catalogue, the model and the saved lines before.
std::string prepare_stage(const Workspace& ws, const BatchSignal& c) {
    write_catalogue_with_found_line(ws);
    ws.write("model.dat", model_text);
    if (c.saved_before) ws.write("inplines.dat", found_line_saved_entry + "AVER\n");
    std::string fifo = c.stage == BatchStage::table    ? "t.txt"
                       : c.stage == BatchStage::lookup ? "band.fifo"
                                                       : "model.fifo";
    EXPECT_EQ(::mkfifo(ws.path(fifo).c_str(), 0600), 0);
    return fifo;
}

// Starts the run, brings it to its read of `fifo`, signals it there.
RunResult signalled_at(const Workspace& ws, const std::string& fifo, const BatchSignal& c,
                       std::string_view answers = "") {
    auto kestrel = ws.start();
    kestrel->type(answers);
    kestrel->close_input();
    const int writer = open_when_read(ws.path(fifo).string());
    EXPECT_GE(writer, 0) << "kestrel never opened " << fifo;
    if (c.stage == BatchStage::table) {
        EXPECT_EQ(::write(writer, "AVER\n", 5), 5);  // part of the table
    }
    EXPECT_TRUE(kestrel->wait_until_reading(ws.path(fifo)));
    kestrel->send_signal(c.signal_number);
    const RunResult run = kestrel->wait();
    if (writer >= 0) ::close(writer);
    return run;
}

std::set<std::string> names_in(const Workspace& ws) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ws.dir()))
        names.insert(entry.path().filename().string());
    return names;
}

class SignalInABatchSession : public ::testing::TestWithParam<BatchSignal> {};

// Before its session the run leaves every name as it was. In its session
// an interrupt or a termination leaves the deck and the saved lines as the
// scripted dialogue stopped at the same place by the same signal leaves
// them, under their names, and the report ends with the summary of that
// end; a hang-up leaves every name as it was. No temporary file is left.
TEST_P(SignalInABatchSession, EndsAsDocumentedAndLeavesWhatTheDialogueWouldLeave) {
    const BatchSignal& c = GetParam();
    const bool reported = c.signal_number != SIGHUP;
    Workspace ws;
    const std::string fifo = prepare_stage(ws, c);
    if (c.stage == BatchStage::lookup) ws.set_env("FORT16", fifo);
    if (c.stage != BatchStage::table) ws.write("t.txt", "AVER\n500.1234 12.5 26.00\n");
    ws.write("r.jsonl", "an earlier report\n");
    const std::set<std::string> before = names_in(ws);
    ws.use_arguments({"--lines", "t.txt", "--star", "Sun", "--velocities", "1.5", "--model",
                      c.stage == BatchStage::model ? fifo : "model.dat", "--report", "r.jsonl"});
    const RunResult run = signalled_at(ws, fifo, c);
    const std::string report_line = c.signal_number == SIGINT
                                        ? "forrtl: error (69): process interrupted (SIGINT)\n"
                                        : "forrtl: error (78): process killed (SIGTERM)\n";
    EXPECT_EQ(run.err, reported ? report_line : "");
    EXPECT_EQ(run.exit_status, reported ? 1 : -1);
    EXPECT_EQ(run.signal, reported ? 0 : SIGHUP);

    std::set<std::string> after = names_in(ws);
    after.erase("inplines.dat~");  // the backup, made before the first write
    if (c.stage == BatchStage::table || !reported) {
        EXPECT_FALSE(ws.exists("fort.1"));
        if (c.saved_before) {
            EXPECT_EQ(ws.read("inplines.dat"), found_line_saved_entry + "AVER\n");
        }
        EXPECT_EQ(ws.read("r.jsonl"), "an earlier report\n");
        EXPECT_EQ(after, before);
        return;
    }
    Workspace scripted;
    prepare_stage(scripted, c);
    if (c.stage == BatchStage::lookup) scripted.set_env("FORT16", fifo);
    const RunResult typed =
        signalled_at(scripted, fifo, c,
                     vtur_block() + "0\n0\n1\n1\n500.1234\n12.5\n26.00\n0\n0\n0\n1\n" +
                         (c.stage == BatchStage::model ? fifo : "model.dat") + "\n");
    EXPECT_EQ(typed.err, report_line);
    EXPECT_EQ(ws.read("fort.1"), scripted.read("fort.1"));
    EXPECT_EQ(ws.read("inplines.dat"), scripted.read("inplines.dat"));
    EXPECT_EQ(ws.exists("inplines.dat~"), scripted.exists("inplines.dat~"));
    if (scripted.exists("inplines.dat~")) {
        EXPECT_EQ(ws.read("inplines.dat~"), scripted.read("inplines.dat~"));
    }
    const std::string report = ws.read("r.jsonl");
    const int number = c.signal_number == SIGINT ? 69 : 78;
    // (The line of a FIFO band file is looked up by the session alone.)
    const int found = c.stage == BatchStage::model ? 1 : 0;
    EXPECT_TRUE(report.starts_with("{\"version\":")) << report;
    // The summary names the model's layout when the model is a regular file.
    const std::string summary =
        "\n{\"summary\":\"kestrel\",\"end\":\"report\",\"report\":" + std::to_string(number) +
        ",\"status\":1,\"lines\":1,\"lines_found\":" + std::to_string(found) +
        ",\"lines_left_out\":{},\"ambiguous\":0";
    const std::size_t at = report.rfind(summary);
    ASSERT_NE(at, std::string::npos) << report;
    const std::string rest = report.substr(at + summary.size());
    if (c.stage == BatchStage::model) {
        EXPECT_EQ(rest, "}\n") << report;
    } else {
        EXPECT_TRUE(rest.starts_with(",\"model_layout\":{\"file\":\"model.dat\"") &&
                    rest.ends_with("}}\n"))
            << report;
    }
    std::set<std::string> expected = before;
    expected.insert({"fort.1", "inplines.dat"});
    EXPECT_EQ(after, expected);
}

std::vector<BatchSignal> batch_signals() {
    std::vector<BatchSignal> cases;
    for (const BatchStage stage : {BatchStage::table, BatchStage::lookup, BatchStage::model}) {
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
            cases.push_back({stage, signal_number, true});
    }
    // No saved lines before: the session's new inplines.dat, with what it holds.
    cases.push_back({BatchStage::lookup, SIGINT, false});
    cases.push_back({BatchStage::model, SIGTERM, false});
    cases.push_back({BatchStage::model, SIGHUP, false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Batch, SignalInABatchSession, ::testing::ValuesIn(batch_signals()),
                         [](const ::testing::TestParamInfo<BatchSignal>& row) {
                             const char* stage =
                                 row.param.stage == BatchStage::table    ? "ReadingTheTable"
                                 : row.param.stage == BatchStage::lookup ? "LookingUp"
                                                                         : "CopyingTheModel";
                             const char* signal = row.param.signal_number == SIGINT ? "Interrupt"
                                                  : row.param.signal_number == SIGTERM
                                                      ? "Termination"
                                                      : "HangUp";
                             return std::string(stage) + "_" + signal +
                                    (row.param.saved_before ? "" : "_NoSavedLinesBefore");
                         });

}  // namespace
}  // namespace kestrel::testing
