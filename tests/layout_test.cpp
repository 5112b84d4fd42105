// Record layouts: records built from a layout, records read by one, text
// variables written into, and the blank-extended text comparison.
#include "records/layout.h"
#include "rules/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kestrel::records;

struct Record {
    std::string text;
    bool line_end;
    bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Record& record) {
    return out << "[" << record.text << "]" << (record.line_end ? " + line end" : " (no line end)");
}

template <class... Items, class... Variables>
std::vector<Record> records_of(const Layout<Items...>& layout, const Variables&... variables) {
    std::vector<Record> records;
    format_records(
        [&records](std::string_view text, bool line_end) {
            records.push_back({std::string(text), line_end});
        },
        layout, variables...);
    return records;
}

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

// ---- Writing records -------------------------------------------------------

inline constexpr auto code_prompt = layout(blank(3), literal("code   "), no_line_end);
inline constexpr auto curv_prompt =
    layout(blank(3), literal("type nablog,minlog,dablog"), record_break, blank(3), no_line_end);
inline constexpr auto model_prompt = layout(record_break, record_break, record_break, blank(3),
                                            literal("model file ?  "), no_line_end);
inline constexpr auto line_header_card =
    layout(text(4), real(10, 2), real(10, 4), blank(1), text(56));

static_assert(decltype(code_prompt)::prompt && decltype(code_prompt)::variable_count == 0);
static_assert(decltype(model_prompt)::prompt);
static_assert(!decltype(line_header_card)::prompt);
static_assert(decltype(line_header_card)::variable_count == 4);

TEST(FormatRecords, PromptsEndWithoutALineEnd) {
    EXPECT_EQ(records_of(code_prompt), (std::vector<Record>{{"   code   ", false}}));
    // The second record is a blank run only: it is empty and has no line
    // end, so nothing at all is written for it.
    EXPECT_EQ(records_of(curv_prompt),
              (std::vector<Record>{{"   type nablog,minlog,dablog", true}, {"", false}}));
    EXPECT_EQ(
        records_of(model_prompt),
        (std::vector<Record>{{"", true}, {"", true}, {"", true}, {"   model file ?  ", false}}));
}

TEST(FormatRecords, BlankRunsOnlyMoveThePointer) {
    EXPECT_EQ(records_of(layout(literal("A"), blank(2), literal("B"))),
              (std::vector<Record>{{"A  B", true}}));
    // Blank columns that nothing follows are not part of the record.
    EXPECT_EQ(records_of(layout(literal("AB"), blank(5))), (std::vector<Record>{{"AB", true}}));
    EXPECT_EQ(records_of(layout(blank(4))), (std::vector<Record>{{"", true}}));
    EXPECT_EQ(records_of(layout(blank(2), blank(3))), (std::vector<Record>{{"", true}}));
    EXPECT_EQ(records_of(layout(literal("A"), record_break, blank(3), record_break, literal("C"))),
              (std::vector<Record>{{"A", true}, {"", true}, {"C", true}}));
    // A field after a blank run is preceded by blanks, also in column 1.
    const float value = 500.123456f;
    const auto records = records_of(layout(blank(1), real(10, 4)), value);
    EXPECT_EQ(records, (std::vector<Record>{{"   500.1234", true}}));
    EXPECT_EQ(records.at(0).text.size(), 11u);
}

TEST(FormatRecords, FieldsOfEachKindInOneRecord) {
    const Text<80> card = "LINE";
    const Text<80> star = "HD 140283 metal-poor subgiant";
    const float ew = 2.45f;
    const float wlobs = 500.1235f;
    EXPECT_EQ(records_of(line_header_card, card, ew, wlobs, star),
              (std::vector<Record>{
                  {"LINE      2.45  500.1235 " + std::string(star.view().substr(0, 56)), true}}));

    const std::int32_t small = 5;
    const std::int32_t wide = 123;
    const float negative = -0.00001f;
    EXPECT_EQ(records_of(layout(integer(3), integer(2), real(8, 3)), small, wide, negative),
              (std::vector<Record>{{"  5**  -0.000", true}}));
}

