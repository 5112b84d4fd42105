// The words kestrel says to a person at a terminal, on standard error,
// each line beginning "kestrel: ": what a lookup used or why it found
// nothing, what an answer's reader ignored, and what a report means for the
// user. Typed-ahead answers are discarded where they would do harm. With
// standard input or standard error not a terminal, standard error is byte
// for byte what kestrel without these words gives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "vocabulary.h"

namespace kestrel::testing {
namespace {

// The catalogue of these sessions: fort.16 holds the line at 500.1234 nm
// (26.00) at line 3, two more of its components right after it, then a
// line of another code; the other files are empty.
void write_catalogue_with_components(const Workspace& ws) {
    write_empty_catalogue(ws);
    ws.write("fort.16", catalogue({iron_line(500.2), iron_line(500.1234, 26.01),
                                   iron_line(500.1234), iron_line(500.1235), iron_line(500.1236),
                                   iron_line(500.1237, 8.00), iron_line(500.1238)}));
    ws.write("model.dat", model_text);
}

std::string said(std::string_view text) {
    return "kestrel: " + std::string(text) + "\n";
}

const std::string recovery = said(
    "the answers so far are in kestrel-answers.txt; kestrel-check --answers "
    "kestrel-answers.txt shows where the session went wrong");

// A session typed at a terminal that shows standard error too: `typed`
// first, then, when `model_prompt` is set, the model file's name once its
// question is shown.
RunResult typed_at_terminal(const Workspace& ws, const std::string& typed,
                            bool model_prompt = false) {
    auto kestrel = ws.start_on_terminal(Terminal::input_and_error);
    kestrel->type(typed);
    if (model_prompt) {
        EXPECT_TRUE(kestrel->wait_for_output(prompt::model));
        kestrel->type("model.dat\n");
    }
    return kestrel->wait();
}

TEST(TerminalWords, FoundLineNamesTheRecordUsedAndTheComponentsLeftOut) {
    Workspace ws;
    write_catalogue_with_components(ws);
    const RunResult run =
        typed_at_terminal(ws, vtur_block() + found_line_answers + to_normal_end + "model.dat\n");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::string file = full_path(ws, "fort.16");
    EXPECT_EQ(run.err,
              said("found in " + file + ", line 3: 500.1234 nm, code 26.00, log gf -1.234") +
                  said("2 more right after it are not used; kestrel-check 500.1234 26.00 "
                       "lists every one"));
    EXPECT_EQ(ws.read("fort.1").substr(0, vtur_cards.size()), vtur_cards);
}

// Another transition of the code right after the record used, about as
// strong: the words say the lookup is ambiguous.
TEST(TerminalWords, AnAmbiguousLookupIsSaid) {
    Workspace ws;
    write_empty_catalogue(ws);
    CatalogueLine other = iron_line(500.1235);
    other.e = 20000.0;
    ws.write("fort.16",
             catalogue({iron_line(500.2), iron_line(500.1234, 26.01), iron_line(500.1234), other}));
    ws.write("model.dat", model_text);
    const RunResult run =
        typed_at_terminal(ws, vtur_block() + found_line_answers + to_normal_end + "model.dat\n");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.err.find(said("ambiguous: 2 distinct transitions of code 26.00 here; the one "
                                "taken has its lower level at 1.531 eV, another at 2.480 eV (line "
                                "4, log gf -1.534); kestrel --lines with the line's ep chooses")),
              std::string::npos)
        << run.err;
}

// A value of the record taken that the deck's card cannot write is said.
TEST(TerminalWords, AValueTheDeckCannotWriteIsSaid) {
    Workspace ws;
    write_empty_catalogue(ws);
    std::string wide = iron_line(500.1234).record();
    wide.replace(92, 6, "1234.5");  // GAMMAW, columns 93-98
    ws.write("fort.16", wide + "\n");
    ws.write("model.dat", model_text);
    const RunResult run =
        typed_at_terminal(ws, vtur_block() + found_line_answers + to_normal_end + "model.dat\n");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.err.find(said("warning: GAMMAW 1234.50 is too wide for the deck's card (6 "
                                "columns, 2 decimals): the deck holds asterisks there")),
              std::string::npos)
        << run.err;
}

