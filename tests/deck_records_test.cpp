// The columns of every deck card kestrel writes from values: the velocity
// card, the CURV parameter card, the LINE header card and the two
// line-data cards (built here from their tables of fields, rules/cards.h,
// so that each test asserts its fields), and the 4-column replayed AVER
// card beside the 80-column section cards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

// The deck's lines, each without its line end.
std::vector<std::string> lines_of(const std::string& deck) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t to; (to = deck.find('\n', from)) != std::string::npos; from = to + 1) {
        lines.push_back(deck.substr(from, to - from));
    }
    return lines;
}

struct Card {
    const char* name;
    std::string answers;
    std::string card;  // without its line end
};

// The deck of a run on an empty catalogue that answers `answers` and stops.
std::string deck_of_short_run(const std::string& answers) {
    Workspace ws;
    write_empty_catalogue(ws);
    const RunResult run = ws.run(answers);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    return ws.read("fort.1");
}

// The velocity card: the count in 1-5, then one 5-column velocity with 2
// decimals per velocity, rounded from the value held, asterisks when it
// does not fit.
class VelocityCard : public ::testing::TestWithParam<Card> {};

TEST_P(VelocityCard, Columns) {
    const Card& c = GetParam();
    EXPECT_EQ(deck_of_short_run("Sun\n1\n" + c.answers + "\n0\n0\n0\n0\n0\n0\n1\n"),
              card("VTUR") + c.card + "\n" + short_ending());
}

INSTANTIATE_TEST_SUITE_P(
    Cards, VelocityCard,
    ::testing::Values(Card{"NoneIsFiveColumns", "0\n", "    0"},
                      Card{"NegativeCount", "-2\n", "   -2"},
                      Card{"CountTooWide", "-100000\n", "*****"},
                      Card{"OneIsTenColumns", "1\n1.5", "    1 1.50"},
                      Card{"TwoIsFifteenColumns", "2\n0.125 0.375", "    2 0.12 0.38"},
                      Card{"ThreeIsTwentyColumns", "3\n-1.5 99.99 100", "    3-1.5099.99*****"},
                      Card{"HeldValueRounded", "1\n1.005", "    1 1.00"}),
    RowName());

// The CURV parameter card: NABLOG in 1-5, FMINLOG in 6-13, DABLOG in 14-21.
class CurvParameterCard : public ::testing::TestWithParam<Card> {};

TEST_P(CurvParameterCard, Columns) {
    const Card& c = GetParam();
    EXPECT_EQ(deck_of_short_run("Sun\n0\n0\n0\n1\n" + c.answers + "\n0\n0\n1\n"),
              card("CURV") + c.card + "\n" + short_ending());
}

INSTANTIATE_TEST_SUITE_P(
    Cards, CurvParameterCard,
    ::testing::Values(Card{"Plain", "10 -2.5 0.1", "   10   -2.50    0.10"},
                      Card{"OverTwoLines", "10\n-2.5,0.1", "   10   -2.50    0.10"},
                      Card{"CountTruncated", "10.9 -0.004 1.005", "   10   -0.00    1.00"},
                      Card{"WidestThatFit", "-9999 99999.99 -9999.99", "-999999999.99-9999.99"},
                      Card{"TooWide", "123456 -9999.995 100000", "*********************"}),
    RowName());

// The LINE header card: "LINE", EW (2 decimals) before WLOBS (4 decimals),
// a blank, then the star name cut to its field; the columns of each field
// are the card's table's (rules/cards.h).
struct Header {
    const char* name;
    std::string star;
    std::string wavelength;
    std::string width;
    std::string ew;  // the columns of EW, WLOBS and STAR
    std::string wlobs;
    std::string star_field;
};

class LineHeaderCard : public ::testing::TestWithParam<Header> {};

TEST_P(LineHeaderCard, Columns) {
    const Header& h = GetParam();
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("model.dat", "");
    // The catalogue is empty: the header is the last card before the END.
    const RunResult run =
        ws.run(h.star + "\n0\n1\n1\n" + h.wavelength + "\n" + h.width + "\n1\nmodel.dat\n");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string header =
        card_of(rules::cards::line_header_fields, {{"CARD", {.text = "LINE"}},
                                                   {"EW", {.columns = h.ew}},
                                                   {"WLOBS", {.columns = h.wlobs}},
                                                   {"STAR", {.columns = h.star_field}}});
    EXPECT_EQ(ws.read("fort.1"), card("PROF") + header + card("END") + trailer());
}

INSTANTIATE_TEST_SUITE_P(
    Cards, LineHeaderCard,
    ::testing::Values(Header{"ShortStarNameBlankFilled", "Sun", "500.123456", "12.345",
                             "     12.35", "  500.1234", columns("Sun", 56)},
                      Header{
                          "LongStarNameCut",
                          "HD 140283 metal-poor subgiant, UVES 2003 run B, 16 exposures co-added",
                          "438.35", "7.5", "      7.50", "  438.3500",
                          "HD 140283 metal-poor subgiant, UVES 2003 run B, 16 expos"},
                      Header{"StarNameWithBlanksCommaAndSlash", "  Arcturus, 2/3", "-0.00001",
                             "0.125", "      0.12", "   -0.0000", columns("  Arcturus, 2/3", 56)},
                      Header{"FieldsTooWide", "Sun", "100000", "12345678.9", "**********",
                             "**********", columns("Sun", 56)}),
    RowName());

