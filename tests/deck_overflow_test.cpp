// Values the deck's cards cannot hold: the directory check's quick look at
// a plain record never hides a value the exact rule (the value converted,
// then written in its card's columns) finds too wide, and with the closer
// look behind it gives the exact rule's verdict.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "records/fields.h"
#include "records/plain_lines.h"
#include "records/read_block.h"
#include "records/wide_instructions.h"
#include "rules/catalogue_scan.h"
#include "rules/deck_overflow.h"
#include "rules/unreadable_field.h"

namespace kestrel::rules {
namespace {

namespace catalogue = line_catalogue;

// The exact rule: the field's value as the input rules read it, written in
// the card's columns.
bool exact(std::string_view record, const DeckColumn& column) {
    float value = 0;
    if (!records::read_real(catalogue::item_text(record, column.item),
                            catalogue::spans[column.item].decimals, value)) {
        return false;
    }
    return overflows(value, column);
}

#if defined(KESTREL_HAS_AVX2_PATH)
// The directory check's quick look at a plain record as its lines are
// checked in place, 32 columns at a time: the second of two lines of
// `columns` (the first is found by its line feed, the second in place).
bool fits_in_place(std::string_view columns) {
    std::string text;
    for (int n = 0; n < 2; ++n)
        text.append(columns).push_back('\n');
    const std::size_t size = text.size();
    text.append(records::read_slack, ' ');
    records::LineShape shape;
    std::array<records::BlockLine, 2> lines;
    const std::size_t taken = records::take_lines(std::string_view(text).substr(0, size),
                                                  plain_masks_asking_fit(), shape, lines);
    EXPECT_EQ(taken, 2u);
    EXPECT_TRUE(lines[1].plain);
    return lines[1].asked && plain_asked_record_fits(columns);
}
#endif

// The directory check's verdict on a plain record.
bool quick(std::string_view columns, const DeckColumn& column) {
    const bool fits = plain_record_fits(columns);
#if defined(KESTREL_HAS_AVX2_PATH)
    // Where the lines are checked in place, the same look (an empty line is
    // checked alone).
    if (records::has_avx2 && !columns.empty()) {
        EXPECT_EQ(fits_in_place(columns), fits) << columns;
    }
#endif
    if (fits || plain_field_fits(columns, column)) return false;
    return overflows(columns, column);
}

// A blank record of the whole layout with `text` right-justified in the
// columns of `column`'s field; empty when it does not fit there.
std::string record_with(const DeckColumn& column, const std::string& text) {
    const records::ItemSpan& span = catalogue::spans[column.item];
    if (text.size() > span.width) return {};
    std::string record(catalogue::record_width, ' ');
    record.replace(span.column + span.width - text.size(), text.size(), text);
    return record;
}

// Compares both verdicts on the record, and on the record cut to 160
// columns as public lists cut theirs. False when it is not plain.
bool compare(const DeckColumn& column, const std::string& text) {
    const std::string record = record_with(column, text);
    if (record.empty() || !plain_record.plain(record)) return false;
    for (const std::string_view columns :
         {std::string_view(record), std::string_view(record).substr(0, 160)}) {
        EXPECT_EQ(quick(columns, column), exact(columns, column))
            << field_name(column) << " \"" << text << "\" in " << columns.size() << " columns";
    }
    return true;
}

TEST(DeckOverflow, EdgeValuesGetTheExactVerdict) {
    const char* const texts[] = {
        "",           "0",          ".5",        "-.5",       "1234.5",      "999.99",
        "99.999",     "-99.99",     "-9.999",    "99.995",    "99.9949",     "-99.995",
        "1000",       "12",         "999999",    "-99999",    "-0.001",      "-0.0001",
        "9999999.99", "99999.995",  "-9999.99",  "9.9999",    "99.9999",     "-9.99995",
        "1.",         "-1.",        "123.",      "1234.",     "99999.",      "99999.9",
        "999.9995",   "9999.9995",  "12345.678", "-1234.567", "9999999.999", "99999999",
        "-9999999.",  "99999.9999", "0.0001",    "-.0005",    "+99.99",      "+999.9",
        "-123.45",    "12.3456",    "1.23456",   "123.456",   "-12.345",     "-123.456",
        "12.5",       "-5.43",      "-0.123",    "0.300",     "1.000",       "-1.5",
        "99.",        "-9."};
    std::size_t plain = 0;
    for (const DeckColumn& column : deck_columns()) {
        for (const char* text : texts)
            if (compare(column, text)) ++plain;
    }
    EXPECT_GT(plain, 300u);
    // A value that overflows is found through the quick look.
    const DeckColumn gammaw = deck_columns()[9];
    ASSERT_EQ(field_name(gammaw), "GAMMAW");
    EXPECT_TRUE(quick(record_with(gammaw, "1234.5"), gammaw));
    EXPECT_TRUE(quick(record_with(gammaw, "999.995"), gammaw) ||
                record_with(gammaw, "999.995").empty());
}

TEST(DeckOverflow, RandomPlainFieldsGetTheExactVerdict) {
    std::mt19937_64 random(28);
    std::size_t plain = 0;
    for (const DeckColumn& column : deck_columns()) {
        const std::size_t width = catalogue::spans[column.item].width;
        for (int n = 0; n < 40'000; ++n) {
            std::string text = random() % 3 == 0 ? "-" : "";
            const std::size_t digits = 1 + random() % width;
            const std::size_t point = random() % (digits + 2);  // beyond the digits: none
            for (std::size_t k = 0; k < digits; ++k) {
                if (k == point) text += '.';
                // Nines most often, where rounding carries.
                text += random() % 2 == 0 ? '9' : static_cast<char>('0' + random() % 10);
            }
            if (point == digits) text += '.';
            if (compare(column, text)) ++plain;
            if (::testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GT(plain, 100'000u);
}

TEST(DeckOverflow, RecordsAsTheCatalogueWritesThemPassTheQuickLook) {
    // Every field with the catalogue's own decimals, as kestrel-catalogue
    // writes it: the quick look alone decides.
    std::string record(catalogue::record_width, ' ');
    const auto put = [&](std::string_view name, float value) {
        for (std::size_t at = 0; at < catalogue::spans.size(); ++at) {
            if (catalogue::item_names[at] != name) continue;
            const records::ItemSpan& span = catalogue::spans[at];
            records::write_real(record.data() + span.column, static_cast<int>(span.width),
                                span.decimals, value);
        }
    };
    put("WL", 614.1713f);
    put("GFLOG", -1.234f);
    put("CODE", 26.01f);
    put("E", 23317.633f);
    put("XJ", 2.5f);
    put("EP", 39606.355f);
    put("XJP", 3.5f);
    put("GAMMAR", 8.12f);
    put("GAMMAS", -5.43f);
    put("GAMMAW", -7.65f);
    put("X1", -0.123f);
    put("X2", 0.0f);
    put("ALPHA", 0.25f);
    ASSERT_TRUE(plain_record.plain(record)) << record;
    EXPECT_TRUE(plain_record_fits(record)) << record;
    EXPECT_TRUE(plain_record_fits(std::string_view(record).substr(0, 160)));
#if defined(KESTREL_HAS_AVX2_PATH)
    if (records::has_avx2) {
        EXPECT_TRUE(fits_in_place(record));
        EXPECT_TRUE(fits_in_place(std::string_view(record).substr(0, 160)));
    }
#endif
    // A packed van der Waals value does not.
    put("GAMMAW", 1234.5f);
    EXPECT_FALSE(plain_record_fits(record)) << record;
}

}  // namespace
}  // namespace kestrel::rules