// A width above 50 pm, or of zero or below, is said as it is typed; the
// session takes it.
TEST(TerminalWords, AWidthNoAbundanceLineHasIsSaid) {
    struct Case {
        const char* width;
        std::string words;
    };
    const Case cases[] = {
        {"84", said("warning: a width of 84 pm is above 50 pm, wider than lines measured for "
                    "abundances: a width in mA typed as pm?")},
        {"0", said("warning: a width of 0 pm: zero or below, no width measured; the deck takes "
                   "it as it stands")},
        {"-2.5", said("warning: a width of -2.5 pm: zero or below, no width measured; the deck "
                      "takes it as it stands")},
        {"50", ""},
    };
    for (const Case& c : cases) {
        Workspace ws;
        write_catalogue_with_found_line(ws);
        ws.write("model.dat", model_text);
        const RunResult run =
            typed_at_terminal(ws, vtur_block() + "1\n500.1234\n" + c.width + "\n26.00\n" +
                                      to_normal_end + "model.dat\n");
        EXPECT_EQ(run.exit_status, 0) << run.err;
        if (c.words.empty()) {
            EXPECT_EQ(run.err.find("a width"), std::string::npos) << c.width << run.err;
        } else {
            EXPECT_NE(run.err.find(c.words), std::string::npos) << c.width << run.err;
        }
    }
}

// Reading on past the record used stops at an unreadable record without a
// report: the session ends as it would without the words.
TEST(TerminalWords, ReadingPastTheFoundRecordNeverEndsTheSession) {
    Workspace ws;
    write_catalogue_with_components(ws);
    std::string unreadable = iron_line(500.1236).record();
    unreadable[30] = 'x';  // E
    ws.write("fort.16", catalogue({iron_line(500.1234), iron_line(500.1235)}) + unreadable + "\n" +
                            catalogue({iron_line(500.1237)}));
    const RunResult run =
        typed_at_terminal(ws, vtur_block() + found_line_answers + to_normal_end + "model.dat\n");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, said("found in " + full_path(ws, "fort.16") +
                            ", line 1: 500.1234 nm, code 26.00, log gf -1.234") +
                           said("1 more right after it is not used; kestrel-check 500.1234 26.00 "
                                "lists every one"));
}

// The words' own reads leave the catalogue where the lookups left it: a
// session of two lines and a slip looked up writes the deck a script's
// session writes.
TEST(TerminalWords, LeaveEveryFileWhereItStands) {
    const std::string answers =
        vtur_block() + found_line_answers + found_line_answers + "1\n5001.234\n12.5\n26.00\n";
    Workspace typed;
    write_catalogue_with_components(typed);
    const RunResult at_terminal = typed_at_terminal(typed, answers, true);
    Workspace piped;
    write_catalogue_with_components(piped);
    const RunResult scripted = piped.run(answers + "model.dat\n");
    EXPECT_EQ(at_terminal.exit_status, 0) << at_terminal.err;
    EXPECT_EQ(scripted.exit_status, 0) << scripted.err;
    EXPECT_EQ(typed.read("fort.1"), piped.read("fort.1"));
    EXPECT_EQ(typed.read("inplines.dat"), piped.read("inplines.dat"));
}

TEST(TerminalWords, NotFoundLineTellsWhatWasReadTheSlipAndDiscardsTypedAhead) {
    Workspace ws;
    write_catalogue_with_components(ws);
    // Typed in angstrom; the "1" typed ahead for the next line must not
    // become the model file's name.
    const RunResult run =
        typed_at_terminal(ws, vtur_block() + "1\n5001.234\n12.5\n26.00\n1\n", true);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err,
              said("5001.234 26.00 is not found: 0 records of " + full_path(ws, "fort.18") +
                   " read, to its end") +
                  said("likely slip: a wavelength typed in angstrom rather than nm; typed as "
                       "500.1234 and 26.00 the line is found in " +
                       full_path(ws, "fort.16") + ", line 3 (by chance 2.0 %)") +
                  said("the line data end here: the next question asks for the model file name "
                       "(the answers typed ahead are discarded)"));
    EXPECT_NE(ws.read("fort.1").find(card("TEFF   5777.  GRAVITY 4.44")), std::string::npos);
}

