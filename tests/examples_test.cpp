// The samples shipped in examples/: the sample dialogue (answers.txt) run on
// the sample catalogue, saved line file and model writes the deck and the
// saved line file kept in examples/expected/, byte for byte. This is the run
// that `cmake --workflow --preset demo` shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

const std::filesystem::path examples = KESTREL_EXAMPLES_DIR;

std::string sample(const std::filesystem::path& name) {
    std::ifstream in(examples / name, std::ios::binary);
    if (!in) ADD_FAILURE() << "missing sample file " << (examples / name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string catalogue_file(int unit) {
    return "catalogue/fort." + std::to_string(unit);
}

void expect_the_sample_run(const Workspace& ws, const RunResult& run, const std::string& deck) {
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.ends_with("\n\n\n   type the name of the model file ")) << run.out;
    EXPECT_EQ(ws.read(deck), sample("expected/fort.1"));
    // The replayed entries stay; the lines and section cards of this run
    // follow them.
    EXPECT_EQ(ws.read("inplines.dat"), sample("expected/inplines.dat"));
}

// As the demo runs it: every file copied into the working directory under
// its default name, the answers read from a file.
TEST(Examples, SampleDialogueInADirectoryOfItsOwn) {
    Workspace ws;
    for (const int unit : catalogue_units)
        ws.write(catalogue_file_name(unit), sample(catalogue_file(unit)));
    ws.write("inplines.dat", sample("inplines.dat"));
    ws.write("sun.dat", sample("model/sun.dat"));
    const RunResult run = ws.run(sample("answers.txt"), Input::regular_file);
    expect_the_sample_run(ws, run, "fort.1");
}

// As the README shows for a catalogue kept elsewhere: the band files named
// by the FORT variables of their units and read where they are, the deck
// named by FORT1, the answers through a pipe.
TEST(Examples, SampleDialogueWithFilesNamedByTheEnvironment) {
    Workspace ws;
    for (const int unit : catalogue_units)
        ws.set_env("FORT" + std::to_string(unit), (examples / catalogue_file(unit)).string());
    ws.set_env("FORT1", "sample.deck");
    ws.write("inplines.dat", sample("inplines.dat"));
    ws.write("sun.dat", sample("model/sun.dat"));
    const RunResult run = ws.run(sample("answers.txt"), Input::pipe);
    expect_the_sample_run(ws, run, "sample.deck");
    EXPECT_FALSE(ws.exists("fort.1"));
}

}  // namespace
}  // namespace kestrel::testing
