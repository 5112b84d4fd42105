// Whole decks, written by whole dialogues, compared byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

// Each test starts the program in its own workspace with a catalogue in place, feeds it a whole
// dialogue as one string of newline-separated answers, and compares the resulting fort.1 as one
// exact string. Input files must be written before the run, since the answers name model.dat.
TEST(WholeDeck, NoSectionsThenModelOfThreeRecords) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("model.dat", "TEFF   5777.  GRAVITY 4.44\nTITLE SUN\nREAD DECK6 72\n");
    const RunResult run = ws.run("Sun\n0\n0\n0\n0\n1\nmodel.dat\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    // With every section declined, END comes first, then one card per model line in file order,
    // then the trailer.
    EXPECT_EQ(ws.read("fort.1"), card("END") + card("TEFF   5777.  GRAVITY 4.44") +
                                     card("TITLE SUN") + card("READ DECK6 72") + trailer());
}

TEST(WholeDeck, StopAnsweredYesGivesTheShortEnding) {
    Workspace ws;
    write_empty_catalogue(ws);
    // The fifth 0 declines end of data, which brings up the stop question; the last 1 answers it,
    // so no model name is needed.
    const RunResult run = ws.run("Sun\n0\n0\n0\n0\n0\n1\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ws.read("fort.1"), short_ending());
    EXPECT_EQ(run.out,
              "   star name     VTUR(bulence)? (yes=1/no=0)     PROF(ile)? (yes=1/no=0)      "
              "AVER(age)? (yes=1/no=0)     CURV(e)? (yes=1/no=0)      end of data for the "
              "lines? (yes=1/no=0)     stop ? (yes=1/no=0)  ");
}

// VTUR with one velocity and no replay, one line found, no at every
// section question, end of data, an empty model file.
TEST(WholeDeck, VturOneVelocityOneFoundLineEmptyModel) {
    Workspace ws;
    write_empty_catalogue(ws);
    // These literals join into a single record with one newline at its end, so the spacing inside
    // them matters.
    ws.write("fort.16",
             "   500.1234 -1.234 26.00    1234.567  1.0 a5D          21234.500  2.0 z5F       "
             "  8.10 -5.20 -7.30K88  1 2 56-0.050  0 0.000OTH1      OTH2        100  200   300"
             " 0.250\n");
    ws.write("model.dat", "");
    const RunResult run =
        ws.run("Sun\n1\n1\n2.5\n0\n1\n500.1234\n12.5\n26\n0\n0\n0\n0\n1\nmodel.dat\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    // The deck reorders the record: 1.0 now precedes 1234.567, and 26.00 follows 21234.500. The
    // empty model leaves nothing between END and the trailer.
    EXPECT_EQ(
        ws.read("fort.1"),
        card("VTUR") + "    1 2.50\n" +
            "LINE     12.50  500.1234 Sun                                                     \n"
            "  500.1234 -1.234  1.0    1234.567  2.0   21234.500    26.00a5D       z5F       \n"
            "  500.1234 151  8.10 -5.20 -7.30K88  1 2 56 -0.050  0  0.000OTH1      OTH2       "
            "0.250\n" +
            card("END") + trailer());
}

}  // namespace
}  // namespace kestrel::testing
