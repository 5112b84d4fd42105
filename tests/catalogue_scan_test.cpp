// The catalogue scan's quick examination of a record against the plain
// conversion of the whole record by its layout: on generated records, valid
// ones and ones broken one character at a time in every column, both must
// give the same verdict (unreadable, no match, match) and, on a match, the
// same values.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/fields.h"
#include "records/plain_fields.h"
#include "records/plain_lines.h"
#include "records/read_block.h"
#include "records/record_file.h"
#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"

namespace kestrel::rules {
namespace {

using Kind = records::ItemSpan::Kind;

// The width of a catalogue record.
using line_catalogue::record_width;

// A realistic record in the catalogue's columns, field by field as the
// record's table lays them out; a field with no value here fails the test.
std::string catalogue_line(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double codes[] = {26.00, 26.01, 22.00, 8.00, 11.00, 606.00, 1.00};
    const auto whole = [&](unsigned below) { return static_cast<double>(rng() % below); };
    const std::pair<std::string_view, std::function<double()>> values[] = {
        {"WL", [&] { return 500.0 + 100.0 * unit(rng); }},
        {"GFLOG", [&] { return -6.0 + 7.0 * unit(rng); }},
        {"CODE", [&] { return codes[rng() % 7]; }},
        {"E", [&] { return 60000.0 * unit(rng); }},
        {"XJ", [&] { return whole(19) / 2; }},
        {"EP", [&] { return 80000.0 * unit(rng); }},
        {"XJP", [&] { return whole(19) / 2; }},
        {"GAMMAR", [&] { return 6.0 + 3.0 * unit(rng); }},
        {"GAMMAS", [&] { return -7.0 + 3.0 * unit(rng); }},
        {"GAMMAW", [&] { return -8.0 + 2.0 * unit(rng); }},
        {"NBLO", [&] { return whole(10); }},
        {"NBUP", [&] { return whole(10); }},
        {"ISO1", [&] { return whole(100); }},
        {"X1", [&] { return -unit(rng); }},
        {"ISO2", [&] { return whole(100); }},
        {"X2", [&] { return -unit(rng); }},
        {"LANDE", [&] { return whole(3000); }},
        {"LANDEG", [&] { return whole(3000); }},
        {"ISOSHIFT", [&] { return whole(1000) - 500; }},
        {"ALPHA", [&] { return 0.4 * unit(rng); }}};
    const std::pair<std::string_view, std::string_view> texts[] = {{"LABEL", "a5D"},
                                                                   {"LABELP", "z5F"},
                                                                   {"REF", "K09"},
                                                                   {"OTHER1", "OTHER1"},
                                                                   {"OTHER2", "OTHER2"}};

    std::string r;
    for (std::size_t item = 0; item < line_catalogue::spans.size(); ++item) {
        const records::ItemSpan& span = line_catalogue::spans[item];
        const std::string_view name = line_catalogue::item_names[item];
        const int width = static_cast<int>(span.width);
        char field[64] = "";
        if (span.kind == Kind::blank) {
            std::snprintf(field, sizeof field, "%*s", width, "");
        } else if (span.kind == Kind::text) {
            const auto* text = std::find_if(std::begin(texts), std::end(texts),
                                            [&](const auto& t) { return t.first == name; });
            if (text == std::end(texts)) ADD_FAILURE() << "no text for field " << name;
            const std::string value(text == std::end(texts) ? "" : text->second);
            std::snprintf(field, sizeof field, "%-*s", width, value.c_str());
        } else {
            const auto* value = std::find_if(std::begin(values), std::end(values),
                                             [&](const auto& v) { return v.first == name; });
            if (value == std::end(values)) ADD_FAILURE() << "no value for field " << name;
            const double x = value == std::end(values) ? 0.0 : value->second();
            if (span.kind == Kind::real) {
                std::snprintf(field, sizeof field, "%*.*f", width, span.decimals, x);
            } else {
                std::snprintf(field, sizeof field, "%*d", width, static_cast<int>(x));
            }
        }
        r += field;
    }
    EXPECT_EQ(r.size(), record_width);
    return r;
}

// Every catalogue field, for comparing two readings bit for bit.
std::string all_fields(const line_catalogue::Line& v) {
    std::string all;
    const auto add = [&all](const auto& field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, float>) {
            all += std::to_string(std::bit_cast<std::uint32_t>(field)) + " ";
        } else if constexpr (std::is_same_v<Field, std::int32_t>) {
            all += std::to_string(field) + " ";
        } else {
            all += std::string(field.view()) + "|";
        }
    };
    std::apply([&](const auto&... fields) { (add(fields), ...); }, line_catalogue::fields_of(v));
    return all;
}

using Typed = TypedLine;

// The verdict of the plain conversion of the whole record.
Examined reference(std::string_view record, Typed typed, line_catalogue::Line& v) {
    if (!line_catalogue::read_fields(record, v)) return Examined::unreadable;
    return line_catalogue::matches(v.WL, v.CODE, typed.wavelength, typed.code) ? Examined::match
                                                                               : Examined::no_match;
}

// Typed lines around a record: on it, just inside and outside the
// tolerance, another code, and one far away.
std::vector<Typed> typed_lines_near(std::string_view record) {
    line_catalogue::Line v;
    if (!line_catalogue::read_fields(record, v) || !std::isfinite(v.WL)) return {{550.0f, 26.0f}};
    const float wl = v.WL;
    constexpr float step = 0.0001f;  // the catalogue's last decimal
    return {{wl, v.CODE},
            {wl + (line_catalogue::tolerance - step), v.CODE},
            {wl - line_catalogue::tolerance, v.CODE},
            {wl + (line_catalogue::tolerance + step), v.CODE},
            {std::nextafter(wl, 0.0f), v.CODE + 0.01f},
            {wl + 3.0f, v.CODE}};
}

void expect_same_verdict(const std::string& record, Typed typed, int& matched) {
    line_catalogue::Line plain;
    const Examined expected = reference(record, typed, plain);

    line_catalogue::Line quick;
    RecordPreparation preparation;
    const Examined got = examine_record(preparation.prepare(record),
                                        WavelengthWindow(typed.wavelength), typed, quick);
    ASSERT_EQ(got, expected) << "[" << record << "] typed " << typed.wavelength << " "
                             << typed.code;
    if (got == Examined::match) {
        ++matched;
        ASSERT_TRUE(line_catalogue::read_fields(record, quick));
        ASSERT_EQ(all_fields(quick), all_fields(plain)) << "[" << record << "]";
    }
}

// The numeric fields of a catalogue record: first column (from 0), width.
const std::vector<std::pair<std::size_t, std::size_t>> numeric_fields = [] {
    std::vector<std::pair<std::size_t, std::size_t>> fields;
    for (const records::ItemSpan& span : line_catalogue::spans) {
        if (span.kind == Kind::real || span.kind == Kind::integer) {
            fields.emplace_back(span.column, span.width);
        }
    }
    return fields;
}();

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
        for (const std::string& cut :
             {valid, valid.substr(0, record_width - 6), valid.substr(0, 100),
              valid.substr(0, record_width - 1), valid + "  extra columns"}) {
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

// One preparation readies record after record, of lengths that rise and
// fall, each exactly as a fresh one readies it: nothing of a longer record
// before is left in the padding of a shorter one.
TEST(CatalogueScan, PreparationReusedPadsEachRecordAsAFreshOne) {
    std::mt19937 rng(166);
    RecordPreparation reused;
    for (int n = 0; n < 2000; ++n) {
        const std::string whole = catalogue_line(rng);
        const std::string record = whole.substr(0, rng() % (examined_columns + 8));
        RecordPreparation fresh;
        const ReadyRecord& expected = fresh.prepare(record);
        const ReadyRecord& got = reused.prepare(record);
        ASSERT_EQ(got.columns, expected.columns) << "[" << record << "]";
        ASSERT_EQ(got.plain, expected.plain) << "[" << record << "]";
        ASSERT_EQ(got.text, record);
    }
}

// The wide check (32 columns at a time, where the processor has it) and the
// word-by-word check agree on every record.
TEST(CatalogueScan, BothWaysOfCheckingAgree) {
    static constexpr auto check = records::plain_check(line_catalogue::record);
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

// Lines of a text read ahead, in runs of one length as a file's records
// mostly are: generated records and their broken copies, cut to 160
// columns and to any length, some with a carriage return, blank lines, now
// and then a line longer than a reader keeps.
std::string text_of_runs(std::mt19937& rng) {
    // Lengths at the ends of parts of 32 columns, inside fields and not,
    // and about the layout's end.
    // The first with a carriage return after the record.
    const std::size_t cuts[] = {32, 96,  160, 32, 96, 31,  33,  95,  97,
                                64, 128, 1,   2,  24, 161, 165, 166, 167};
    std::string text;
    std::size_t group = 0;
    for (const std::vector<std::string>& records : generated_records()) {
        const std::size_t cut = group < std::size(cuts) ? cuts[group]
                                : rng() % 3 == 0        ? rng() % (record_width + 40)
                                                        : 160;
        const bool carriage_return = group < 3 || rng() % 4 == 0;
        ++group;
        for (std::size_t i = 0; i < records.size(); i += 1 + rng() % 3) {
            std::string line = records[i].substr(0, rng() % 16 == 0 ? rng() % 300 : cut);
            if (carriage_return) line += '\r';
            if (rng() % 97 == 0) line.clear();
            if (rng() % 1009 == 0) line.assign(records::longest_taken_line + rng() % 3, '1');
            text += line + '\n';
        }
    }
    // Digits and points about column 64, where a word of the check ends.
    const std::string digits = "0123456789.. ";
    for (int n = 0; n < 400; ++n) {
        std::string line(140, ' ');
        for (std::size_t column = 56; column < 72; ++column) {
            line[column] = digits[rng() % digits.size()];
        }
        text += line + '\n';
    }
    return text;
}

// The lines taken in place, many at a time, are the lines the one-by-one
// way finds, each with the verdict of the plain check of its record
// blank-padded; the text ends read_slack bytes before an unmapped page, so
// that no read goes further. A layout whose numeric field runs over a
// word's end checks the other way of the rule on points.
TEST(CatalogueScan, LinesTakenInPlaceAreThoseFoundOneByOne) {
    static constexpr auto across = records::plain_check(
        records::layout(records::TextField{60}, records::RealField{8, 2}, records::IntegerField{3},
                        records::TextField{50}, records::RealField{12, 3}));
    static_assert(across.masks.across_words);
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::mt19937 rng(161);
    const std::string text = text_of_runs(rng);
    const std::size_t size = (text.size() + records::read_slack + page - 1) / page * page;
    void* mapped =
        mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* const pages = static_cast<char*>(mapped);
    ASSERT_EQ(mprotect(pages + size, page, PROT_NONE), 0);
    char* const in_place = pages + size - records::read_slack - text.size();
    std::memcpy(in_place, text.data(), text.size());
    int plain = 0;
    for (const records::PlainMasks* masks : {&plain_record.masks, &across.masks}) {
        // Every line as the record a reader gives, and its verdict.
        std::vector<records::BlockLine> expected;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t feed = text.find('\n', start);
            std::string_view record(text.data() + start, feed - start);
            if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
            expected.push_back({static_cast<std::uint32_t>(start),
                                static_cast<std::uint32_t>(record.size()),
                                static_cast<std::uint32_t>(feed + 1 - start),
                                records::plain_as_padded(record, *masks)});
            start = feed + 1;
        }
        for (const bool wide : {true, false}) {
            records::LineShape shape;
            std::size_t line = 0;
            while (line < expected.size()) {
                const std::size_t at = expected[line].start;
                const std::string_view rest(in_place + at, text.size() - at);
                std::vector<records::BlockLine> taken(1 + rng() % 70);
                taken.resize(wide ? records::take_lines(rest, *masks, shape, taken)
                                  : records::detail::take_lines_one_by_one(rest, *masks, taken));
                if (taken.empty()) {
                    // Only a line longer than any taken stops the taking.
                    ASSERT_GT(expected[line].bytes, records::longest_taken_line + 1) << at;
                    ++line;
                    continue;
                }
                for (const records::BlockLine& got : taken) {
                    ASSERT_LT(line, expected.size());
                    const records::BlockLine& want = expected[line++];
                    const std::string_view record(text.data() + want.start, want.length);
                    ASSERT_EQ(at + got.start, want.start) << "[" << record << "]";
                    ASSERT_EQ(got.length, want.length) << "[" << record << "]";
                    ASSERT_EQ(got.bytes, want.bytes) << "[" << record << "]";
                    ASSERT_EQ(got.plain, want.plain) << "[" << record << "]";
                    plain += got.plain ? 1 : 0;
                }
            }
        }
    }
    munmap(mapped, size + page);
    EXPECT_GT(plain, 1000);
}

// A scan's records are the same whether its reader's text read ahead is
// taken in place or every record is read and prepared alone: the same
// records, verdicts and lookup columns, and the reader's count of lines.
TEST(CatalogueScan, RecordsReadyInPlaceAreThoseReadOneByOne) {
    std::mt19937 rng(162);
    const std::string text = text_of_runs(rng) + "a last line without a line feed";
    records::RecordFile ahead;
    records::RecordFile alone;
    ahead.adopt_text(text);
    alone.adopt_text(text);
    ReadyRecords<records::RecordFile> in_place(ahead);
    const auto next = [&alone](std::string_view& record) { return alone.next(record); };
    ReadyRecords<const decltype(next)> one_by_one(next);
    std::uint64_t records_read = 0;
    for (;;) {
        const ReadyRecord* got = in_place.next();
        const ReadyRecord* want = one_by_one.next();
        ASSERT_EQ(got == nullptr, want == nullptr) << records_read;
        if (got == nullptr) break;
        ++records_read;
        ASSERT_EQ(got->text, want->text);
        ASSERT_EQ(got->plain, want->plain) << "[" << want->text << "]";
        ASSERT_GE(got->columns.size(), lookup_columns);
        ASSERT_EQ(got->columns.substr(0, lookup_columns), want->columns.substr(0, lookup_columns));
        ASSERT_EQ(ahead.line(), alone.line());
    }
    EXPECT_EQ(records_read, alone.line());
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
            if (line_catalogue::within_tolerance(value, w)) {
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
}  // namespace kestrel::rules
