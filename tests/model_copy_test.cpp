// The model copy on the normal end: which model records reach the deck and
// how, the 500-record limit, the trailer, and a model file that cannot be
// opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

// No VTUR, no section, end of data: the model file prompt follows.
const std::string to_model_prompt = "Sun\n0\n0\n0\n0\n1\n";

struct Model {
    const char* name;
    std::string file;    // the model file
    std::string copied;  // the copied model records in the deck
};

class ModelCopy : public ::testing::TestWithParam<Model> {};

TEST_P(ModelCopy, DeckEndsWithTheCopyAndTheTrailer) {
    const Model& m = GetParam();
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("model.dat", m.file);
    const RunResult run = ws.run(to_model_prompt + "model.dat\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ws.read("fort.1"), card("END") + m.copied + trailer());
    EXPECT_EQ(ws.read("model.dat"), m.file);
}

// "R" and the record number.
std::string record_name(int number) {
    std::string name = "R";
    name += std::to_string(number);
    return name;
}

// Numbered records "R1" to "Rn", each replaced by `begin` at the given
// record numbers.
std::string numbered(int count, std::initializer_list<int> begins = {},
                     const std::string& begin = "BEGIN") {
    std::string file;
    for (int i = 1; i <= count; ++i) {
        const bool is_begin = std::find(begins.begin(), begins.end(), i) != begins.end();
        file += is_begin ? begin : record_name(i);
        file += '\n';
    }
    return file;
}

// The cards of records "R1" to "Rn" but those at the given numbers.
std::string numbered_cards(int count, std::initializer_list<int> skipped = {}) {
    std::string cards;
    for (int i = 1; i <= count; ++i) {
        if (std::find(skipped.begin(), skipped.end(), i) == skipped.end()) {
            cards += card(record_name(i));
        }
    }
    return cards;
}

// A record of exactly 80 columns.
const std::string eighty =
    "TEFF  5777.  GRAVITY 4.44  LTE  SOLAR ABUNDANCES  PLANE-PARALLEL  ATLAS SUN 2003";

INSTANTIATE_TEST_SUITE_P(
    Models, ModelCopy,
    ::testing::Values(
        Model{"Empty", "", ""},
        // Columns 1-5 reading BEGIN drop the record, whatever follows.
        Model{"BeginRecordsDropped", "BEGIN\nBEGIN  ITERATION 1\nBEGINNING\nTITLE\nBEGIN\r\n",
              card("TITLE")},
        Model{"LookAlikesCopied", " BEGIN\nbegin\nBEGI \nBEGI\nBEG\nBegin\nB E G I N\n\tBEGIN\n",
              card(" BEGIN") + card("begin") + card("BEGI") + card("BEGI") + card("BEG") +
                  card("Begin") + card("B E G I N") + card("\tBEGIN")},
        // A record is copied as its first 80 columns, blank-padded.
        Model{"LongRecordsCut", eighty + "XYZ 12345\n" + eighty + "\n",
              eighty + "\n" + eighty + "\n"},
        Model{"ShortAndEmptyRecordsPadded", "A\n\n   \nREAD DECK6 72\n",
              card("A") + card("") + card("") + card("READ DECK6 72")},
        Model{"CarriageReturnsBeforeLineFeedsDropped", "A\r\nB\r\n\r\n",
              card("A") + card("B") + card("")},
        Model{"LastRecordWithoutLineFeed", "A\nB", card("A") + card("B")},
        // At most 500 records are read; dropped BEGIN records count.
        Model{"FiveHundredRecords", numbered(500), numbered_cards(500)},
        Model{"SixHundredRecords", numbered(600), numbered_cards(500)},
        Model{"TenBeginRecordsAmongTheFirst500",
              numbered(600, {1, 2, 50, 99, 100, 250, 251, 400, 499, 500}),
              numbered_cards(500, {1, 2, 50, 99, 100, 250, 251, 400, 499, 500})},
        Model{"BeginRecordsAfterThe500th", numbered(502, {501, 502}), numbered_cards(500)}),
    RowName());

// The name is the answer line with leading and trailing blanks dropped.
TEST(ModelCopy, NameWithBlanksAround) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("model.dat", "ONE RECORD\n");
    const RunResult run = ws.run(to_model_prompt + "   model.dat   \n");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, shown({prompt::star, prompt::vtur, prompt::prof, prompt::aver, prompt::curv,
                              prompt::end_of_data, prompt::model}));
    EXPECT_EQ(ws.read("fort.1"), card("END") + card("ONE RECORD") + trailer());
}

// A model file that cannot be opened, or no answer at all, ends the run
// with its report; the deck keeps everything up to the first END card.
TEST(ModelCopy, FailuresLeaveTheDeckAtTheFirstEnd) {
    struct Case {
        const char* answer;
        int status;
        std::string report;
    };
    for (const Case& k : {Case{"missing.dat\n", 29, "file not found, unit 3, file "},
                          Case{"\n", 43, "file name specification error, unit 3, file "},
                          Case{"", 24, "end-of-file during read, unit -3, file \"Unknown\""}}) {
        SCOPED_TRACE(k.status);
        Workspace ws;
        write_empty_catalogue(ws);
        const RunResult run = ws.run(to_model_prompt + k.answer);
        EXPECT_EQ(run.exit_status, k.status);
        EXPECT_NE(run.err.find("forrtl: severe (" + std::to_string(k.status) + "): " + k.report),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ws.read("fort.1"), card("END"));
    }
}

}  // namespace
}  // namespace kestrel::testing
