// The command line: `kestrel --help` and `kestrel --version`, each alone,
// print on standard output and end with status 0 without opening, creating
// or changing any file; any other command line is ignored, as it always
// has been.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kestrel/version.h"
#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;

// Every file of the workspace and what it holds.
std::map<std::string, std::string> files_of(const Workspace& ws) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(ws.dir())) {
        const std::string name = fs::relative(entry.path(), ws.dir()).string();
        files[name] = entry.is_regular_file() ? ws.read(name) : "(directory)";
    }
    return files;
}

// A directory where a session has been run: a deck left behind, saved lines
// and their backup, a transcript and its backup.
void prepare(const Workspace& ws) {
    write_catalogue_with_found_line(ws);
    ws.write("fort.1", "an earlier deck\n");
    ws.write("inplines.dat", found_line_saved_entry);
    ws.write("inplines.dat~", "AVER\n");
    ws.write("kestrel-answers.txt", "Sun\n");
    ws.write("kestrel-answers.txt~", "Vega\n");
}

struct Option {
    const char* name;
    std::string argument;
};

class OptionAlone : public ::testing::TestWithParam<Option> {};

TEST_P(OptionAlone, PrintsAndTouchesNoFile) {
    for (const bool on_a_terminal : {false, true}) {
        SCOPED_TRACE(on_a_terminal ? "on a terminal" : "on a pipe");
        Workspace ws;
        prepare(ws);
        const auto before = files_of(ws);
        ws.use_arguments({GetParam().argument});
        const RunResult run = on_a_terminal ? ws.start_on_terminal()->wait() : ws.run("Sun\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(files_of(ws), before);
        if (GetParam().argument == "--version") {
            EXPECT_EQ(run.out, "kestrel " + std::string(kestrel::version) + "\n");
        } else {
            EXPECT_TRUE(run.out.starts_with("Usage: kestrel [--help | --version]\n")) << run.out;
            for (const char* told : {"inplines.dat~", "kestrel-answers.txt~", "man kestrel"}) {
                EXPECT_NE(run.out.find(told), std::string::npos) << told;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Options, OptionAlone,
                         ::testing::Values(Option{"Help", "--help"},
                                           Option{"Version", "--version"}),
                         RowName());

// Anything else on the command line is ignored: the dialogue runs as
// without arguments.
TEST(CommandLine, OtherArgumentsAreIgnored) {
    const std::string answers = "Sun\n0\n0\n0\n0\n0\n1\n";
    Workspace plain;
    write_empty_catalogue(plain);
    const RunResult expected = plain.run(answers);
    ASSERT_EQ(expected.exit_status, 0);
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"-h"},
                                               {"--HELP"},
                                               {"help"},
                                               {"--help="},
                                               {"--versions"},
                                               {""},
                                               {"--help", "--version"},
                                               {"--version", "extra"},
                                               {"deck.dat", "--help"}}) {
        SCOPED_TRACE(arguments.front() + " and " + std::to_string(arguments.size() - 1) + " more");
        Workspace ws;
        write_empty_catalogue(ws);
        ws.use_arguments(arguments);
        const RunResult run = ws.run(answers);
        EXPECT_EQ(run.out, expected.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(ws.read("fort.1"), plain.read("fort.1"));
    }
}

}  // namespace
}  // namespace kestrel::testing