// The two line-data cards of a found line carry the matched catalogue
// record's values, each in the columns of its field in the cards' tables.
TEST(LineDataCards, ColumnsOfAFoundLine) {
    const CatalogueLine iron{.wl = 438.3545,
                             .gflog = -0.708,
                             .code = 26.00,
                             .e = 11976.239,
                             .xj = 5.0,
                             .label = "a 3F",
                             .ep = 34782.420,
                             .xjp = 4.0,
                             .labelp = "z3G  odd",
                             .gammar = 8.35,
                             .gammas = -5.52,
                             .gammaw = -7.51,
                             .ref = "K09",
                             .nblo = 12,
                             .nbup = 3,
                             .iso1 = 56,
                             .x1 = -0.057,
                             .iso2 = 54,
                             .x2 = -1.237,
                             .other1 = "1.08 1.33",
                             .other2 = "HFS",
                             .lande = 1083,
                             .landeg = 1333,
                             .isoshift = -12,
                             .alpha = 0.236};
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("fort.15", catalogue({iron}));
    ws.write("model.dat", "");
    const RunResult run = ws.run("Sun\n0\n1\n1\n438.354\n8.1\n26\n0\n0\n0\n1\nmodel.dat\n");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto lines = lines_of(ws.read("fort.1"));
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines[1] + "\n", header_card(8.1, 438.354, "Sun"));
    const FieldValues values = line_data_values(iron, 151);
    EXPECT_EQ(lines[2] + "\n", card_of(rules::cards::first_line_data_fields, values));
    EXPECT_EQ(lines[3] + "\n", card_of(rules::cards::second_line_data_fields, values));
    // EP 34782.420 is held as 34782.421875 and printed so.
    EXPECT_EQ(field_of(lines[2], rules::cards::first_line_data_fields, "EP"), "   34782.422");
    // The labels, the reference and OTHER1/OTHER2 are written whole.
    EXPECT_EQ(field_of(lines[2], rules::cards::first_line_data_fields, "LABELP"), "z3G  odd  ");
    EXPECT_EQ(field_of(lines[3], rules::cards::second_line_data_fields, "OTHER1"), "1.08 1.33 ");
}

// Values too wide for a deck field are written as asterisks and the cards
// keep their lengths: a wavelength of 99999.9999 is held as 100000.0, an
// energy of 1234567890.0 needs 14 columns, the code 9999.9 gives the
// species index 60079.
TEST(LineDataCards, FieldsTooWideBecomeAsterisks) {
    std::string record = CatalogueLine{.wl = 99999.9999, .code = 9.9, .ref = "XX"}.record();
    record.replace(18, 6, "9999.9");         // CODE, columns 19-24
    record.replace(24, 12, "1234567890.0");  // E, columns 25-36
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write(catalogue_file_name(catalogue_units.back()), record + "\n");  // the highest band
    ws.write("model.dat", "");
    const RunResult run = ws.run("Sun\n0\n1\n1\n100000\n1\n9999.9\n0\n0\n0\n1\nmodel.dat\n");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto lines = lines_of(ws.read("fort.1"));
    ASSERT_GE(lines.size(), 4U);
    const auto& first = rules::cards::first_line_data_fields;
    const auto& second = rules::cards::second_line_data_fields;
    EXPECT_EQ(field_of(lines[2], first, "WL"), "**********");
    EXPECT_EQ(field_of(lines[2], first, "E"), "************");
    EXPECT_EQ(field_of(lines[2], first, "CODE"), "  9999.90");
    EXPECT_EQ(field_of(lines[3], second, "WL"), "**********");
    EXPECT_EQ(field_of(lines[3], second, "NELION"), "****");
    // Every other field as its value gives it, each card as long as its table.
    const FieldValues values = {{"WL", {.columns = "**********"}},
                                {"E", {.columns = "************"}},
                                {"CODE", {.number = 9999.9}},
                                {"NELION", {.columns = "****"}},
                                {"REF", {.text = "XX"}}};
    EXPECT_EQ(lines[2] + "\n", card_of(first, values));
    EXPECT_EQ(lines[3] + "\n", card_of(second, values));
    EXPECT_NE(ws.read("inplines.dat").find("\n 60079\n"), std::string::npos);
}

// Section cards are 80 columns whoever writes them; the replayed AVER card
// is 4.
TEST(SectionCards, ReplayedAverIsFourColumnsBesideTheEightyColumnCards) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("inplines.dat", "AVER\n");
    ws.write("model.dat", "");
    const RunResult run = ws.run("Sun\n1\n0\n\n1\n0\n1\n0\n1\n0\n0\n1\n1 2 3\n0\n1\nmodel.dat\n");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto lines = lines_of(ws.read("fort.1"));
    const std::vector<std::string> expected = {columns("VTUR", 80),
                                               "    0",
                                               "AVER",
                                               columns("PROF", 80),
                                               columns("AVER", 80),
                                               columns("CURV", 80),
                                               "    1    2.00    3.00",
                                               columns("END", 80),
                                               columns("MOLECULES ON", 80),
                                               columns("READ MOLECULES", 80),
                                               columns("OPACITY ON HLINES", 80),
                                               columns("BEGIN", 80),
                                               columns("END", 80),
                                               columns("STOP", 80)};
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace kestrel::testing
