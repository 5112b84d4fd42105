// The importer's conversions, value by value: the fixed text of a value,
// a number read, a line cut into fields, a record written from its layout
// and refused when a value does not fit, species formulae and MOOG codes,
// and a line made into a record.
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "catalogue/chemical_formula.h"
#include "catalogue/conversion.h"
#include "catalogue/line_fields.h"
#include "catalogue/moog_reader.h"
#include "catalogue/record_values.h"
#include "rules/air_vacuum.h"
#include "rules/catalogue.h"

namespace kestrel::catalogue {
namespace {

std::string fixed(double value, int decimals) {
    char text[48];
    return std::string(text, fixed_text(value, decimals, text));
}

TEST(FixedText, RoundsTheExactBinaryValueAndNeverSignsAZero) {
    EXPECT_EQ(fixed(501.20673, 4), "501.2067");
    EXPECT_EQ(fixed(-2.642, 3), "-2.642");
    EXPECT_EQ(fixed(-0.0004, 3), "0.000");
    EXPECT_EQ(fixed(0.125, 2), "0.12");  // a tie, exactly held: to even
    EXPECT_EQ(fixed(0.375, 2), "0.38");
    EXPECT_EQ(fixed(2.675, 2), "2.67");      // held a little below 2.675
    EXPECT_EQ(fixed(318.245, 2), "318.25");  // held a little above
    EXPECT_EQ(fixed(12.0, 0), "12");
    EXPECT_EQ(fixed(0.0, 3), "0.000");
    EXPECT_EQ(fixed(-0.0, 2), "0.00");
    EXPECT_EQ(fixed(0.0, 0), "0");
}

// A number of plain digits takes the one exact operation; it is the
// nearest double to the decimal, as the full conversion gives it.
TEST(NumberOf, PlainDigitsAreTheNearestDouble) {
    unsigned seed = 7;
    for (int k = 0; k < 20000; ++k) {
        seed = seed * 1103515245u + 12345u;
        const unsigned long long digits =
            (static_cast<unsigned long long>(seed) << 20) ^ static_cast<unsigned>(k);
        std::string text = std::to_string(digits % 100000000000000ull);
        const std::size_t point = seed % (text.size() + 1);
        text.insert(point, ".");
        if (seed & 1) text.insert(0, "-");
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(number_of(text), expected) << text;
    }
    EXPECT_EQ(number_of(" +12.5 "), 12.5);
    EXPECT_EQ(number_of("1.5D3"), 1500.0);
    EXPECT_EQ(number_of("1e-3"), 1e-3);
    EXPECT_EQ(number_of("12345678901234567890.5"), 12345678901234567890.5);
    EXPECT_FALSE(number_of("-"));
    EXPECT_FALSE(number_of("."));
    EXPECT_FALSE(number_of("1.2.3"));
    EXPECT_FALSE(number_of(""));
}

// Every reader cuts its lines one way: blank-separated words or comma-
// separated fields, a quoted text one field.
TEST(SplitFields, WordsAndCommaFieldsWithQuotedTexts) {
    struct Case {
        const char* text;
        Separator separator;
        char quote;
        std::vector<std::string_view> fields;
    };
    const Case cases[] = {
        {"  5012.067  0.859\t-2.642 'a5D' 'z5F* 3d6'",
         Separator::blanks,
         '\'',
         {"5012.067", "0.859", "-2.642", "a5D", "z5F* 3d6"}},
        {"a 'never closed", Separator::blanks, '\'', {"a", "never closed"}},
        {"  ", Separator::blanks, '\0', {}},
        {"'Fe 1',  5012.0673, 0.8590,, '  1 wl:K14, 2 K14' , x",
         Separator::commas,
         '\'',
         {"Fe 1", "5012.0673", "0.8590", "", "  1 wl:K14, 2 K14", "x"}},
        {"8.310, -6.160, -7.690,", Separator::commas, '\'', {"8.310", "-6.160", "-7.690"}},
        {"501.2,\"Fe, I\",, 3\r", Separator::commas, '"', {"501.2", "Fe, I", "", "3"}},
        {"'open, to the end", Separator::commas, '\'', {"open, to the end"}},
    };
    std::vector<std::string_view> fields;
    for (const Case& c : cases) {
        split_fields(c.text, c.separator, c.quote, fields);
        EXPECT_EQ(fields, c.fields) << c.text;
    }
}

TEST(WriteRecord, BuildsTheRecordFromTheLayoutAndRefusesAValueTooWide) {
    RecordValues v;
    v[item("WL")] = 501.0670;
    v[item("GFLOG")] = -2.642;
    v[item("CODE")] = 26.00;
    v[item("E")] = 6928.302;
    v[item("EP")] = 26880.149;
    v[item("GAMMAW")] = -7.76;
    v.texts[item("REF")] = "K14";
    v.texts[item("LABEL")] = "a5D";
    v[item("ISO1")] = 56;
    std::string out;
    ASSERT_TRUE(write_record(v, out).written);
    ASSERT_EQ(out.size(), rules::line_catalogue::record_width);
    rules::line_catalogue::Line line;
    ASSERT_TRUE(rules::line_catalogue::read_fields(out, line));
    EXPECT_FLOAT_EQ(line.WL, 501.067f);
    EXPECT_FLOAT_EQ(line.GFLOG, -2.642f);
    EXPECT_FLOAT_EQ(line.E, 6928.302f);
    EXPECT_EQ(line.REF, "K14");
    EXPECT_EQ(line.LABEL, "a5D");
    EXPECT_EQ(line.ISO1, 56);
    EXPECT_EQ(out.substr(0, 11), "   501.0670");

    v[item("E")] = 123456789.5;  // 12 columns cannot hold it with 3 decimals
    const WrittenRecord refused = write_record(v, out);
    EXPECT_FALSE(refused.written);
    EXPECT_EQ(rules::line_catalogue::item_names[refused.unfit_item], "E");
    EXPECT_EQ(refused.unfit_value, "123456789.500");

    v[item("E")] = 0;
    v.texts[item("LABEL")] = "3d6.(5D).4s";  // 11 characters
    const WrittenRecord blank = write_record(v, out);
    EXPECT_TRUE(blank.written);
    EXPECT_NE(blank.blank_texts & (std::uint64_t{1} << item("LABEL")), 0u);
}

TEST(Species, FormulaeAndMoogCodes) {
    struct Case {
        const char* text;
        int number, iso1, iso2;
    };
    const Case formulae[] = {
        {"Fe", 26, 0, 0},  {"CN", 607, 0, 0}, {"(13)CN", 607, 13, 0},      {"TiO", 822, 0, 0},
        {"OH", 108, 0, 0}, {"C2", 606, 0, 0}, {"(12)C(13)C", 606, 12, 13}, {"Co", 27, 0, 0}};
    for (const Case& c : formulae) {
        const auto s = species_of_formula(c.text);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(s->number, c.number) << c.text;
        EXPECT_EQ(s->iso1, c.iso1) << c.text;
        EXPECT_EQ(s->iso2, c.iso2) << c.text;
    }
    EXPECT_FALSE(species_of_formula("H2O"));
    EXPECT_FALSE(species_of_formula("Xx"));

    struct MoogCase {
        const char* text;
        int number, charge, iso1, iso2;
    };
    const MoogCase codes[] = {{"26.1", 26, 1, 0, 0},        {"26.0", 26, 0, 0, 0},
                              {"607.0", 607, 0, 0, 0},      {"606.01213", 606, 0, 12, 13},
                              {"112.00124", 112, 0, 1, 24}, {"25.0055", 25, 0, 55, 0},
                              {"56.1135", 56, 1, 135, 0}};
    for (const MoogCase& c : codes) {
        const auto s = moog_species(c.text);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(s->species.number, c.number) << c.text;
        EXPECT_EQ(s->charge, c.charge) << c.text;
        EXPECT_EQ(s->species.iso1, c.iso1) << c.text;
        EXPECT_EQ(s->species.iso2, c.iso2) << c.text;
    }
}

TEST(Convert, VacuumAngstromsAndElectronvoltsBecomeTheCatalogues) {
    SourceLine line;
    line.line = 7;
    line.wavelength = 5012.0673;  // Å, vacuum
    line.species = 26;
    line.charge = 1;
    line.gflog = -2.642;
    line.e_low = 0.859;  // eV
    line.vdw = 318.245;
    line.vdw_kind = VanDerWaals::packed;
    InputFacts facts;
    facts.medium = Medium::vacuum;
    facts.wavelength_unit = WavelengthUnit::angstrom;
    facts.energy_unit = EnergyUnit::ev;
    ConversionSettings settings;
    settings.source_name = "list.vald";
    const Conversion c = convert(line, facts, settings);
    ASSERT_TRUE(c.refusal.empty()) << c.refusal;
    EXPECT_DOUBLE_EQ(c.vacuum_nm, 501.20673);
    EXPECT_DOUBLE_EQ(c.written_nm, rules::vacuum_to_air(501.20673));
    EXPECT_DOUBLE_EQ(c.values[item("CODE")], 26.01);
    EXPECT_DOUBLE_EQ(c.values[item("E")], 0.859 * rules::wavenumbers_per_ev);
    // The upper level from the lower and the wavenumber in vacuum.
    EXPECT_DOUBLE_EQ(c.values[item("EP")], 0.859 * rules::wavenumbers_per_ev + 1e7 / 501.20673);
    EXPECT_TRUE(c.upper_level_computed);
    EXPECT_EQ(c.damping, DampingNote::packed_rounded);
    EXPECT_EQ(c.values.texts[item("OTHER1")], "list.vald");
    EXPECT_EQ(c.values.texts[item("OTHER2")], "         7");

    // Below 200 nm an air wavelength goes to vacuum; a packed pair too wide
    // for GAMMAW is no damping.
    line.wavelength = 1500.0;
    line.vdw = 1318.245;
    facts.medium = Medium::air;
    const Conversion below = convert(line, facts, settings);
    EXPECT_DOUBLE_EQ(below.written_nm, rules::air_to_vacuum(150.0));
    EXPECT_EQ(below.damping, DampingNote::packed_dropped);
    EXPECT_EQ(below.values[item("GAMMAW")], 0);

    ConversionSettings keep = settings;
    keep.keep_medium = true;
    EXPECT_DOUBLE_EQ(convert(line, facts, keep).written_nm, 150.0);

    line.e_low.reset();
    EXPECT_EQ(convert(line, facts, settings).refusal, "no level energy");
}

}  // namespace
}  // namespace kestrel::catalogue