TEST(TerminalWords, AnswerWithIgnoredTextIsAWarningAndTheSessionGoesOn) {
    Workspace ws;
    write_catalogue_with_components(ws);
    const RunResult run =
        typed_at_terminal(ws, "Sun\n1\n2\n1.5 2.5 3.5 4.5\n0\n1\n500.1234\n12,5\n26.00\n" +
                                  to_normal_end + "model.dat\n");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find("kestrel: found")),
              said("warning: \"1.5 2.5 3.5 4.5\" is read as 1.5 2.5 and \"3.5 4.5\" is ignored: "
                   "the question reads 2 values") +
                  said("warning: \"12,5\" is read as 12 and \",5\" is ignored: a decimal point is "
                       "written 12.5"));
}

struct Ending {
    const char* name;
    std::string typed;
    std::string said;  // after the report line
    int exit_status;
};

class TerminalReport : public ::testing::TestWithParam<Ending> {};

TEST_P(TerminalReport, FollowsTheReportLineWithWhatItMeans) {
    const Ending& e = GetParam();
    Workspace ws;
    write_catalogue_with_components(ws);
    const RunResult run = typed_at_terminal(ws, e.typed);
    EXPECT_EQ(run.exit_status, e.exit_status);
    // What follows the report line, the last that kestrel's reports write.
    const std::size_t report = run.err.rfind("forrtl: ");
    ASSERT_NE(report, std::string::npos) << run.err;
    EXPECT_EQ(run.err.substr(run.err.find('\n', report) + 1), e.said);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, TerminalReport,
    ::testing::Values(
        Ending{"NotANumber", "Sun\nno\n",
               said("answer 2 to \"VTUR(bulence)?\", \"no\", is not a number") + recovery, 64},
        Ending{"SyntaxError", vtur_block() + "1\n4000A\n",
               said("answer 7 to \"wavelength\", \"4000A\", cannot be read as a value") + recovery,
               59},
        Ending{"ControlCharacterEscaped", "Sun\n\x1b[2J\n",
               said("answer 2 to \"VTUR(bulence)?\", \"\\033[2J\", cannot be read as a value") +
                   recovery,
               59},
        Ending{"AnswersEnded", "Sun\n\x04",
               said("the answers ended before answer 2, to \"VTUR(bulence)?\"") + recovery, 24},
        Ending{"ModelNotFound", vtur_block() + found_line_answers + to_normal_end + "nomodel\n",
               said("what to do: create it (an empty catalogue file is a band without lines), set "
                    "FORTn, or type the model file name right"),
               29}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TerminalWords, SignalReportIsFollowedByItsRemedy) {
    Workspace ws;
    write_catalogue_with_components(ws);
    auto kestrel = ws.start_on_terminal(Terminal::input_and_error);
    kestrel->type("Sun\n");
    ASSERT_TRUE(kestrel->wait_for_output(prompt::vtur));
    kestrel->send_signal(SIGINT);
    const RunResult run = kestrel->wait();
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "forrtl: error (69): process interrupted (SIGINT)\n" +
                           said("what to do: none; remove the unfinished deck"));
}

TEST(TerminalWords, UnreadableCatalogueRecordIsToldByLineFieldAndText) {
    Workspace ws;
    write_catalogue_with_components(ws);
    std::string record = iron_line(500.2).record();
    record.replace(11, 7, "*******");
    ws.write("fort.16", record + "\n" + iron_line(500.1234).record() + "\n");
    const RunResult run = typed_at_terminal(ws, vtur_block() + found_line_answers);
    EXPECT_EQ(run.exit_status, 64);
    EXPECT_EQ(run.err,
              report_line(64, "input conversion error, unit 16, file " + full_path(ws, "fort.16")) +
                  said("line 1: field GFLOG (log gf, columns 12-18) \"*******\" does not convert"));
}

TEST(TerminalWords, RecoveryNamesTheSavedLinesBackupOnlyWhenThisRunMadeIt) {
    for (const bool made_now : {false, true}) {
        SCOPED_TRACE(made_now ? "made by this run" : "left by an earlier run");
        Workspace ws;
        write_catalogue_with_components(ws);
        ws.write("inplines.dat~", "LINE\n");
        if (made_now) ws.write("inplines.dat", found_line_saved_entry);
        // A line entered writes to the saved lines: their backup is made then.
        const RunResult run = typed_at_terminal(ws, vtur_block() + found_line_answers + "no\n");
        EXPECT_EQ(run.exit_status, 64);
        const std::string backup =
            made_now ? "; inplines.dat~ holds the saved lines as they were before this run" : "";
        EXPECT_EQ(run.err.substr(run.err.rfind("kestrel: the answers")),
                  said("the answers so far are in kestrel-answers.txt" + backup +
                       "; kestrel-check --answers kestrel-answers.txt shows where the session "
                       "went wrong"));
    }
}

