// The catalogue lookup of a line entry: which band file is read, the
// wavelength tolerance and the code equality in single precision, the first
// match in file order, records of any length, the species index, and what a
// line that is not found leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

// A PROF section with line entries; each entry is LINE yes, then the
// wavelength, the width and the code.
const std::string opening = "Sun\n0\n1\n";
std::string entry(const std::string& wavelength, const std::string& width,
                  const std::string& code) {
    return "1\n" + wavelength + "\n" + width + "\n" + code + "\n";
}
// After a found line: no at LINE, AVER and CURV, end of data, the model.
const std::string after_found = "0\n0\n0\n1\nmodel.dat\n";
// After a line that is not found the model file prompt comes at once.
const std::string after_not_found = "model.dat\n";

void write_every_band(const Workspace& ws, const std::string& content) {
    for (const int unit : catalogue_units)
        ws.write(catalogue_file_name(unit), content);
}

// The deck of a run whose only line was not found.
std::string not_found_deck(double width, double wavelength) {
    return card("PROF") + header_card(width, wavelength, "Sun") + card("END") + trailer();
}

// Each band file holds the same line, labelled with its file's name; the
// label in the deck tells which file the lookup read.
struct Band {
    const char* name;
    std::string wavelength;
    int unit;
};

class BandTable : public ::testing::TestWithParam<Band> {};

TEST_P(BandTable, ReadsTheFileOfTheBand) {
    const Band& b = GetParam();
    Workspace ws;
    ws.write("model.dat", "");
    for (const int unit : catalogue_units) {
        const std::string name = catalogue_file_name(unit);
        ws.write(name, catalogue({{.wl = std::stod(b.wavelength), .code = 1.0, .label = name}}));
    }
    const RunResult run = ws.run(opening + entry(b.wavelength, "5", "1") + after_found);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string label = "fort." + std::to_string(b.unit);
    const CatalogueLine expected{.wl = std::stod(b.wavelength), .code = 1.0, .label = label};
    EXPECT_EQ(ws.read("fort.1"), card("PROF") + header_card(5, std::stod(b.wavelength), "Sun") +
                                     line_data_cards(expected, 1) + card("END") + trailer());
}

const Band bands_named[] = {Band{"Zero", "0", 10},
                            Band{"Negative", "-250", 10},
                            Band{"JustBelow100", "99.9999", 10},
                            Band{"Exactly100", "100", 11},
                            Band{"JustBelow150", "149.9999", 11},
                            Band{"Exactly150", "150", 12},
                            Band{"Exactly200", "200", 13},
                            Band{"Exactly300", "300", 14},
                            Band{"Exactly400", "400", 15},
                            Band{"Exactly500", "500", 16},
                            Band{"Exactly600", "600", 17},
                            Band{"JustBelow800", "799.9999", 17},
                            Band{"Exactly800", "800", 18},
                            Band{"Far", "5000", 18}};
INSTANTIATE_TEST_SUITE_P(Bounds, BandTable, ::testing::ValuesIn(bands_named), RowName());

// The rows above name every band.
TEST(BandTableRows, NameEveryBand) {
    for (const int unit : catalogue_units) {
        bool named = false;
        for (const Band& b : bands_named)
            named = named || b.unit == unit;
        EXPECT_TRUE(named) << "no row for unit " << unit;
    }
}

// Only the band's file is searched: a line typed just below 100 nm never
// finds the record just above it in the next band's file, though it lies
// within the tolerance (half of it below the bound, a quarter above).
TEST(LineLookup, OnlyTheBandsFileIsSearched) {
    const double bound = rules::line_catalogue::bands[1].lowest;
    const double typed = rounded(bound - tolerance / 2, 4);
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write(catalogue_file_name(catalogue_units[1]),
             catalogue({{.wl = rounded(bound + tolerance / 4, 4), .code = 1.0}}));
    ws.write("model.dat", "");
    const RunResult run = ws.run(opening + entry(decimal(typed, 1, 4), "5", "1") + after_not_found);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ws.read("fort.1"), not_found_deck(5, typed));
}

