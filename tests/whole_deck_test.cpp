// Whole decks, written by whole dialogues, compared byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "kestrel_process.h"

namespace kestrel::testing {
namespace {

std::string card(std::string_view text) {
    std::string line(text);
    line.resize(80, ' ');
    return line + "\n";
}

TEST(WholeDeck, NoSectionsThenModelOfThreeRecords) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("model.dat", "TEFF   5777.  GRAVITY 4.44\nTITLE SUN\nREAD DECK6 72\n");
    const RunResult run = ws.run("Sun\n0\n0\n0\n0\n1\nmodel.dat\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ws.read("fort.1"), card("END") + card("TEFF   5777.  GRAVITY 4.44") +
                                     card("TITLE SUN") + card("READ DECK6 72") +
                                     card("MOLECULES ON") + card("READ MOLECULES") +
                                     card("OPACITY ON HLINES") + card("BEGIN") + card("END") +
                                     card("STOP"));
}

TEST(WholeDeck, StopAnsweredYesGivesTheShortEnding) {
    Workspace ws;
    write_empty_catalogue(ws);
    const RunResult run = ws.run("Sun\n0\n0\n0\n0\n0\n1\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ws.read("fort.1"), card("END") + card("STOP"));
    EXPECT_EQ(run.out,
              "   star name     VTUR(bulence)? (yes=1/no=0)     PROF(ile)? (yes=1/no=0)      "
              "AVER(age)? (yes=1/no=0)     CURV(e)? (yes=1/no=0)      end of data for the "
              "lines? (yes=1/no=0)     stop ? (yes=1/no=0)  ");
}

}  // namespace
}  // namespace kestrel::testing