// What was typed ahead of a report never reaches the shell: kestrel
// discards it when its standard input is a terminal, whatever its standard
// error is; the build without these words leaves it.
TEST(TerminalWords, TypedAheadIsDiscardedWhenAReportEndsTheSession) {
    for (const bool words : {true, false}) {
        SCOPED_TRACE(words ? "kestrel" : "kestrel without the words");
        Workspace ws;
        write_catalogue_with_components(ws);
        if (!words) ws.use_binary(KESTREL_WITHOUT_WORDS);
        auto kestrel = ws.start_on_terminal();
        kestrel->type("Sun\nno\nls\nrm -i fort.1\n");
        const RunResult run = kestrel->wait();
        EXPECT_EQ(run.exit_status, 64);
        EXPECT_EQ(kestrel->unread_input() == 0, words) << kestrel->unread_input();
    }
}

// ---- Scripts see what they always saw -----------------------------------------

struct ScriptCase {
    const char* name;
    std::string answers;
    std::string catalogue_fort16;  // empty: the components catalogue
    // Typed once the model file question is shown, when a line is not
    // found: a terminal that shows the words discards what was typed ahead
    // of it.
    std::string at_model_question{};
    // False for a case a terminal cannot type.
    bool also_on_terminal = true;
    // Sets the run's files and environment; returns a descriptor the test
    // holds open (a lock) until kestrel has ended, or -1.
    int (*prepare)(Workspace&) = nullptr;
    int status = -1;  // the exit status both builds must end with, when given
    int signal = 0;   // sent at the VTUR question, standard input a pipe
    // False for an answer so long that a pipe takes seconds to bring it.
    bool also_from_a_pipe = true;
};

class ScriptedStandardError : public ::testing::TestWithParam<ScriptCase> {};

// Each run has a directory of its own, named in its reports.
void in_any_directory(RunResult& run, const Workspace& ws) {
    const std::string dir = full_path(ws, "");
    std::string err;
    std::size_t from = 0;
    for (std::size_t at; (at = run.err.find(dir, from)) != std::string::npos;) {
        err += run.err.substr(from, at - from) + "<directory>/";
        from = at + dir.size();
    }
    run.err = err + run.err.substr(from);
}

// Run by kestrel and by the same build without the words, with standard
// input a pipe, a file, or a terminal while standard error is a pipe:
// the same output, standard error, status and files.
TEST_P(ScriptedStandardError, IsWhatItIsWithoutTheWords) {
    const ScriptCase& c = GetParam();
    enum class How { pipe, file, terminal_input };
    for (const How how : {How::pipe, How::file, How::terminal_input}) {
        if (how == How::terminal_input && !c.also_on_terminal) continue;
        if (c.signal != 0 && how != How::pipe) continue;
        if (how == How::pipe && !c.also_from_a_pipe) continue;
        SCOPED_TRACE(how == How::pipe ? "pipe" : how == How::file ? "file" : "terminal input");
        std::vector<RunResult> runs;
        std::vector<std::string> decks;
        for (const bool words : {true, false}) {
            Workspace ws;
            write_catalogue_with_components(ws);
            if (!c.catalogue_fort16.empty()) ws.write("fort.16", c.catalogue_fort16);
            if (!words) ws.use_binary(KESTREL_WITHOUT_WORDS);
            const int held = c.prepare != nullptr ? c.prepare(ws) : -1;
            if (c.signal != 0) {
                auto kestrel = ws.start();
                kestrel->type(c.answers);
                EXPECT_TRUE(kestrel->wait_for_output(prompt::vtur));
                kestrel->send_signal(c.signal);
                runs.push_back(kestrel->wait());
            } else if (how == How::terminal_input) {
                auto kestrel = ws.start_on_terminal();
                kestrel->type(c.answers);
                if (!c.at_model_question.empty()) {
                    EXPECT_TRUE(kestrel->wait_for_output(prompt::model));
                    kestrel->type(c.at_model_question);
                }
                kestrel->type("\x04");  // the end of the answers, where they run out
                runs.push_back(kestrel->wait());
            } else {
                runs.push_back(ws.run(c.answers + c.at_model_question,
                                      how == How::pipe ? Input::pipe : Input::regular_file));
            }
            if (held >= 0) ::close(held);
            in_any_directory(runs.back(), ws);
            decks.push_back(file_or_none(ws, "fort.1"));
        }
        EXPECT_EQ(runs[0].err, runs[1].err);
        EXPECT_EQ(runs[0].out, runs[1].out);
        EXPECT_EQ(runs[0].exit_status, runs[1].exit_status);
        EXPECT_EQ(runs[0].input_offset, runs[1].input_offset);
        EXPECT_EQ(decks[0], decks[1]);
        if (c.status >= 0) {
            EXPECT_EQ(runs[0].exit_status, c.status);
        }
    }
}