// The tolerance: |WL - WLOBS| at most the tolerance, the difference and the
// bound both single precision. Each row puts the catalogue's wavelength the
// tolerance above or below the typed one, give or take a few steps of the
// catalogue's last decimal.
struct Tolerance {
    const char* name;
    std::string typed;
    int side;   // +1 above the typed wavelength, -1 below
    int steps;  // of 0.0001 nm, added to the tolerance
    bool found;

    double catalogue_wavelength() const {
        return rounded(std::stod(typed) + side * (tolerance + steps * 0.0001), 4);
    }
};

class WavelengthTolerance : public ::testing::TestWithParam<Tolerance> {};

TEST_P(WavelengthTolerance, MatchesWithinTheTolerance) {
    const Tolerance& t = GetParam();
    Workspace ws;
    write_every_band(ws, catalogue({{.wl = t.catalogue_wavelength(), .code = 1.0}}));
    ws.write("model.dat", "");
    const double typed = std::stod(t.typed);
    const RunResult run =
        ws.run(opening + entry(t.typed, "5", "1") + (t.found ? after_found : after_not_found));
    ASSERT_EQ(run.exit_status, 0) << run.err;
    if (t.found) {
        EXPECT_EQ(ws.read("fort.1"),
                  card("PROF") + header_card(5, typed, "Sun") +
                      line_data_cards({.wl = t.catalogue_wavelength(), .code = 1.0}, 1) +
                      card("END") + trailer());
    } else {
        EXPECT_EQ(ws.read("fort.1"), not_found_deck(5, typed));
    }
}

INSTANTIATE_TEST_SUITE_P(Differences, WavelengthTolerance,
                         ::testing::Values(
                             // At 500 nm the tolerance above lies a little more than the
                             // tolerance away in single precision (500.0020: 0.0020142), a step
                             // less a little less (500.0019: 0.0018921).
                             Tolerance{"Above500JustOutside", "500", +1, 0, false},
                             Tolerance{"Above500JustInside", "500", +1, -1, true},
                             Tolerance{"Below500JustOutside", "500", -1, 0, false},
                             Tolerance{"Below500JustInside", "500", -1, -1, true},
                             // At 250 nm it lies a little less (250.0020: 0.0019989).
                             Tolerance{"Above250", "250", +1, 0, true},
                             Tolerance{"Below250", "250", -1, 0, true},
                             // Near zero the difference is the bound itself, and matches.
                             Tolerance{"DifferenceEqualToTheBound", "0", +1, 0, true},
                             Tolerance{"NegativeDifferenceEqualToTheBound", "0", -1, 0, true},
                             Tolerance{"NearZeroOutside", "0", +1, 1, false},
                             Tolerance{"Above800JustOutside", "800", +1, 0, false}),
                         RowName());

// The species code must equal the typed one as a single-precision value.
struct Code {
    const char* name;
    std::string typed;
    std::string catalogue_field;  // columns 19-24
    bool found;
    int nelion = 0;
};

class CodeEquality : public ::testing::TestWithParam<Code> {};

TEST_P(CodeEquality, MatchesTheSameSinglePrecisionValue) {
    const Code& c = GetParam();
    std::string record = CatalogueLine{.wl = 500.0, .code = 0.0}.record();
    record.replace(18, 6, c.catalogue_field);
    Workspace ws;
    write_every_band(ws, record + "\n");
    ws.write("model.dat", "");
    const RunResult run =
        ws.run(opening + entry("500", "5", c.typed) + (c.found ? after_found : after_not_found));
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string deck = ws.read("fort.1");
    if (c.found) {
        EXPECT_EQ(deck, card("PROF") + header_card(5, 500, "Sun") +
                            line_data_cards({.wl = 500.0, .code = std::stod(c.typed)}, c.nelion) +
                            card("END") + trailer());
    } else {
        EXPECT_EQ(deck, not_found_deck(5, 500));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CodeEquality,
    ::testing::Values(Code{"Same", "26.01", " 26.01", true, 152},
                      Code{"TrailingZeroTyped", "26.010", " 26.01", true, 152},
                      Code{"WholeNumberTyped", "26", " 26.00", true, 151},
                      Code{"ImpliedDecimalsInTheCatalogue", "26.01", "  2601", true, 152},
                      Code{"ExponentInTheCatalogue", "26", "2.60+1", true, 151},
                      Code{"OtherHundredths", "26.1", " 26.01", false},
                      Code{"ThousandthsMatter", "26.001", " 26.00", false},
                      Code{"TypedWithoutImpliedDecimals", "2601", " 26.01", false}),
    RowName());

// The first record in file order that passes the test is taken, even when a
// later one lies closer; records with another code are passed over.
TEST(LineLookup, TakesTheFirstMatchInFileOrder) {
    const CatalogueLine other_code{.wl = 500.0, .code = 26.01, .label = "other"};
    // Three quarters of the tolerance away.
    const CatalogueLine first{
        .wl = rounded(500 + tolerance * 3 / 4, 4), .code = 26.0, .label = "first"};
    const CatalogueLine closer{.wl = 500.0, .code = 26.0, .label = "closer"};
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("fort.16", catalogue({other_code, first, closer}));
    ws.write("model.dat", "");
    const RunResult run = ws.run(opening + entry("500", "5", "26") + after_found);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ws.read("fort.1"), card("PROF") + header_card(5, 500, "Sun") +
                                     line_data_cards(first, 151) + card("END") + trailer());
}