TEST(FormatRecords, TextFieldsFromTextVariables) {
    const Text<80> card = "AVER";
    EXPECT_EQ(records_of(layout(text(4)), card), (std::vector<Record>{{"AVER", true}}));
    // text_whole writes every declared character, trailing blanks included.
    EXPECT_EQ(records_of(layout(text_whole), card),
              (std::vector<Record>{{"AVER" + blanks(76), true}}));
    const Text<4> ref = "AB";
    EXPECT_EQ(records_of(layout(text(6), literal("|")), ref),
              (std::vector<Record>{{"  AB  |", true}}));  // wider: right-justified
    EXPECT_EQ(records_of(layout(text(1), blank(1), text_whole), ref, ref),
              (std::vector<Record>{{"A AB  ", true}}));
}

// ---- Reading records -------------------------------------------------------

// The catalogue record: 166 columns, two single blank columns skipped unread.
inline constexpr auto catalogue_record = kestrel::rules::line_catalogue::record;

static_assert(decltype(catalogue_record)::variable_count == 25);
static_assert(!decltype(catalogue_record)::prompt);

struct CatalogueLine {
    float wl = 1, gflog = 1, code = 1, e = 1, xj = 1;
    Text<10> label = "old";
    float ep = 1, xjp = 1;
    Text<10> labelp = "old";
    float gammar = 1, gammas = 1, gammaw = 1;
    Text<4> ref = "old";
    std::int32_t nblo = 1, nbup = 1, iso1 = 1;
    float x1 = 1;
    std::int32_t iso2 = 1;
    float x2 = 1;
    Text<10> other1 = "old", other2 = "old";
    std::int32_t lande = 1, landeg = 1, isoshift = 1;
    float alpha = 1;

    bool parse(std::string_view record) {
        return parse_record(record, catalogue_record, wl, gflog, code, e, xj, label, ep, xjp,
                            labelp, gammar, gammas, gammaw, ref, nblo, nbup, iso1, x1, iso2, x2,
                            other1, other2, lande, landeg, isoshift, alpha);
    }
};

// The fields of one catalogue record, column by column. The skipped columns
// hold an "x", which no numeric field would accept.
const std::string full_record = std::string("   500.1234") + " -1.234" + " 26.01" + "   12345.678" +
                                "  2.5" + "x" + "3d7 a4F   " + "   23456.789" + "  3.5" + "x" +
                                "3d6 4s e5D" + "  8.19" + " -5.63" + "  -751" + "K88Z" + " 0" +
                                "12" + " 56" + "-0.123" + "  7" + "  1234" + "OTHER ONE " +
                                "  other2  " + " 1234" + "-1234" + "   -56" + " 0.250";

TEST(ParseRecord, AWholeCatalogueRecord) {
    ASSERT_EQ(full_record.size(), 166u);
    CatalogueLine line;
    ASSERT_TRUE(line.parse(full_record));
    EXPECT_EQ(line.wl, 500.1234f);
    EXPECT_EQ(line.gflog, -1.234f);
    EXPECT_EQ(line.code, 26.01f);
    EXPECT_EQ(line.e, 12345.678f);
    EXPECT_EQ(line.xj, 2.5f);
    EXPECT_EQ(line.label.view(), "3d7 a4F   ");
    EXPECT_EQ(line.ep, 23456.789f);
    EXPECT_EQ(line.xjp, 3.5f);
    EXPECT_EQ(line.labelp.view(), "3d6 4s e5D");
    EXPECT_EQ(line.gammar, 8.19f);
    EXPECT_EQ(line.gammas, -5.63f);
    EXPECT_EQ(line.gammaw, -7.51f);  // implied decimals
    EXPECT_EQ(line.ref.view(), "K88Z");
    EXPECT_EQ(line.nblo, 0);
    EXPECT_EQ(line.nbup, 12);
    EXPECT_EQ(line.iso1, 56);
    EXPECT_EQ(line.x1, -0.123f);
    EXPECT_EQ(line.iso2, 7);
    EXPECT_EQ(line.x2, 1.234f);
    EXPECT_EQ(line.other1.view(), "OTHER ONE ");
    EXPECT_EQ(line.other2.view(), "  other2  ");
    EXPECT_EQ(line.lande, 1234);
    EXPECT_EQ(line.landeg, -1234);
    EXPECT_EQ(line.isoshift, -56);
    EXPECT_EQ(line.alpha, 0.25f);

    // Whatever follows the last field is ignored.
    CatalogueLine longer;
    ASSERT_TRUE(longer.parse(full_record + "*** not a field ***"));
    EXPECT_EQ(longer.alpha, 0.25f);
}

