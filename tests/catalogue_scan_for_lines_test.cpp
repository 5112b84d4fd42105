// The scan that serves many lines against one scan per line: over random
// catalogues (sorted and shuffled, with unreadable records, wavelengths
// that are not numbers or infinite, repeats and components, records of
// every length, WL written in unusual ways) and random sets of lines, each
// line ends exactly as its own scan from the first record ends: the same
// way, at the same record, with the same record found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"
#include "vocabulary.h"

namespace kestrel::rules {
namespace {

using kestrel::testing::CatalogueLine;

constexpr double codes[] = {26.00, 26.01, 22.00, 8.00, 606.00};

// The WL columns of a record: usually as lists write it, sometimes in one
// of the other ways the input rules take, or not a number at all.
std::string wavelength_text(std::mt19937& rng, double wl) {
    char text[64];
    switch (rng() % 200) {
        case 0: std::snprintf(text, sizeof text, "%11.2f", wl); break;        // fewer decimals
        case 1: std::snprintf(text, sizeof text, "%+11.4f", wl); break;       // a sign
        case 2: std::snprintf(text, sizeof text, "%11.0f", wl * 1e4); break;  // no point
        case 3: std::snprintf(text, sizeof text, "%11.4E", wl); break;        // an exponent
        case 4: return "        nan";
        case 5: return "        inf";
        case 6: return "       -Inf";
        case 7: return "      12x.5";  // unreadable
        default: std::snprintf(text, sizeof text, "%11.4f", wl); break;
    }
    return text;
}

// A near record lies a whole number of steps of the catalogue's last decimal
// above another, up to one and a half tolerances.
constexpr double near_step = 0.0001;
const auto near_steps =
    static_cast<unsigned>(std::lround(1.5 * line_catalogue::tolerance / near_step));

// A catalogue of `count` records over a few nm, with repeats and components.
std::vector<std::string> random_catalogue(std::mt19937& rng, int count, bool sorted) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> wavelengths;
    for (int i = 0; i < count; ++i) {
        const double wl = 500.0 + std::round(unit(rng) * 30000.0) / 1e4;
        wavelengths.push_back(wl);
        if (rng() % 8 == 0) wavelengths.push_back(wl);  // a repeat or component
        if (rng() % 8 == 0)                             // a near one
            wavelengths.push_back(wl + near_step * static_cast<double>(rng() % near_steps));
    }
    if (sorted) std::sort(wavelengths.begin(), wavelengths.end());
    std::vector<std::string> records;
    for (const double wl : wavelengths) {
        CatalogueLine line;
        line.wl = wl;
        line.code = codes[rng() % std::size(codes)];
        line.gflog = -3.0 + unit(rng);
        line.e = 20000.0 * unit(rng);
        line.alpha = 0.3 * unit(rng);
        std::string record = wavelength_text(rng, wl) + line.record().substr(11);
        if (rng() % 300 == 0) record[24 + rng() % 12] = 'x';  // E unreadable
        if (rng() % 4 == 0) record.resize(160);               // as public lists cut them
        if (rng() % 60 == 0) record.resize(rng() % 172);      // any length
        records.push_back(record);
    }
    return records;
}

// Lines to look for: on records, near and just past the tolerance, other
// codes, and wavelengths no record can match.
std::vector<LineLookup> random_lines(std::mt19937& rng, const std::vector<std::string>& records) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tol = line_catalogue::tolerance;
    const float odd[] = {nan, inf, -inf, 0.0f, -500.0f, 1e12f, 1e-4f, 499.0f};
    std::vector<LineLookup> lines;
    const int count = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < count; ++i) {
        float wl = odd[rng() % std::size(odd)];
        float code = static_cast<float>(codes[rng() % std::size(codes)]);
        if (rng() % 5 != 0 && !records.empty()) {
            line_catalogue::Line fields;
            const std::string& record = records[rng() % records.size()];
            if (line_catalogue::read_fields(record, fields) && std::isfinite(fields.WL)) {
                const float offsets[] = {0.0f, tol, -tol, tol * 1.05f, -tol * 1.05f, tol * 0.5f};
                wl = fields.WL + offsets[rng() % std::size(offsets)];
                if (rng() % 3 != 0) code = fields.CODE;
            } else {
                wl = 500.0f + 3.0f * static_cast<float>(rng() % 1000) / 1000.0f;
            }
        }
        lines.push_back({{wl, code}});
        if (rng() % 10 == 0) lines.push_back(lines.back());  // a line given twice
    }
    return lines;
}

// Reads `records` in order, as a catalogue file is read.
struct Reader {
    const std::vector<std::string>& records;
    std::size_t next = 0;
    bool operator()(std::string_view& record) {
        if (next == records.size()) return false;
        record = records[next++];
        return true;
    }
};