// The file is rewound after a found line: the same line, last in its file,
// is found again, and so is a line before it.
TEST(LineLookup, EachLookupReadsItsFileFromTheStart) {
    const CatalogueLine a{.wl = 510.0, .gflog = -1.0, .code = 26.0, .label = "a"};
    const CatalogueLine b{.wl = 520.0, .gflog = -2.0, .code = 26.0, .label = "b"};
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("fort.16", catalogue({a, b}));
    ws.write("model.dat", "");
    const RunResult run = ws.run(opening + entry("520", "5", "26") + entry("520", "6", "26") +
                                 entry("510", "7", "26") + after_found);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ws.read("fort.1"), card("PROF") + header_card(5, 520, "Sun") +
                                     line_data_cards(b, 151) + header_card(6, 520, "Sun") +
                                     line_data_cards(b, 151) + header_card(7, 510, "Sun") +
                                     line_data_cards(a, 151) + card("END") + trailer());
    EXPECT_EQ(ws.read("inplines.dat"), card("PROF") + saved_entry(520, 5, b, 151) +
                                           saved_entry(520, 6, b, 151) +
                                           saved_entry(510, 7, a, 151));
}

// Records of other lengths than a whole record's, and line ends.
struct Shape {
    const char* name;
    std::string file;       // fort.16
    CatalogueLine as_read;  // the fields the lookup reads from it
};

const CatalogueLine full{.wl = 500.0,
                         .gflog = -1.5,
                         .code = 26.0,
                         .e = 100.0,
                         .xj = 1.0,
                         .label = "a5D",
                         .ep = 20100.0,
                         .xjp = 2.0,
                         .labelp = "z5F",
                         .gammar = 8.0,
                         .gammas = -5.0,
                         .gammaw = -7.5,
                         .ref = "K88",
                         .nblo = 1,
                         .nbup = 2,
                         .iso1 = 56,
                         .x1 = -0.1,
                         .iso2 = 57,
                         .x2 = -0.2,
                         .other1 = "o1",
                         .other2 = "o2",
                         .lande = 1,
                         .landeg = 2,
                         .isoshift = 3,
                         .alpha = 0.25};

CatalogueLine without_alpha() {
    CatalogueLine line = full;
    line.alpha = 0;
    return line;
}

// The first 100 columns: GAMMAR to GAMMAW read, REF cut to its first two
// columns, the rest blank or zero.
CatalogueLine first_hundred_columns() {
    return {.wl = 500.0,
            .gflog = -1.5,
            .code = 26.0,
            .e = 100.0,
            .xj = 1.0,
            .label = "a5D",
            .ep = 20100.0,
            .xjp = 2.0,
            .labelp = "z5F",
            .gammar = 8.0,
            .gammas = -5.0,
            .gammaw = -7.5,
            .ref = "K8"};
}

class RecordShape : public ::testing::TestWithParam<Shape> {};