std::string unreadable_catalogue() {
    std::string record = iron_line(500.2).record();
    record.replace(11, 7, "*******");
    return record + "\n";
}

// A session that ends normally, unless its preparation provokes a report.
const std::string whole_run = vtur_block() + found_line_answers + to_normal_end + "model.dat\n";

int deck_exists(Workspace& ws) {
    ws.write("fort.1", "an earlier deck\n");
    return -1;
}

int catalogue_file_is_the_saved_line_file(Workspace& ws) {
    ws.write("inplines.dat", found_line_saved_entry);
    ws.set_env("FORT15", "inplines.dat");
    return -1;
}

int saved_line_file_is_full(Workspace& ws) {
    std::filesystem::create_symlink("/dev/full", ws.path("inplines.dat"));
    return hold_system_devices();
}

int catalogue_file_is_a_directory(Workspace& ws) {
    std::filesystem::create_directory(ws.path("band6"));
    ws.set_env("FORT16", "band6");
    return -1;
}

int saved_line_file_locked(Workspace& ws) {
    ws.write("inplines.dat", "");
    const int fd = ::open(ws.path("inplines.dat").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || set_lock(fd, F_WRLCK, 0, 0) != 0) {
        ADD_FAILURE() << "no lock set on the saved line file";
    }
    return fd;
}

int model_is_a_socket(Workspace& ws) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = ws.path("sock").string();
    if (fd < 0 || path.size() >= sizeof address.sun_path) {
        ADD_FAILURE() << "no socket for the model";
        return fd;
    }
    path.copy(address.sun_path, path.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "no socket for the model";
    }
    return fd;
}

// An answer line longer than the memory kestrel may take.
const std::string enormous_answer = "Sun\n" + std::string(50'000'000, '1') + "\n";

// The sanitizer's shadow needs the address space: there the answer is only
// a number too large.
#if !defined(__SANITIZE_ADDRESS__)
constexpr int memory_report = 98;
#else
constexpr int memory_report = -1;
#endif

int memory_limited(Workspace& ws) {
    if (memory_report == 98) ws.limit_address_space(32 * 1024 * 1024);
    return -1;
}

int saved_entry_cut(Workspace& ws) {
    ws.write("inplines.dat",
             found_line_saved_entry.substr(0, found_line_saved_entry.find('\n') + 1));
    return -1;
}