TEST(CatalogueScanForLines, EachLineEndsAsItsOwnScanEnds) {
    std::mt19937 rng(19);
    int found = 0;
    int unreadable = 0;
    int limited = 0;
    int to_the_end = 0;
    for (int round = 0; round < 400; ++round) {
        const bool sorted = round % 2 == 0;
        const std::vector<std::string> records =
            random_catalogue(rng, static_cast<int>(rng() % 300), sorted);
        std::vector<LineLookup> lines = random_lines(rng, records);
        // The real limit, or one small enough to reach.
        const std::int32_t limit =
            round % 3 == 0 ? line_catalogue::scan_limit
                           : static_cast<std::int32_t>(1 + rng() % (records.size() + 2));

        std::vector<std::string> given(lines.size());
        Reader together{records};
        scan_catalogue_for_lines(
            together, std::span(lines),
            [&](std::size_t i, const ReadyRecord& record) { given[i] = record.text; }, limit);

        for (std::size_t i = 0; i < lines.size(); ++i) {
            const TypedLine typed = lines[i].typed;
            line_catalogue::Line alone_fields;
            std::int32_t counter = 0;
            Reader alone{records};
            const ScanEnd end = scan_catalogue(alone, typed, alone_fields, counter, limit);
            ASSERT_EQ(lines[i].end, end) << "round " << round << " line " << i << " typed "
                                         << typed.wavelength << " " << typed.code;
            ASSERT_EQ(lines[i].counter, counter) << "round " << round << " line " << i;
            if (end == ScanEnd::found || end == ScanEnd::unreadable) {
                ASSERT_EQ(given[i], records[static_cast<std::size_t>(counter) - 1]);
            } else {
                ASSERT_TRUE(given[i].empty());
            }
            found += end == ScanEnd::found;
            unreadable += end == ScanEnd::unreadable;
            limited += end == ScanEnd::limit_reached;
            to_the_end += end == ScanEnd::end_of_file;
        }
    }
    // Every way a scan ends is met often enough to be compared.
    EXPECT_GT(found, 500);
    EXPECT_GT(unreadable, 100);
    EXPECT_GT(limited, 100);
    EXPECT_GT(to_the_end, 100);
}

// A read of a whole file for many lines: each line ends as its own scan
// ends, and is told of every record of the file that matches it, the scan
// limit no bound, and of no other.
TEST(ReadBandForLines, EndsEachLineAsItsScanAndTellsEveryMatch) {
    std::mt19937 rng(20);
    int with_components = 0;
    for (int round = 0; round < 300; ++round) {
        const std::vector<std::string> records =
            random_catalogue(rng, static_cast<int>(rng() % 300), round % 2 == 0);
        std::vector<LineLookup> lines = random_lines(rng, records);
        const std::int32_t limit =
            round % 3 == 0 ? line_catalogue::scan_limit
                           : static_cast<std::int32_t>(1 + rng() % (records.size() + 2));

        std::vector<std::vector<std::uint64_t>> matched(lines.size());
        std::uint64_t seen = 0;
        Reader whole{records};
        const std::uint64_t read = read_band_for_lines(
            whole, std::span(lines), [](std::size_t, const ReadyRecord&) {},
            [&](std::size_t i, const ReadyRecord&, std::uint64_t number) {
                matched[i].push_back(number);
            },
            [&](const ReadyRecord&, std::uint64_t) { ++seen; }, limit);
        ASSERT_EQ(read, records.size());
        ASSERT_EQ(seen, records.size());

        for (std::size_t i = 0; i < lines.size(); ++i) {
            const TypedLine typed = lines[i].typed;
            line_catalogue::Line alone_fields;
            std::int32_t counter = 0;
            Reader alone{records};
            ASSERT_EQ(lines[i].end, scan_catalogue(alone, typed, alone_fields, counter, limit))
                << "round " << round << " line " << i;
            ASSERT_EQ(lines[i].counter, counter) << "round " << round << " line " << i;

            std::vector<std::uint64_t> expected;
            for (std::size_t n = 0; n < records.size(); ++n) {
                line_catalogue::Line fields;
                if (line_catalogue::read_fields(records[n], fields) &&
                    line_catalogue::matches(fields.WL, fields.CODE, typed.wavelength, typed.code)) {
                    expected.push_back(n + 1);
                }
            }
            ASSERT_EQ(matched[i], expected) << "round " << round << " line " << i;
            with_components += expected.size() > 1;
        }
    }
    EXPECT_GT(with_components, 100);
}

// Reading on past a found record counts the matching records right after
// it, up to the first that does not match, and never reads past the scan
// limit.
TEST(MatchesRightAfter, CountsUpToTheFirstOtherRecordAndNeverPastTheLimit) {
    using kestrel::testing::iron_line;
    std::string unreadable = iron_line(500.1234).record();
    unreadable[30] = 'x';  // E
    // Record 2 is the one found; 3 to 5 match it too, 6 is of another code.
    std::vector<std::string> records;
    for (const CatalogueLine& line :
         {iron_line(500.2), iron_line(500.1234), iron_line(500.1235), iron_line(500.1236),
          iron_line(500.1233), iron_line(500.1234, 8.00), iron_line(500.1234)}) {
        records.push_back(line.record());
    }
    struct Case {
        std::vector<std::string> records;
        std::int32_t limit;
        std::uint64_t more;
        std::size_t read;  // of the records after the found one
    };
    std::vector<std::string> broken = records;
    broken[3] = unreadable;
    const Case cases[] = {
        {records, line_catalogue::scan_limit, 3,
         4},                 // the record of another code read, not counted
        {records, 4, 2, 2},  // records 3 and 4 only
        {records, 3, 1, 1},
        {records, 2, 0, 0},                          // the found record is the last a scan reads
        {broken, line_catalogue::scan_limit, 1, 2},  // an unreadable record ends the count
        {{records.begin(), records.begin() + 4},
         line_catalogue::scan_limit,
         2,
         2},  // the file's end
    };
    const TypedLine typed{500.1234f, 26.00f};
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        Reader reader{c.records, 2};
        EXPECT_EQ(matches_right_after(reader, 2, typed, c.limit), c.more);
        EXPECT_EQ(reader.next - 2, c.read);
    }
}

// A scan for no line reads nothing.
TEST(CatalogueScanForLines, NoLineReadsNothing) {
    const std::vector<std::string> records = {"x"};
    Reader reader{records};
    scan_catalogue_for_lines(reader, std::span<LineLookup>(),
                             [](std::size_t, const ReadyRecord&) {});
    EXPECT_EQ(reader.next, 0u);
}

}  // namespace
}  // namespace kestrel::rules
