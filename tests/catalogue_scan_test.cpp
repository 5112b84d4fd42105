// The catalogue scan's quick examination of a record against the plain
// conversion of the whole record by its layout: on generated records, valid
// ones and ones broken one character at a time in every column, both must
// give the same verdict (unreadable, no match, match) and, on a match, the
// same values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"
#include "records/fields.h"
#include "records/plain_fields.h"

namespace kestrel::deck {
namespace {

std::string fixed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string fixed(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A realistic 166-column record in the catalogue's columns.
std::string catalogue_line(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double codes[] = {26.00, 26.01, 22.00, 8.00, 11.00, 606.00, 1.00};
    std::string r;
    r += fixed("%11.4f", 500.0 + 100.0 * unit(rng));           // WL
    r += fixed("%7.3f", -6.0 + 7.0 * unit(rng));               // GFLOG
    r += fixed("%6.2f", codes[rng() % 7]);                     // CODE
    r += fixed("%12.3f", 60000.0 * unit(rng));                 // E
    r += fixed("%5.1f", static_cast<double>(rng() % 19) / 2);  // XJ
    r += " a5D       ";                                        // LABEL
    r += fixed("%12.3f", 80000.0 * unit(rng));                 // EP
    r += fixed("%5.1f", static_cast<double>(rng() % 19) / 2);  // XJP
    r += " z5F       ";                                        // LABELP
    r += fixed("%6.2f", 6.0 + 3.0 * unit(rng));                // GAMMAR
    r += fixed("%6.2f", -7.0 + 3.0 * unit(rng));               // GAMMAS
    r += fixed("%6.2f", -8.0 + 2.0 * unit(rng));               // GAMMAW
    r += "K09 ";                                               // REF
    r += fixed("%2d", static_cast<int>(rng() % 10));           // NBLO
    r += fixed("%2d", static_cast<int>(rng() % 10));           // NBUP
    r += fixed("%3d", static_cast<int>(rng() % 100));          // ISO1
    r += fixed("%6.3f", -unit(rng));                           // X1
    r += fixed("%3d", static_cast<int>(rng() % 100));          // ISO2
    r += fixed("%6.3f", -unit(rng));                           // X2
    r += "OTHER1    OTHER2    ";                               // OTHER1, OTHER2
    r += fixed("%5d", static_cast<int>(rng() % 3000));         // LANDE
    r += fixed("%5d", static_cast<int>(rng() % 3000));         // LANDEG
    r += fixed("%6d", static_cast<int>(rng() % 1000) - 500);   // ISOSHIFT
    r += fixed("%6.3f", 0.4 * unit(rng));                      // ALPHA
    EXPECT_EQ(r.size(), 166u);
    return r;
}

// Every catalogue field, for comparing two readings bit for bit.
std::string all_fields(const catalogue::Line& v) {
    std::string all;
    for (const float x : {v.WL, v.GFLOG, v.CODE, v.E, v.XJ, v.EP, v.XJP, v.GAMMAR, v.GAMMAS,
                          v.GAMMAW, v.X1, v.X2, v.ALPHA}) {
        all += std::to_string(std::bit_cast<std::uint32_t>(x)) + " ";
    }
    for (const std::int32_t n : {v.NBLO, v.NBUP, v.ISO1, v.ISO2, v.LANDE, v.LANDEG, v.ISOSHIFT}) {
        all += std::to_string(n) + " ";
    }
    for (const std::string_view t :
         {v.LABEL.view(), v.LABELP.view(), v.REF.view(), v.OTHER1.view(), v.OTHER2.view()}) {
        all += std::string(t) + "|";
    }
    return all;
}

using Typed = TypedLine;

// The verdict of the plain conversion of the whole record.
Examined reference(std::string_view record, Typed typed, catalogue::Line& v) {
    if (!catalogue::read_fields(record, v)) return Examined::unreadable;
    return catalogue::matches(v.WL, v.CODE, typed.wavelength, typed.code) ? Examined::match
                                                                          : Examined::no_match;
}

// Typed lines around a record: on it, just inside and outside the
// tolerance, another code, and one far away.
std::vector<Typed> typed_lines_near(std::string_view record) {
    catalogue::Line v;
    if (!catalogue::read_fields(record, v) || !std::isfinite(v.WL)) return {{550.0f, 26.0f}};
    const float wl = v.WL;
    return {{wl, v.CODE},
            {wl + 0.0019f, v.CODE},
            {wl - 0.002f, v.CODE},
            {wl + 0.0021f, v.CODE},
            {std::nextafter(wl, 0.0f), v.CODE + 0.01f},
            {wl + 3.0f, v.CODE}};
}

void expect_same_verdict(const std::string& record, Typed typed, int& matched) {
    catalogue::Line plain;
    const Examined expected = reference(record, typed, plain);

    catalogue::Line quick;
    const Examined got = examine_record(record, WavelengthWindow(typed.wavelength), typed, quick);
    ASSERT_EQ(got, expected) << "[" << record << "] typed " << typed.wavelength << " "
                             << typed.code;
    if (got == Examined::match) {
        ++matched;
        ASSERT_TRUE(catalogue::read_fields(record, quick));
        ASSERT_EQ(all_fields(quick), all_fields(plain)) << "[" << record << "]";
    }
}

// The numeric fields of a catalogue record: first column (from 0), width.
constexpr std::pair<std::size_t, std::size_t> numeric_fields[] = {
    {0, 11},  {11, 7},  {18, 6},  {24, 12}, {36, 5},  {52, 12}, {64, 5},
    {80, 6},  {86, 6},  {92, 6},  {102, 2}, {104, 2}, {106, 3}, {109, 6},
    {115, 3}, {118, 6}, {144, 5}, {149, 5}, {154, 6}, {160, 6}};

// Field texts at the edges of the input rules, right-justified in a field.
constexpr std::string_view field_texts[] = {
    "",    ".",   "-",     "+",   "-.",   "+.",        "5.",         ".5",   "-.5", "1.2.3",
    "1-2", "1e5", "1.5-3", "1 2", "- 5",  "-0",        "00500.1",    "5-",   "5.-", "--5",
    "+-5", ". ",  "5 ",    "nan", "-Inf", "999999999", "2147483648", "1.5E", "\t5", "5\t"};

// Valid records, each first in its group with its broken copies: cut or
// lengthened, whole numeric fields replaced by texts at the edges of the
// rules, then one column at a time.
std::vector<std::vector<std::string>> generated_records() {
    std::mt19937 rng(166);
    const std::string replacements = " 0123456789.+-eEdDqQ*xN,\t";
    std::vector<std::vector<std::string>> groups;
    for (int n = 0; n < 30; ++n) {
        const std::string valid = catalogue_line(rng);
        std::vector<std::string>& records = groups.emplace_back();
        for (const std::string& cut : {valid, valid.substr(0, 160), valid.substr(0, 100),
                                       valid.substr(0, 165), valid + "  extra columns"}) {
            records.push_back(cut);
        }
        for (const auto& [start, width] : numeric_fields) {
            for (const std::string_view text : field_texts) {
                if (text.size() > width) continue;
                std::string changed = valid;
                changed.replace(start, width,
                                std::string(width - text.size(), ' ') + std::string(text));
                records.push_back(changed);
            }
        }
        for (std::size_t column = 0; column < valid.size(); ++column) {
            for (const char c : replacements) {
                std::string broken = valid;
                broken[column] = c;
                records.push_back(broken);
            }
        }
    }
    return groups;
}

TEST(CatalogueScan, QuickExaminationAgreesWithThePlainConversion) {
    int matched = 0;
    int cases = 0;
    for (const std::vector<std::string>& records : generated_records()) {
        // The typed lines of the valid record serve for its broken copies.
        const std::vector<Typed> typed = typed_lines_near(records.front());
        for (const std::string& record : records) {
            for (const Typed& line : typed) {
                expect_same_verdict(record, line, matched);
                ++cases;
                if (HasFatalFailure()) return;
            }
        }
    }
    // The cases reach every verdict, so none of them is checked vacuously.
    EXPECT_GT(matched, 1000) << "of " << cases;
}

// Records of every length, from none to past the layout, with random
// field contents: a record shorter than the layout reads as if
// blank-padded, and the quick examination of it (at full speed) agrees
// with the plain conversion of the record as read.
TEST(CatalogueScan, QuickExaminationAgreesOnRecordsOfEveryLength) {
    std::mt19937 rng(160);
    const std::string characters = "     0123456789..--+eE*x";
    int quick_short = 0;
    int matched = 0;
    for (int n = 0; n < 40; ++n) {
        const std::string valid = catalogue_line(rng);
        for (std::size_t length = 0; length <= valid.size() + 4; ++length) {
            std::string record = (valid + "    ").substr(0, length);
            // Now and then a few columns anywhere take a random character.
            if (rng() % 3 == 0 && length > 0) {
                for (int k = 0; k < 2; ++k) {
                    record[rng() % length] = characters[rng() % characters.size()];
                }
            }
            for (const Typed& line : typed_lines_near(valid)) {
                expect_same_verdict(record, line, matched);
                if (HasFatalFailure()) return;
            }
            RecordPreparation preparation;
            const ReadyRecord& ready = preparation.prepare(record);
            ASSERT_GE(ready.columns.size(), examined_columns);
            if (length < examined_columns && ready.plain) ++quick_short;
        }
    }
    // Short records do take the quick way, and some are found.
    EXPECT_GT(quick_short, 1000);
    EXPECT_GT(matched, 100);
}

// The wide check (32 columns at a time, where the processor has it) and the
// word-by-word check agree on every record.
TEST(CatalogueScan, BothWaysOfCheckingAgree) {
    static constexpr auto check = records::plain_check(catalogue::record);
    int plain = 0;
    for (const std::vector<std::string>& records : generated_records()) {
        for (const std::string& record : records) {
            const bool wide = check.plain(record);
            ASSERT_EQ(wide, records::detail::all_plain_portable(record, check.masks))
                << "[" << record << "]";
            plain += wide ? 1 : 0;
        }
    }
    EXPECT_GT(plain, 100);
}

// The wavelength window never turns away a usual WL text within the
// tolerance, and does turn away texts far from it.
TEST(CatalogueScan, WavelengthWindowKeepsEveryTextWithinTheTolerance) {
    std::mt19937 rng(2002);
    std::vector<float> typed = {0.0f,      0.001f, 0.0025f,   1.0f,    99.9999f,   100.0f,
                                250.0f,    500.0f, 799.9999f, 800.0f,  1677.7216f, 5000.1234f,
                                999999.0f, -5.0f,  NAN,       INFINITY};
    std::uniform_real_distribution<float> anywhere(0.0f, 2000.0f);
    for (int i = 0; i < 200; ++i)
        typed.push_back(anywhere(rng));

    for (const float w : typed) {
        const WavelengthWindow window(w);
        int turned_away = 0;
        const double centre = std::isfinite(w) ? std::round(static_cast<double>(w) * 1e4) : 5e6;
        for (double units = centre - 400; units <= centre + 400; ++units) {
            if (units < 0 || units > 9'999'999'999.0) continue;
            char text[32];
            std::snprintf(text, sizeof text, "%11.4f", units / 1e4);
            const std::string field(text);
            ASSERT_EQ(field.size(), 11u) << text;
            float value = 0;
            ASSERT_TRUE(records::read_real(field, 4, value));
            if (catalogue::within_tolerance(value, w)) {
                ASSERT_TRUE(window.may_match(field)) << "typed " << w << " text [" << field << "]";
            }
            if (!window.may_match(field)) ++turned_away;
        }
        if (w > 0.01f && w < 100000.0f) {
            EXPECT_GT(turned_away, 700) << "the window of " << w << " lets nearly everything in";
        }
    }
}

}  // namespace
}  // namespace kestrel::deck
