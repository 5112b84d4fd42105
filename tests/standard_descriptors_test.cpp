// A closed standard descriptor never turns a file into the console: kestrel
// opens /dev/null on each of descriptors 0, 1 and 2 that it finds closed
// before it opens any file, so prompts to a closed output go nowhere, a
// report to a closed error output too, and a closed input reads as the end
// of the answers. The files are exactly those of a run with every
// descriptor open. kestrel-check does the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

const std::string whole_session = vtur_block() + found_line_answers + to_normal_end + "model.dat\n";

struct Closed {
    const char* name;
    int fd;
    std::string answers;
    int exit_status;
};

class ClosedAtStart : public ::testing::TestWithParam<Closed> {};

TEST_P(ClosedAtStart, NoFileReceivesConsoleText) {
    const Closed& c = GetParam();
    const auto prepare = [](Workspace& ws) {
        write_catalogue_with_found_line(ws);
        ws.write("model.dat", model_text);
        ws.write("inplines.dat", "AVER\n");
    };
    Workspace open;
    prepare(open);
    const RunResult expected = open.run(c.fd == 0 ? "" : c.answers);

    Workspace ws;
    prepare(ws);
    ws.close_at_start(c.fd);
    const RunResult run = ws.run(c.answers);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(expected.exit_status, c.exit_status);
    EXPECT_EQ(run.err, c.fd == 2 ? "" : expected.err);
    EXPECT_EQ(run.out, c.fd == 1 ? "" : expected.out);
    EXPECT_EQ(ws.read("fort.1"), open.read("fort.1"));
    EXPECT_EQ(ws.read("inplines.dat"), open.read("inplines.dat"));
    EXPECT_EQ(file_or_none(ws, "inplines.dat~"), file_or_none(open, "inplines.dat~"));
    EXPECT_EQ(ws.read("model.dat"), model_text);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ClosedAtStart,
    ::testing::Values(
        // The end of the answers at the first question.
        Closed{"Input", 0, whole_session, 24}, Closed{"OutputWholeSession", 1, whole_session, 0},
        // A report with its system line.
        Closed{"ErrorOutputWithAReport", 2,
               vtur_block() + found_line_answers + "0\n0\n0\n0\n1\nnone.dat\n", 29},
        Closed{"ErrorOutputWithAnAnswerReport", 2, vtur_block() + "1\n500.l234\n", 59}),
    RowName());

// kestrel-check with a closed descriptor, checking a directory, tells the
// same as with all three open, and its files stay as they were.
TEST(ClosedAtStart, KestrelCheckToo) {
    const auto prepare = [](Workspace& ws) {
        write_catalogue_with_found_line(ws);
        ws.write("inplines.dat", found_line_saved_entry);
        ws.use_binary(KESTREL_CHECK_BINARY);
    };
    Workspace open;
    prepare(open);
    const RunResult expected = open.run("");
    for (const int fd : {0, 1, 2}) {
        SCOPED_TRACE(fd);
        Workspace ws;
        prepare(ws);
        ws.close_at_start(fd);
        const RunResult run = ws.run("");
        EXPECT_EQ(run.exit_status, expected.exit_status);
        EXPECT_EQ(run.out, fd == 1 ? "" : expected.out);
        EXPECT_EQ(run.err, fd == 2 ? "" : expected.err);
        EXPECT_EQ(ws.read("inplines.dat"), found_line_saved_entry);
        EXPECT_EQ(ws.read("fort.16"), open.read("fort.16"));
        EXPECT_FALSE(ws.exists("fort.1"));
    }
}

}  // namespace
}  // namespace kestrel::testing
