// The transcript of a terminal session: every line read from a terminal is
// kept, exactly as typed, in kestrel-answers.txt as soon as it is read; a
// new terminal session first moves the earlier transcript to
// kestrel-answers.txt~. The session itself (prompts, deck, saved lines,
// reports, exit status) is exactly what the same answers on a pipe give.
// kestrel runs on a pseudo-terminal here.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;

const char* const transcript = "kestrel-answers.txt";
const char* const earlier_transcript = "kestrel-answers.txt~";
const std::string earlier_lines = found_line_saved_entry + "AVER\n";

void prepare(const Workspace& ws) {
    write_catalogue_with_found_line(ws);
    ws.write("model.dat", model_text);
    ws.write("inplines.dat", earlier_lines);
}

// A dialogue typed at the terminal, and how it ends there.
struct Typed {
    const char* name;
    std::string typed;       // what the user types, "\x04" for the end of file
    std::string transcript;  // what the transcript holds after it
    int signal_at_end = 0;   // sent once kestrel waits at the last prompt
};

class TerminalSession : public ::testing::TestWithParam<Typed> {};

// The same answers on a pipe: the typed lines up to the end of file.
std::string on_a_pipe(const std::string& typed) {
    return typed.substr(0, typed.find('\x04'));
}

TEST_P(TerminalSession, KeepsTheLinesAndRunsAsOnAPipe) {
    const Typed& t = GetParam();
    Workspace piped;
    prepare(piped);
    RunResult expected;
    if (t.signal_at_end != 0) {
        auto kestrel = piped.start();
        kestrel->type(t.typed);
        kestrel->wait_for_output(std::string(prompt::line_entry) + std::string(prompt::line));
        kestrel->send_signal(t.signal_at_end);
        expected = kestrel->wait();
    } else {
        expected = piped.run(on_a_pipe(t.typed));
    }
    EXPECT_FALSE(piped.exists(transcript));

    Workspace ws;
    prepare(ws);
    auto kestrel = ws.start_on_terminal();
    kestrel->type(t.typed);
    if (t.signal_at_end != 0) {
        ASSERT_TRUE(kestrel->wait_for_output(expected.out));
        kestrel->send_signal(t.signal_at_end);
    }
    const RunResult run = kestrel->wait();
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.err, expected.err);
    EXPECT_EQ(run.exit_status, expected.exit_status);
    EXPECT_EQ(file_or_none(ws, "fort.1"), file_or_none(piped, "fort.1"));
    EXPECT_EQ(ws.read("inplines.dat"), piped.read("inplines.dat"));
    EXPECT_EQ(file_or_none(ws, transcript), t.transcript);
    EXPECT_FALSE(ws.exists(earlier_transcript));
}

const std::string whole_session = vtur_block() + found_line_answers + to_normal_end + "model.dat\n";

INSTANTIATE_TEST_SUITE_P(
    Sessions, TerminalSession,
    ::testing::Values(Typed{"NormalEnd", whole_session, whole_session},
                      // The line that ends the run is kept too, to be corrected.
                      Typed{"MistypedWavelength", vtur_block() + "1\n500.l234\n",
                            vtur_block() + "1\n500.l234\n"},
                      Typed{"NotANumber", vtur_block() + "no\n", vtur_block() + "no\n"},
                      // Blanks, an empty line and a remark after the value, as typed.
                      Typed{"LinesAsTyped", "  Sun, centre \n\n1   VTUR yes\n\x04",
                            "  Sun, centre \n\n1   VTUR yes\n"},
                      // End of file typed after a part of a line hands that part over; a
                      // second one ends it, a last line without a line feed, and a third
                      // ends the answers.
                      Typed{"PartLineThenEndOfFile", "Sun\n1\n2\x04\x04\x04", "Sun\n1\n2"},
                      Typed{"EndOfFileAtOnce", "\x04", ""},
                      Typed{"InterruptedAtAPrompt", vtur_block() + found_line_answers,
                            vtur_block() + found_line_answers, SIGINT}),
    RowName());

// What the user went through: a mistyped wavelength ends the
// session; the saved lines it replaced come back from inplines.dat~, and
// the transcript, corrected and completed, runs the session again as a
// script, giving what a session typed right gives.
TEST(Transcript, RunsTheSessionAgainOnceCorrected) {
    Workspace ws;
    prepare(ws);
    auto kestrel = ws.start_on_terminal();
    kestrel->type(vtur_block() + "1\n500.l234\n");
    const RunResult failed = kestrel->wait();
    ASSERT_EQ(failed.exit_status, 59) << failed.err;
    EXPECT_EQ(ws.read("inplines.dat"), "LINE\n");

    fs::remove(ws.path("fort.1"));
    fs::rename(ws.path("inplines.dat~"), ws.path("inplines.dat"));
    std::string answers = ws.read(transcript);
    answers.replace(answers.find("500.l234"), 8, "500.1234");
    answers += "12.5\n26.00\n" + to_normal_end + "model.dat\n";
    ws.write(transcript, answers);
    const RunResult again = ws.run(ws.read(transcript), Input::regular_file);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.exit_status, 0);

    Workspace right;
    prepare(right);
    const RunResult typed_right = right.run(whole_session);
    ASSERT_EQ(typed_right.exit_status, 0);
    EXPECT_EQ(ws.read("fort.1"), right.read("fort.1"));
    EXPECT_EQ(ws.read("inplines.dat"), right.read("inplines.dat"));
    EXPECT_EQ(ws.read("inplines.dat"), found_line_saved_entry);
}