// 9, 20, 28 and 121 are provoked by failing calls, in the test after these.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedStandardError,
    ::testing::Values(
        ScriptCase{"FoundWithComponents",
                   vtur_block() + found_line_answers + to_normal_end + "model.dat\n", ""},
        ScriptCase{"NotFoundWithSlip", vtur_block() + "1\n5001.234\n12.5\n26.00\n", "",
                   "model.dat\n"},
        ScriptCase{"NotFoundTypedAhead", vtur_block() + "1\n5001.234\n12.5\n26.00\n1\n", ""},
        ScriptCase{"IgnoredText",
                   vtur_block() + "1\n500.1234\n12,5\n26.00\n" + to_normal_end + "model.dat\n", ""},
        ScriptCase{"NotANumber", "Sun\nno\n1\n", ""},
        ScriptCase{"SyntaxError", vtur_block() + "1\n4000A\n", ""},
        ScriptCase{"AnswersEnded", "Sun\n1\n", ""},
        ScriptCase{"ModelNotFound", vtur_block() + found_line_answers + to_normal_end + "nomodel\n",
                   ""},
        ScriptCase{"UnreadableRecord", vtur_block() + found_line_answers, unreadable_catalogue()},
        ScriptCase{"DeckExists", whole_run, "", "", true, deck_exists, 10},
        ScriptCase{"TwoUnitsOnOneFile", whole_run, "", "", true,
                   catalogue_file_is_the_saved_line_file, 30},
        ScriptCase{"WriteRefused", whole_run, "", "", true, saved_line_file_is_full, 38},
        ScriptCase{"CatalogueFileIsADirectory", whole_run, "", "", true,
                   catalogue_file_is_a_directory, 39},
        ScriptCase{"EmptyModelName", vtur_block() + found_line_answers + to_normal_end + "\n", "",
                   "", true, nullptr, 43},
        ScriptCase{"SavedLineFileLocked", whole_run, "", "", true, saved_line_file_locked,
                   269 % 256},
        ScriptCase{"ModelIsASocket", vtur_block() + found_line_answers + to_normal_end + "sock\n",
                   "", "", true, model_is_a_socket, 42},
        ScriptCase{"AnswerBeyondTheMemoryLimit", enormous_answer, "", "", false, memory_limited,
                   memory_report, 0, false},
        ScriptCase{"SavedEntryCut", vtur_block("1") + "0\n1\n0\n0\n0\n0\n1\n", "", "", true,
                   saved_entry_cut, 24},
        ScriptCase{"Interrupted", "Sun\n", "", "", true, nullptr, 1, SIGINT},
        ScriptCase{"Terminated", "Sun\n", "", "", true, nullptr, 1, SIGTERM},
        ScriptCase{"Quit", "Sun\n", "", "", true, nullptr, -1, SIGQUIT}),
    [](const auto& row) { return std::string(row.param.name); });

// Every report a failing system call provokes in a whole session (a
// replay, a found line with components, the model copy), each call made to
// fail in turn: the builds with faults, with and without the words, end
// alike, after as many calls.
TEST(ScriptedStandardError, EveryFailingCallEndsAsWithoutTheWords) {
    const std::string answers =
        vtur_block("1") + found_line_answers + to_normal_end + "model.dat\n";
    struct Ended {
        RunResult run;
        std::string deck;
        std::string saved;
        std::string calls;
    };
    const auto run = [&answers](const char* binary, long call, int error) {
        Workspace ws;
        write_catalogue_with_components(ws);
        ws.write("inplines.dat", found_line_saved_entry);
        ws.use_binary(binary);
        ws.set_env("KESTREL_FAULT_CALL", std::to_string(call));
        ws.set_env("KESTREL_FAULT_ERRNO", std::to_string(error));
        ws.set_env("KESTREL_CALL_COUNT", ws.path("calls").string());
        Ended ended{ws.run(answers, Input::regular_file), file_or_none(ws, "fort.1"),
                    file_or_none(ws, "inplines.dat"), file_or_none(ws, "calls")};
        in_any_directory(ended.run, ws);
        return ended;
    };
    const Ended clean = run(KESTREL_WITH_FAULTS, 0, 0);
    ASSERT_EQ(clean.run.exit_status, 0) << clean.run.err;
    const long calls = std::stol(clean.calls);
    std::set<int> reports;
    for (const int error : {EIO, EACCES}) {
        for (long call = 1; call <= calls; ++call) {
            SCOPED_TRACE("call " + std::to_string(call) + " failing with " + std::strerror(error));
            const Ended with = run(KESTREL_WITH_FAULTS, call, error);
            const Ended without = run(KESTREL_WITH_FAULTS_WITHOUT_WORDS, call, error);
            EXPECT_EQ(with.run.err, without.run.err);
            EXPECT_EQ(with.run.out, without.run.out);
            EXPECT_EQ(with.run.exit_status, without.run.exit_status);
            EXPECT_EQ(with.run.input_offset, without.run.input_offset);
            EXPECT_EQ(with.deck, without.deck);
            EXPECT_EQ(with.saved, without.saved);
            EXPECT_EQ(with.calls, without.calls);
            if (HasFailure()) return;
            const std::size_t at = with.run.err.find("severe (");
            if (at != std::string::npos) reports.insert(std::stoi(with.run.err.substr(at + 8)));
        }
    }
    // Among them the reports no case above provokes.
    for (const int report : {9, 20, 28, 121})
        EXPECT_TRUE(reports.contains(report)) << report;
}

}  // namespace
}  // namespace kestrel::testing
