// The catalogue record as one table: the layout, the names, the meanings and
// the field access all come from it, and the end-to-end tests' own writer of
// catalogue lines (the test vocabulary) agrees with it column for column.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>

#include "records/layout.h"
#include "rules/catalogue.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

namespace line_catalogue = rules::line_catalogue;
using Kind = records::ItemSpan::Kind;

using line_catalogue::record_width;

// A record written by `layout` from `line`'s fields.
std::string written(const line_catalogue::Line& line) {
    std::string record;
    std::apply(
        [&](const auto&... fields) {
            records::format_records([&](std::string_view r, bool) { record = r; },
                                    line_catalogue::record, fields...);
        },
        line_catalogue::fields_of(line));
    return record;
}

// Every field named, every blank run not; the fields' members in layout
// order; WL and CODE where the lookup looks for them.
TEST(CatalogueRecord, EveryFieldIsNamedAndFillsItsMember) {
    std::size_t named = 0;
    for (std::size_t item = 0; item < line_catalogue::spans.size(); ++item) {
        const bool blank = line_catalogue::spans[item].kind == Kind::blank;
        EXPECT_EQ(line_catalogue::item_names[item].empty(), blank) << item;
        named += blank ? 0 : 1;
    }
    EXPECT_EQ(named, std::tuple_size_v<decltype(line_catalogue::fields_of(
                         std::declval<line_catalogue::Line&>()))>);
    EXPECT_EQ(line_catalogue::item_names[line_catalogue::wavelength_item], "WL");
    EXPECT_EQ(line_catalogue::item_names[line_catalogue::code_item], "CODE");
    EXPECT_EQ(line_catalogue::spans[line_catalogue::wavelength_item].width,
              static_cast<std::size_t>(line_catalogue::wavelength_field.width));
    EXPECT_EQ(line_catalogue::spans[line_catalogue::code_item].column, line_catalogue::code_column);
}

// The vocabulary's catalogue line, read by the record's table and written
// back by it, is the same record: its fields stand in the same columns.
// The values are exact in single precision, so no rounding hides a shift.
TEST(CatalogueRecord, TheTestVocabularyWritesTheSameColumns) {
    const CatalogueLine line{.wl = 512.25,
                             .gflog = -1.5,
                             .code = 26.5,
                             .e = 12345.5,
                             .xj = 2.5,
                             .label = "a5D",
                             .ep = 32345.25,
                             .xjp = 3.5,
                             .labelp = "z5F",
                             .gammar = 8.25,
                             .gammas = -5.5,
                             .gammaw = -7.75,
                             .ref = "K88",
                             .nblo = 3,
                             .nbup = 7,
                             .iso1 = 56,
                             .x1 = -0.125,
                             .iso2 = 54,
                             .x2 = -1.25,
                             .other1 = "BLEND",
                             .other2 = "PRED",
                             .lande = 1500,
                             .landeg = 1250,
                             .isoshift = -321,
                             .alpha = 0.25};
    const std::string record = line.record();
    EXPECT_EQ(record.size(), record_width);
    line_catalogue::Line read;
    ASSERT_TRUE(line_catalogue::read_fields(record, read)) << record;
    EXPECT_EQ(written(read), record);
    EXPECT_EQ(read.WL, 512.25f);
    EXPECT_EQ(read.ALPHA, 0.25f);
}

}  // namespace
}  // namespace kestrel::testing