// A new terminal session moves the earlier transcript to its backup,
// replacing an older one; a session on a pipe or from a file leaves both
// alone and makes none.
TEST(Transcript, EarlierTranscriptMovedOnlyByATerminalSession) {
    Workspace ws;
    prepare(ws);
    ws.write(transcript, "earlier session\n");
    ws.write(earlier_transcript, "older session\n");

    EXPECT_EQ(ws.run("Sun\n").exit_status, 24);
    fs::remove(ws.path("fort.1"));
    EXPECT_EQ(ws.run("Sun\n", Input::regular_file).exit_status, 24);
    fs::remove(ws.path("fort.1"));
    EXPECT_EQ(ws.read(transcript), "earlier session\n");
    EXPECT_EQ(ws.read(earlier_transcript), "older session\n");

    auto kestrel = ws.start_on_terminal();
    kestrel->type("Vega\n\x04");
    EXPECT_EQ(kestrel->wait().exit_status, 24);
    EXPECT_EQ(ws.read(transcript), "Vega\n");
    EXPECT_EQ(ws.read(earlier_transcript), "earlier session\n");
}

// A run that ends before its first question (here a deck left by an
// earlier run) reads no line and leaves the transcripts alone.
TEST(Transcript, RunEndedBeforeTheFirstQuestionLeavesItAlone) {
    Workspace ws;
    prepare(ws);
    ws.write("fort.1", "");
    ws.write(transcript, "earlier session\n");
    auto kestrel = ws.start_on_terminal();
    const RunResult run = kestrel->wait();
    EXPECT_EQ(run.exit_status, 10);
    EXPECT_EQ(ws.read(transcript), "earlier session\n");
    EXPECT_FALSE(ws.exists(earlier_transcript));
}

// A transcript that cannot be written is given up silently: the session
// runs as on a pipe, and an earlier transcript is never overwritten.
TEST(Transcript, OneThatCannotBeWrittenChangesNothing) {
    struct Case {
        const char* name;
        void (*prepare)(Workspace&);
        std::string transcript_left;
    };
    for (const Case& c : {
             // The earlier transcript cannot be moved away.
             Case{"BackupNameIsADirectory",
                  [](Workspace& ws) {
                      ws.write(transcript, "earlier session\n");
                      ws.write(std::string(earlier_transcript) + "/kept", "");
                  },
                  "earlier session\n"},
             // Only a regular file is moved: a directory of the transcript's
             // name stays where it is, and there is no transcript.
             Case{"TranscriptNameIsADirectory",
                  [](Workspace& ws) { ws.write(std::string(transcript) + "/kept", ""); },
                  "(directory)"},
             // Nothing can be created in the working directory; the deck
             // goes elsewhere.
             Case{"DirectoryNotWritable",
                  [](Workspace& ws) { write_protect_working_directory(ws); }, "(none)"},
         }) {
        SCOPED_TRACE(c.name);
        Workspace piped;
        prepare(piped);
        c.prepare(piped);
        // (Where nothing can be created, the saved lines' backup cannot be
        // either: both runs end with report 30 before their first write
        // to inplines.dat.)
        const RunResult expected = piped.run(whole_session);

        Workspace ws;
        prepare(ws);
        c.prepare(ws);
        auto kestrel = ws.start_on_terminal();
        kestrel->type(whole_session);
        const RunResult run = kestrel->wait();
        EXPECT_EQ(run.out, expected.out);
        std::string expected_err = expected.err;
        if (const std::size_t at = expected_err.find(full_path(piped, ""));
            at != std::string::npos) {
            expected_err.replace(at, full_path(piped, "").size(), full_path(ws, ""));
        }
        EXPECT_EQ(run.err, expected_err);
        EXPECT_EQ(run.exit_status, expected.exit_status);
        const std::string deck = ws.exists("decks") ? "decks/fort.1" : "fort.1";
        EXPECT_EQ(ws.read(deck), piped.read(deck));
        EXPECT_EQ(ws.read("inplines.dat"), piped.read("inplines.dat"));
        EXPECT_EQ(file_or_none(ws, transcript), c.transcript_left);
    }
}

}  // namespace
}  // namespace kestrel::testing