TEST(ParseRecord, ShortRecordsReadAsIfPaddedWithBlanks) {
    CatalogueLine line;
    ASSERT_TRUE(line.parse(full_record));

    // 160 columns: only ALPHA is missing.
    ASSERT_TRUE(line.parse(std::string_view(full_record).substr(0, 160)));
    EXPECT_EQ(line.isoshift, -56);
    EXPECT_EQ(line.alpha, 0.0f);

    // 100 columns: REF (99-102) keeps its two present columns, every field
    // after it reads as zero or blanks.
    ASSERT_TRUE(line.parse(full_record));
    ASSERT_TRUE(line.parse(std::string_view(full_record).substr(0, 100)));
    EXPECT_EQ(line.gammaw, -7.51f);
    EXPECT_EQ(line.ref.view(), "K8  ");
    EXPECT_EQ(line.nblo, 0);
    EXPECT_EQ(line.nbup, 0);
    EXPECT_EQ(line.iso1, 0);
    EXPECT_EQ(line.x1, 0.0f);
    EXPECT_EQ(line.iso2, 0);
    EXPECT_EQ(line.x2, 0.0f);
    EXPECT_EQ(line.other1.view(), blanks(10));
    EXPECT_EQ(line.other2.view(), blanks(10));
    EXPECT_EQ(line.lande, 0);
    EXPECT_EQ(line.landeg, 0);
    EXPECT_EQ(line.isoshift, 0);
    EXPECT_EQ(line.alpha, 0.0f);

    // 96 columns: GAMMAW (93-98) is read from "  -7": the missing columns
    // are blanks, which are not zeros, so the implied decimals make -0.07.
    ASSERT_TRUE(line.parse(std::string_view(full_record).substr(0, 96)));
    EXPECT_EQ(line.gammas, -5.63f);
    EXPECT_EQ(line.gammaw, -0.07f);
    EXPECT_EQ(line.ref.view(), blanks(4));

    // An empty record: every field zero or blank.
    ASSERT_TRUE(line.parse(""));
    EXPECT_EQ(line.wl, 0.0f);
    EXPECT_EQ(line.label.view(), blanks(10));
    EXPECT_EQ(line.alpha, 0.0f);
}

TEST(ParseRecord, AFieldThatBreaksTheInputRulesFailsTheRead) {
    struct Row {
        std::size_t column;  // 1-based, as in the column table
        std::string_view chars;
    };
    const Row rows[] = {
        {12, "*******"},                    // GFLOG as written when it overflowed
        {19, "26,01"},                      // CODE with a comma
        {1, "  500.12.3"}, {145, "12a34"},  // LANDE goes nowhere but is still converted
        {155, "\t   56"},                   // ISOSHIFT with a tab
        {161, "0.250E"},                    // no exponent digits
    };
    // Writes `chars` over the record from `column` on (1-based).
    const auto overwritten = [](std::size_t column, std::string_view chars) {
        std::string record = full_record;
        std::copy(chars.begin(), chars.end(),
                  record.begin() + static_cast<std::ptrdiff_t>(column - 1));
        return record;
    };
    for (const Row& row : rows) {
        const std::string record = overwritten(row.column, row.chars);
        CatalogueLine line;
        EXPECT_FALSE(line.parse(record)) << "[" << row.chars << "] at column " << row.column;
    }
    // The same text in a skipped column or a text field is read without complaint.
    const std::string record = overwritten(42, "***********");
    CatalogueLine line;
    EXPECT_TRUE(line.parse(record));
    EXPECT_EQ(line.label.view(), "**********");
}

