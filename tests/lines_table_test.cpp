// The table of measured lines: its rows, its section headers in the order
// one pass of the dialogue gives them, and the answers kestrel would refuse.
#include "rules/lines_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::deck {
namespace {

using Kind = TableRow::Kind;

// Each row is read on its own: the text from # on is dropped, and the number of words left
// decides. Two words are a wavelength and a code, three have the width between them; one or four
// are malformed.
TEST(TableRow, LinesHeadersCommentsAndMalformedRows) {
    // For a header, words holds only what follows the header word, so PROF expects none and CURV
    // its three parameters. A malformed row still gives back its words.
    struct Case {
        const char* text;
        Kind kind;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", Kind::blank, {}},
        {"   # wavelength width code", Kind::blank, {}},
        {"500.1234 12.5 26.00   # Fe I", Kind::line, {"500.1234", "12.5", "26.00"}},
        {"500.1234\t26.00", Kind::line, {"500.1234", "26.00"}},
        {"PROF", Kind::header, {}},
        {"aver  # the second group", Kind::header, {}},
        {"CURV 3 -7.5 0.5", Kind::header, {"3", "-7.5", "0.5"}},
        {"CURV 3 -7.5", Kind::malformed, {"3", "-7.5"}},
        {"PROF 1", Kind::malformed, {"1"}},
        {"500.1234", Kind::malformed, {"500.1234"}},
        {"500.1 12.5 26.00 extra", Kind::malformed, {"500.1", "12.5", "26.00", "extra"}},
    };
    for (const Case& c : cases) {
        const TableRow row = read_table_row(c.text);
        EXPECT_EQ(row.kind, c.kind) << c.text;
        EXPECT_EQ(row.words, c.words) << c.text;
        // The problem text is filled in exactly when the row is malformed, so an empty one means
        // the row can be used.
        EXPECT_EQ(row.problem.empty(), c.kind != Kind::malformed) << c.text;
    }
    EXPECT_EQ(read_table_row("CURV 1 2 3").section, TableSection::curv);
    EXPECT_TRUE(read_table_row("curv").header_word);
}

TEST(SectionOrder, OnePassGivesProfThenAverSectionsThenCurv) {
    using S = TableSection;
    // A section may be left out, and AVER alone may repeat.
    const std::vector<std::vector<S>> possible = {
        {S::prof}, {S::aver, S::aver, S::aver}, {S::prof, S::aver, S::curv}, {S::curv},
        {S::prof, S::curv}};
    for (const auto& sections : possible) {
        // The order carries over from one enter to the next, so each sequence needs a fresh
        // object.
        SectionOrder order;
        for (const S s : sections)
            EXPECT_EQ(order.enter(s), "");
    }
    const std::vector<std::vector<S>> impossible = {
        {S::aver, S::prof}, {S::prof, S::prof}, {S::curv, S::aver}, {S::curv, S::curv},
        {S::curv, S::prof}};
    for (const auto& sections : impossible) {
        SectionOrder order;
        // The first section must be accepted, which shows that the refusal comes from what follows
        // it.
        EXPECT_EQ(order.enter(sections[0]), "");
        EXPECT_NE(order.enter(sections[1]), "");
        // A refused section still becomes the current one: after AVER and a refused PROF,
        // current() gives PROF.
        EXPECT_EQ(order.current(), sections[1]);
    }
}

// An empty string means the answer is accepted; otherwise only a part of the message is compared,
// so its wording may change around that part.
TEST(RefusedAnswers, AsKestrelsReaderWouldRefuseThem) {
    EXPECT_EQ(refused_answer("500.1234", "wavelength"), "");
    EXPECT_EQ(refused_answer("5e2", "wavelength"), "");
    EXPECT_NE(refused_answer("500.1x", "wavelength").find("report 59"), std::string::npos);
    EXPECT_NE(refused_answer("abc", "code").find("report 59"), std::string::npos);
    // A lone comma is not a failed conversion but an answer without a value, so it has its own
    // message.
    EXPECT_NE(refused_answer(",", "code").find("gives no value"), std::string::npos);
    EXPECT_EQ(refused_curv_parameters({"3", "-7.5", "0.5"}), "");
    EXPECT_NE(refused_curv_parameters({"3", "-7.5"}).find("too few values"), std::string::npos);
    EXPECT_NE(refused_curv_parameters({"3", "x", "0.5"}).find("report"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::deck