TEST_P(RecordShape, IsReadAsTheLayoutSays) {
    const Shape& s = GetParam();
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("fort.16", s.file);
    ws.write("model.dat", "");
    const RunResult run = ws.run(opening + entry("500", "5", "26") + after_found);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ws.read("fort.1"), card("PROF") + header_card(5, 500, "Sun") +
                                     line_data_cards(s.as_read, 151) + card("END") + trailer());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RecordShape,
    ::testing::Values(
        Shape{"Whole", full.record() + "\n", full},
        Shape{"Of160ColumnsReadsAlphaAsZero", full.record().substr(0, 160) + "\n", without_alpha()},
        Shape{"Of200ColumnsReadWhole", full.record() + "  9.999 and more text here, ignored\n",
              full},
        Shape{"Of100Columns", full.record().substr(0, 100) + "\n", first_hundred_columns()},
        Shape{"CarriageReturnBeforeTheLineFeed", full.record() + "\r\n", full},
        Shape{"LastLineWithoutLineFeed",
              CatalogueLine{.wl = 501.0, .code = 26.0}.record() + "\n" + full.record(), full},
        // Lines longer than the blocks the file is read in are read whole.
        Shape{"LongerThanTheReadAheadReadWhole", full.record() + std::string(600'000, 'x') + "\n",
              full},
        Shape{"AfterALongLineThatDoesNotMatch",
              CatalogueLine{.wl = 501.0, .code = 26.0}.record() + std::string(600'000, 'y') + "\n" +
                  full.record() + "\n",
              full}),
    RowName());

// The species index NELION = 6 (Z - 1) + I + 1, I the hundredths of the
// code computed in single precision with 0.1 added; in the deck and saved.
struct Species {
    const char* name;
    std::string code;
    int nelion;
};

class SpeciesIndex : public ::testing::TestWithParam<Species> {};

TEST_P(SpeciesIndex, FromTheMatchedCode) {
    const Species& s = GetParam();
    const CatalogueLine line{.wl = 500.0, .code = std::stod(s.code)};
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("fort.16", catalogue({line}));
    ws.write("model.dat", "");
    const RunResult run = ws.run(opening + entry("500", "5", s.code) + after_found);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ws.read("fort.1"), card("PROF") + header_card(5, 500, "Sun") +
                                     line_data_cards(line, s.nelion) + card("END") + trailer());
    EXPECT_EQ(ws.read("inplines.dat"), card("PROF") + saved_entry(500, 5, line, s.nelion));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SpeciesIndex,
    ::testing::Values(Species{"Hydrogen", "1.00", 1}, Species{"HydrogenIon", "1.01", 2},
                      Species{"Helium", "2.00", 7}, Species{"OxygenHeldLow", "8.03", 46},
                      Species{"Iron", "26.00", 151}, Species{"IronIon", "26.01", 152},
                      Species{"IronFifth", "26.05", 156}, Species{"IronLast", "26.99", 250},
                      Species{"ManganeseSeventh", "25.07", 152}, Species{"Zero", "0.00", -5}),
    RowName());

// A line that is not found: its LINE header card, then the END card and the
// normal ending; the saved line file keeps the entry's first three records.
TEST(LineLookup, NotFoundLeavesTheHeaderAndAPartialEntry) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("fort.16", catalogue({{.wl = 500.0, .code = 26.0}}));
    ws.write("model.dat", "A MODEL RECORD\n");
    const RunResult run =
        ws.run(opening + entry("500", "5", "26") + entry("510.25", "7.5", "26") + after_not_found);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ws.read("fort.1"), card("PROF") + header_card(5, 500, "Sun") +
                                     line_data_cards({.wl = 500.0, .code = 26.0}, 151) +
                                     header_card(7.5, 510.25, "Sun") + card("END") +
                                     card("A MODEL RECORD") + trailer());
    EXPECT_EQ(ws.read("inplines.dat"), card("PROF") +
                                           saved_entry(500, 5, {.wl = 500.0, .code = 26.0}, 151) +
                                           "LINE\n   510.2500\n     7.5000\n");
}

// Every file holds a record that cannot be read (a letter in its LANDE
// columns) ahead of the line.
std::string unreadable_then(const CatalogueLine& line) {
    std::string bad = CatalogueLine{.wl = 1.0}.record();
    bad.replace(144, 5, "  1x1");
    return bad + "\n" + line.record() + "\n";
}