TEST(ParseRecord, TextFieldsKeepTheirRightmostColumns) {
    Text<4> narrow;
    Text<4> wide;
    ASSERT_TRUE(parse_record("ABCDEFGHIJAB", layout(text(10), text(2)), narrow, wide));
    EXPECT_EQ(narrow.view(), "GHIJ");
    EXPECT_EQ(wide.view(), "AB  ");

    Text<80> line;
    ASSERT_TRUE(parse_record("STOP", layout(text_whole), line));
    EXPECT_EQ(line.view(), "STOP" + blanks(76));
    ASSERT_TRUE(parse_record("", layout(text_whole), line));
    EXPECT_EQ(line.view(), blanks(80));
}

// ---- Writing into a text variable and comparing texts -----------------------

TEST(WriteInto, TheTargetIsOneBlankRecordOfItsOwnLength) {
    const Text<80> c = "BEGIN MODEL";
    Text<5> modcard = "xxxxx";
    write_into(modcard, layout(text(5)), c);
    EXPECT_EQ(modcard.view(), "BEGIN");
    EXPECT_TRUE(modcard == "BEGIN");

    const Text<80> short_c = "BEGI";
    write_into(modcard, layout(text(5)), short_c);
    EXPECT_EQ(modcard.view(), "BEGI ");
    EXPECT_TRUE(modcard != "BEGIN");

    // A narrower record leaves the other columns blank, a wider one is cut.
    const Text<2> ab = "AB";
    write_into(modcard, layout(text(2)), ab);
    EXPECT_EQ(modcard.view(), "AB   ");
    write_into(modcard, layout(text(3)), ab);
    EXPECT_EQ(modcard.view(), " AB  ");
    write_into(modcard, layout(blank(1), text(2), blank(2)), ab);
    EXPECT_EQ(modcard.view(), " AB  ");
    write_into(modcard, layout(text_whole, text_whole, text_whole), ab, ab, ab);
    EXPECT_EQ(modcard.view(), "ABABA");
}

// Texts compare as if the shorter one were padded with blanks.
static_assert(Text<80>("AVER") == "AVER");
static_assert(Text<80>("AVER") == Text<4>("AVER"));
static_assert(Text<5>("BEGI") != Text<5>("BEGIN"));
static_assert(Text<5>("BEGI") == "BEGI ");

TEST(Text, ComparisonExtendsTheShorterWithBlanks) {
    Text<80> card = "AVER";
    EXPECT_TRUE(card == "AVER");
    EXPECT_TRUE("AVER" == card);
    EXPECT_TRUE(card == Text<4>("AVER"));
    EXPECT_TRUE(Text<4>("AVER") == card);
    EXPECT_TRUE(card == "AVER     ");
    EXPECT_TRUE(card != "AVERX");
    EXPECT_TRUE(card != "AVE");
    EXPECT_TRUE(card != " AVER");
    card = "AVER" + blanks(75) + "X";
    EXPECT_TRUE(card != "AVER");
    EXPECT_TRUE(Text<3>() == "");
    EXPECT_TRUE(Text<3>() == Text<80>());
    EXPECT_TRUE(Text<5>("BEGI ") != "BEGIN");
    EXPECT_TRUE(texts_equal("", "   "));
    EXPECT_FALSE(texts_equal("A", "a"));
}

TEST(Text, AssignmentCutsOrPads) {
    Text<4> t;
    EXPECT_EQ(t.view(), "    ");
    t = "ABCDEF";
    EXPECT_EQ(t.view(), "ABCD");
    t = "A";
    EXPECT_EQ(t.view(), "A   ");
    t = "";
    EXPECT_EQ(t.view(), "    ");
    t = std::string_view("A\0B", 3);
    EXPECT_EQ(t.view(), std::string_view("A\0B ", 4));
    const Text<6> from_literal = "AVER";
    EXPECT_EQ(from_literal.view(), "AVER  ");
}

}  // namespace