// A wavelength that is not a number falls in no band. At the first entry
// of a run no file is read and the entry is not found.
TEST(LineLookup, WavelengthNotANumberAtTheFirstEntryIsNotFound) {
    Workspace ws;
    write_every_band(ws, unreadable_then({.wl = 500.0, .code = 26.0}));
    ws.write("model.dat", "");
    const RunResult run = ws.run(opening + entry("NaN", "5", "26") + after_not_found);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ws.read("fort.1"), card("PROF") + "LINE      5.00       NaN " + columns("Sun", 56) +
                                     "\n" + card("END") + trailer());
    EXPECT_EQ(ws.read("inplines.dat"), card("PROF") + "LINE\n        NaN\n     5.0000\n");
}

// At a later entry the band of the entry before is kept, and its file is
// scanned: here it meets the unreadable record of fort.16.
TEST(LineLookup, WavelengthNotANumberLaterScansTheBandBefore) {
    const CatalogueLine line{.wl = 500.0, .code = 26.0};
    Workspace ws;
    write_empty_catalogue(ws);
    for (const int unit : catalogue_units) {
        // The line itself stands first in fort.16, so that it is found
        // without reading the unreadable record after it.
        ws.write(catalogue_file_name(unit),
                 unit == 16 ? line.record() + "\n" + unreadable_then({}) : unreadable_then({}));
    }
    const RunResult run = ws.run(opening + entry("500", "5", "26") + entry("nan", "6", "26"));
    EXPECT_EQ(run.exit_status, 64);
    EXPECT_EQ(run.err, "forrtl: severe (64): input conversion error, unit 16, file " +
                           ws.path("fort.16").string() + "\n");
    EXPECT_EQ(ws.read("fort.1"), card("PROF") + header_card(5, 500, "Sun") +
                                     line_data_cards(line, 151) + "LINE      6.00       NaN " +
                                     columns("Sun", 56) + "\n");
}

// A field that does not convert ends the run with report 64, also in the
// LANDE, LANDEG and ISOSHIFT columns that go nowhere, in any record read
// before the match or in the match itself; a record after the match is not
// read.
struct BadField {
    const char* name;
    std::size_t column;  // from 1
    std::string text;
    bool before_match;
};

class UnreadableField : public ::testing::TestWithParam<BadField> {};

TEST_P(UnreadableField, EndsTheRunWhenRead) {
    const BadField& f = GetParam();
    const CatalogueLine line{.wl = 500.0, .code = 26.0};
    std::string bad = CatalogueLine{.wl = 500.0, .code = 1.0}.record();
    bad.replace(f.column - 1, f.text.size(), f.text);
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("fort.16", f.before_match ? bad + "\n" + line.record() + "\n"
                                       : line.record() + "\n" + bad + "\n");
    ws.write("model.dat", "");
    const RunResult run = ws.run(opening + entry("500", "5", "26") + after_found);
    if (f.before_match) {
        EXPECT_EQ(run.exit_status, 64);
        EXPECT_EQ(run.err, "forrtl: severe (64): input conversion error, unit 16, file " +
                               ws.path("fort.16").string() + "\n");
        EXPECT_EQ(ws.read("fort.1"), card("PROF") + header_card(5, 500, "Sun"));
        EXPECT_EQ(ws.read("inplines.dat"), card("PROF") + saved_entry_start(500, 5));
    } else {
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(ws.read("fort.1"), card("PROF") + header_card(5, 500, "Sun") +
                                         line_data_cards(line, 151) + card("END") + trailer());
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, UnreadableField,
                         ::testing::Values(BadField{"LandeLetter", 145, "  1x1", true},
                                           BadField{"LandegDecimalPoint", 150, "  1.5", true},
                                           BadField{"IsoshiftAsterisks", 155, "******", true},
                                           BadField{"IsoshiftTab", 155, "  \t 12", true},
                                           BadField{"GammawComma", 93, " -7,5", true},
                                           BadField{"AfterTheMatchNotRead", 145, "  1x1", false}),
                         RowName());

}  // namespace
}  // namespace kestrel::testing
