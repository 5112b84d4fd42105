// kestrel-catalogue end to end: line lists of each format, written by us
// with invented values, made into band files in a fresh directory; the
// files compared whole or record by record as kestrel reads them; the
// report, the statuses, a round trip and a session that finds the lines.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel_process.h"
#include "rules/air_vacuum.h"
#include "rules/bands.h"
#include "rules/catalogue.h"

namespace kestrel::testing {
namespace {

namespace line_catalogue = rules::line_catalogue;

RunResult import(Workspace& ws, std::vector<std::string> arguments) {
    ws.use_binary(KESTREL_CATALOGUE_BINARY);
    ws.use_arguments(std::move(arguments));
    return ws.run("");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::vector<line_catalogue::Line> records_of(const Workspace& ws, const std::string& name) {
    std::vector<line_catalogue::Line> out;
    for (const std::string& r : lines_of(ws.read(name))) {
        line_catalogue::Line line;
        EXPECT_TRUE(line_catalogue::read_fields(r, line)) << r;
        EXPECT_EQ(r.size(), line_catalogue::record_width) << r;
        out.push_back(line);
    }
    return out;
}

std::string band_name(int unit) {
    return "out/fort." + std::to_string(unit);
}

// The one JSON line of the report of `kind`, "" when none is there.
std::string report_line(const Workspace& ws, std::string_view kind, std::string_view also = "") {
    for (const std::string& line : lines_of(ws.read("r.jsonl"))) {
        if (line.find("\"kind\":\"" + std::string(kind) + "\"") != std::string::npos &&
            line.find(also) != std::string::npos) {
            return line;
        }
    }
    return {};
}

// A short "stellar" extract in vacuum, the footer saying the gf values are
// isotope-scaled; a packed van der Waals pair, a molecule and its
// isotopologue; the footer's quoted lines are no records.
const char short_stellar[] =
    "   4900.00000,  5100.00000,     4,   3000, 2.0, Wavelength region, lines selected, lines "
    "processed, Vmicro\n"
    "                                                                    Lande factors      "
    "Damping "
    "parameters   Central\n"
    "Elm Ion       WL_vac(A)  Excit(eV) Vmic  log gf*           Rad.   Stark    Waals    factor    "
    "depth  Reference\n"
    "'Fe 1',       5012.0673,  0.8590, 2.0, -2.642, 6.130,-6.240,-7.760, 1.550, 0.710, '  1 wl:K14 "
    "  "
    "1 K14   1 K14'\n"
    "'Ti 2',       4911.1936,  3.1240, 2.0, -0.640, 8.310,-5.520, 318.245, 1.130, 0.250, '  2 BWL  "
    " 2 "
    "BWL (48)Ti'\n"
    "'CN 1',       5001.5012,  0.2310, 2.0, -1.102, 7.600, 0.000, 0.000, 0.990, 0.050, '  3 JLF'\n"
    "'(13)CN 1',   5001.6020,  0.2310, 2.0, -3.002, 7.600, 0.000, 0.000, 0.990, 0.050, '  3 JLF'\n"
    "'Kurucz  ATLAS9: Teff= 5750, log g=4.50'\n"
    "'H :  0.92','He: -1.11'\n"
    "'END'\n"
    " References:\n"
    "  1. Invented 2027\n"
    "* oscillator strengths were scaled by the solar isotopic ratios.\n";

TEST(CatalogueImport, ValdShortStellarInVacuumGoesToAirWithEveryConversionStated) {
    Workspace ws;
    ws.write("list.vald", short_stellar);
    const RunResult run = import(ws, {"list.vald", "-o", "out", "--report", "r.jsonl"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    for (const line_catalogue::Band& band : line_catalogue::bands) {
        EXPECT_TRUE(ws.exists(band_name(band.unit))) << band.unit;  // every band, even empty
    }
    const auto band15 = records_of(ws, "out/fort.15");
    const auto band16 = records_of(ws, "out/fort.16");
    ASSERT_EQ(band15.size(), 1u);
    ASSERT_EQ(band16.size(), 3u);
    // Sorted by wavelength: CN, 13CN, then Fe.
    EXPECT_FLOAT_EQ(band16[0].CODE, 607.0f);
    EXPECT_FLOAT_EQ(band16[1].CODE, 607.0f);
    EXPECT_EQ(band16[1].ISO1, 13);
    EXPECT_FLOAT_EQ(band16[1].X1, 0.0f);  // isotope-scaled: no fraction
    const line_catalogue::Line& fe = band16[2];
    const double air = rules::vacuum_to_air(501.20673);
    EXPECT_FLOAT_EQ(fe.WL, static_cast<float>(std::round(air * 1e4) / 1e4));
    EXPECT_FLOAT_EQ(fe.CODE, 26.0f);
    EXPECT_FLOAT_EQ(fe.GFLOG, -2.642f);
    const auto written = [](double value) {
        return static_cast<float>(std::round(value * 1e3) / 1e3);
    };
    EXPECT_FLOAT_EQ(fe.E, written(0.859 * rules::wavenumbers_per_ev));
    EXPECT_FLOAT_EQ(fe.EP, written(0.859 * rules::wavenumbers_per_ev + 1e7 / 501.20673));
    EXPECT_FLOAT_EQ(fe.GAMMAR, 6.13f);
    EXPECT_FLOAT_EQ(fe.GAMMAS, -6.24f);
    EXPECT_FLOAT_EQ(fe.GAMMAW, -7.76f);
    EXPECT_EQ(fe.REF, "K14");
    EXPECT_EQ(fe.OTHER1, "list.vald");
    EXPECT_EQ(fe.OTHER2, "         4");
    // The packed pair is written rounded, and said.
    EXPECT_FLOAT_EQ(band15[0].GAMMAW, 318.25f);
    EXPECT_FLOAT_EQ(band15[0].CODE, 22.01f);
    EXPECT_EQ(band15[0].ISO1, 48);  // the isotope its reference names
    EXPECT_EQ(band15[0].REF, "BWL");
    EXPECT_EQ(fe.ISO1, 0);

    const std::string input = report_line(ws, "input");
    EXPECT_NE(input.find("\"format\":\"VALD short stellar\""), std::string::npos) << input;
    EXPECT_NE(input.find("\"medium\":\"vacuum\",\"medium_from\":\"header\""), std::string::npos);
    EXPECT_NE(input.find("\"isotope_scaled\":true"), std::string::npos);
    EXPECT_NE(input.find("\"records_read\":4,\"records_written\":4"), std::string::npos);
    EXPECT_NE(input.find("\"written_in_air\":4"), std::string::npos);
    EXPECT_NE(report_line(ws, "packed-damping", "\"count\":1").find("list.vald:5:"),
              std::string::npos);
    // The directory check ran on what was written.
    EXPECT_NE(run.err.find("kestrel-check: 0 errors"), std::string::npos) << run.err;
    EXPECT_NE(report_line(ws, "catalogue-summary"), "");
}

// The directory check that ends an import reads the written records'
// energies against their wavelengths too: a vacuum extract with energies
// in eV, written in air and in cm-1, reads as air.
TEST(CatalogueImport, TheWrittenBandFilesReadAsAirInCm1) {
    std::string list =
        "   5100.00000,  5200.00000,     8,   3000, 2.0, Wavelength region, lines selected, lines "
        "processed, Vmicro\n"
        "Elm Ion       WL_vac(A)  Excit(eV) Vmic  log gf*           Rad.   Stark    Waals    "
        "factor    depth  Reference\n";
    for (int k = 0; k < 8; ++k) {
        list += "'Fe 1',       " + std::to_string(5101.0 + 11.3 * k).substr(0, 9) + ",  " +
                std::to_string(0.5 + 0.37 * k).substr(0, 6) +
                ", 2.0, -2.642, 6.130,-6.240,-7.760, 1.550, 0.710, '  1 K14'\n";
    }
    Workspace ws;
    ws.write("list.vald", list);
    const RunResult run = import(ws, {"list.vald", "-o", "out", "--report", "r.jsonl"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.err.find("out/fort.16: note: WL is in air, as typed wavelengths usually are"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("energy"), std::string::npos) << run.err;
    EXPECT_NE(report_line(ws, "wavelength-medium", "\"medium\":\"air\",\"records\":8,"), "")
        << ws.read("r.jsonl");
}

// A long "all" extract in air with energies in cm⁻¹: four lines a record;
// one record cut short is refused, the others written; status 1.
const char long_all[] =
    "                                                                      Lande factors     "
    "Damping "
    "parameters\n"
    "Elm Ion      WL_air(A)   log gf* E_low(cm^-1) J lo  E_up(cm^-1) J up  lower  upper   mean   "
    "Rad.  Stark  Waals\n"
    "'Fe 1',       6173.3343,  -2.880,  17927.382,  1.0,  34121.603,  0.0,  2.500,  0.000,  2.500, "
    " "
    "8.310, -6.160, -7.690,\n"
    "'  LS                                                      3d7.(4F).4s a5F'\n"
    "'  LS                                                   3d6.(5D).4s.4p.(3P*) y5D*'\n"
    "'_          K14  K14  K14  K14  K14  K14  K14  K14  K14 Fe   '\n"
    "'Ca 2',       3933.6614,   0.105,      0.000,  0.5,  25414.400,  1.5,  2.000,  1.334,  1.167, "
    " "
    "8.200, -5.530, -7.800,\n"
    "'  LS                                                                 3p6.4s 2S'\n"
    "'Si 1',       5948.5410,  -1.130,  41009.800,  1.0,  57815.100,  2.0,  1.500,  1.500,  1.500, "
    " "
    "8.900, -4.540, -7.300,\n"
    "'  LS                                                                 3p.4s 3P*'\n"
    "'  LS                                                                 3p.5p 3D'\n"
    "'_          NBS  NBS  NBS  NBS  NBS  NBS  NBS  NBS  NBS (29)Si   '\n";

TEST(CatalogueImport, ValdLongRecordsOfFourLinesAndOneCutShort) {
    Workspace ws;
    ws.write("long.txt", long_all);
    const RunResult run = import(ws, {"long.txt", "-o", "out", "--report", "r.jsonl"});
    EXPECT_EQ(run.exit_status, 1) << run.err;
    const auto band17 = records_of(ws, "out/fort.17");
    const auto band16 = records_of(ws, "out/fort.16");
    ASSERT_EQ(band17.size(), 1u);
    ASSERT_EQ(band16.size(), 1u);
    EXPECT_FLOAT_EQ(band17[0].WL, 617.3334f);  // air above 200 nm: as given
    EXPECT_FLOAT_EQ(band17[0].E, 17927.382f);  // cm⁻¹: as given
    EXPECT_FLOAT_EQ(band17[0].EP, 34121.603f);
    EXPECT_FLOAT_EQ(band17[0].XJ, 1.0f);
    EXPECT_EQ(band17[0].LABEL, "a5F");
    EXPECT_EQ(band17[0].LABELP, "y5D*");
    EXPECT_EQ(band17[0].REF, "K14");
    EXPECT_EQ(band16[0].LABELP, "3D");
    EXPECT_EQ(band16[0].ISO1, 29);  // the isotope its references name
    EXPECT_EQ(band16[0].REF, "NBS");
    EXPECT_EQ(band17[0].ISO1, 0);
    EXPECT_EQ(records_of(ws, "out/fort.14").size(), 0u);
    const std::string refused = report_line(ws, "refused");
    EXPECT_NE(refused.find("long-format record cut short"), std::string::npos) << refused;
    EXPECT_NE(refused.find("\"line\":7"), std::string::npos) << refused;
    EXPECT_NE(run.err.find("long.txt:7: warning: 1 record refused"), std::string::npos) << run.err;
}

// The check of what was written holds the levels against the wavelengths:
// vacuum wavelengths kept as they are (--keep-medium) above 200 nm are said
// to be in vacuum; converted to air, they are noted as in air.
TEST(CatalogueImport, TheFinalCheckTellsWavelengthsKeptInVacuum) {
    std::string vald =
        "Elm Ion       WL_vac(A)  Excit(eV) Vmic  log gf*           Rad.   Stark    Waals    "
        "factor    depth  Reference\n";
    for (int k = 0; k < 40; ++k) {
        vald += "'Fe 1', " + std::to_string(5000.0 + 23.7 * k) + ", " +
                std::to_string(0.5 + 0.11 * k) + ", 1.0, -1.5, 8.1, -6.0, -7.5, 1.0, 0.5, 'K14'\n";
    }
    for (const bool keep : {true, false}) {
        Workspace ws;
        ws.write("list.vald", vald);
        std::vector<std::string> arguments = {"list.vald", "-o", "out", "--report", "r.jsonl"};
        if (keep) arguments.push_back("--keep-medium");
        const RunResult run = import(ws, arguments);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        const std::string medium = report_line(ws, "wavelength-medium");
        if (keep) {
            EXPECT_NE(medium.find("out/fort.16"), std::string::npos) << medium;
            EXPECT_NE(run.err.find("out/fort.16: warning: WL is in vacuum"), std::string::npos)
                << run.err;
        } else {
            EXPECT_NE(medium.find("\"severity\":\"note\""), std::string::npos) << medium;
            EXPECT_NE(medium.find("WL is in air"), std::string::npos) << medium;
        }
    }
}

// Catalogue records of 160 and 166 columns, bands mixed and out of order,
// two records of one wavelength kept in their order.
std::string record(double wl, double code, double gflog, const char* tail = "") {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%11.4f%7.3f%6.2f%12.3f%5.1f %-10s%12.3f%5.1f "
                  "%-10s%6.2f%6.2f%6.2f%-4s%2d%2d%3d%6.3f%3d%6.3f%-10s%-10s%5d%5d%6d%s",
                  wl, gflog, code, 1000.0, 1.0, "a5D", 21000.0, 2.0, "z5F", 8.1, -6.0, -7.5, "K14",
                  0, 0, 0, 0.0, 0, 0.0, "", "", 0, 0, 0, tail);
    return text;
}

TEST(CatalogueImport, RecordsAreSortedStablyIntoBandsAndABandFileComesBackTheSame) {
    Workspace ws;
    const std::string a = record(612.3456, 26.00, -1.0);
    const std::string b = record(450.1000, 26.01, -2.0, " 0.125");
    const std::string c = record(612.3456, 26.00, -3.0);  // same line again, later
    const std::string d = record(601.0001, 22.00, -0.5, " 1.000");
    const std::string e = record(99.9999, 1.00, -0.1);
    ws.write("all.dat", a + "\n" + b + "\n" + c + "\n" + d + "\n" + e + "\n");
    const RunResult run = import(ws, {"all.dat", "-o", "out", "--report", "r.jsonl"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ws.read("out/fort.17"), d + "\n" + a + "\n" + c + "\n");
    EXPECT_EQ(ws.read("out/fort.15"), b + "\n");
    EXPECT_EQ(ws.read("out/fort.10"), e + "\n");
    EXPECT_NE(report_line(ws, "repeats", "\"count\":1"), "") << run.err;

    // A wavelength the deck's 10 columns cannot write: counted and named.
    Workspace wide;
    wide.write("far.dat",
               record(123456.789, 26.00, -1.0) + "\n" + record(9999.5, 26.0, -1.0) + "\n");
    EXPECT_EQ(import(wide, {"far.dat", "-o", "out", "--report", "r.jsonl"}).exit_status, 0);
    const std::string overflow = report_line(wide, "deck-overflow");
    EXPECT_NE(overflow.find("\"field\":\"WL\",\"count\":1"), std::string::npos) << overflow;
    EXPECT_NE(overflow.find("123456.7890"), std::string::npos) << overflow;

    // A band file imported again is the same file.
    Workspace again;
    again.write("fort.17", ws.read("out/fort.17"));
    EXPECT_EQ(import(again, {"fort.17", "-o", "out"}).exit_status, 0);
    EXPECT_EQ(again.read("out/fort.17"), ws.read("out/fort.17"));

    // With less memory than the records, work files on disk: the same files.
    Workspace small;
    std::string many;
    for (int k = 0; k < 20000; ++k)
        many += record(300.0 + (k * 7919 % 20000) * 0.01, 26.0, k % 7) + "\n";
    small.write("many.dat", many);
    ASSERT_EQ(import(small, {"many.dat", "-o", "a", "--memory", "1M"}).exit_status, 0);
    ASSERT_EQ(import(small, {"many.dat", "-o", "b", "--memory", "256M"}).exit_status, 0);
    EXPECT_EQ(small.read("a/fort.14"), small.read("b/fort.14"));
    EXPECT_EQ(lines_of(small.read("a/fort.14")).size() + lines_of(small.read("a/fort.15")).size(),
              20000u);
}

TEST(CatalogueImport, ExistingBandFilesAreKeptUnlessReplacedAndThenBackedUp) {
    Workspace ws;
    ws.write("all.dat", record(612.3456, 26.00, -1.0) + "\n");
    ws.write("out/fort.17", "old\n");
    const RunResult refused = import(ws, {"all.dat", "-o", "out"});
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_NE(refused.err.find("--replace"), std::string::npos) << refused.err;
    EXPECT_EQ(ws.read("out/fort.17"), "old\n");
    EXPECT_FALSE(ws.exists("out/fort.16"));

    const RunResult replaced = import(ws, {"all.dat", "-o", "out", "--replace"});
    EXPECT_EQ(replaced.exit_status, 0) << replaced.err;
    EXPECT_EQ(ws.read("out/fort.17~"), "old\n");
    EXPECT_EQ(ws.read("out/fort.17"), record(612.3456, 26.00, -1.0) + "\n");

    // A report that would replace the line list: status 2, the list kept.
    EXPECT_EQ(import(ws, {"all.dat", "-o", "other", "--report", "all.dat"}).exit_status, 2);
    EXPECT_EQ(ws.read("all.dat"), record(612.3456, 26.00, -1.0) + "\n");
    EXPECT_FALSE(ws.exists("other/fort.17"));

    // An input that is no line list: status 2, nothing written.
    ws.write("notes.txt", "hello\nworld\n");
    EXPECT_EQ(import(ws, {"notes.txt", "-o", "fresh"}).exit_status, 2);
    EXPECT_FALSE(ws.exists("fresh"));  // not even the directory it would have made
}

// MOOG: fixed columns and free format; an excitation potential above 50
// in cm⁻¹; isotopes after the stage digit; a list whose gf column has no
// negative value is gf.
TEST(CatalogueImport, MoogSwitchesAndIsotopes) {
    Workspace ws;
    ws.write("a.moog",
             "an invented MOOG list\n"
             "  5012.067      26.0     0.859    -2.642     -7.76\n"
             "  4911.194      22.1    25196.8   -0.640    318.245\n"
             "  5001.501     606.01213  0.231    -1.102\n"
             "6013.497 25.0055 3.072 -0.251\n");
    ws.write("b.moog",
             "gf, not log gf: no value negative\n"
             "5012.067 26.0 0.859 0.00228\n");
    const RunResult run =
        import(ws, {"--from=moog", "a.moog", "b.moog", "-o", "out", "--report", "r.jsonl"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const auto band16 = records_of(ws, "out/fort.16");
    ASSERT_EQ(band16.size(), 3u);
    EXPECT_FLOAT_EQ(band16[0].CODE, 606.0f);  // 12C13C
    EXPECT_EQ(band16[0].ISO1, 12);
    EXPECT_EQ(band16[0].ISO2, 13);
    EXPECT_FLOAT_EQ(band16[1].GFLOG, -2.642f);
    EXPECT_FLOAT_EQ(band16[1].GAMMAW, -7.76f);
    EXPECT_FLOAT_EQ(band16[2].GFLOG,
                    static_cast<float>(std::round(std::log10(0.00228) * 1e3) / 1e3));
    EXPECT_EQ(band16[2].OTHER1, "b.moog");
    const auto band15 = records_of(ws, "out/fort.15");
    ASSERT_EQ(band15.size(), 1u);
    EXPECT_FLOAT_EQ(band15[0].E, 25196.8f);  // cm⁻¹, as MOOG reads a value above 50
    EXPECT_FLOAT_EQ(band15[0].CODE, 22.01f);
    const auto band17 = records_of(ws, "out/fort.17");
    ASSERT_EQ(band17.size(), 1u);
    EXPECT_EQ(band17[0].ISO1, 55);
    EXPECT_NE(report_line(ws, "energy-switch", "\"count\":1"), "");
    EXPECT_NE(report_line(ws, "input", "gf column").find("b.moog"), std::string::npos);
}

// Turbospectrum: blocks of one species each, the isotope in the header's
// decimals, the upper level's 2J+1, the radiative damping not a log.
TEST(CatalogueImport, TurbospectrumBlocks) {
    Workspace ws;
    ws.write("ts.list",
             "'  26.000            '    1         2\n"
             "'Fe I  invented'\n"
             "  5012.067  0.859 -2.642  -7.760  9.0  1.35e8 'a5D' 'z5F*'\n"
             "  6173.334  2.223 -2.880   2.500  1.0  3.16e8 'x' 'x'\n"
             "'   3.006            '    1         1\n"
             "'Li I 6'\n"
             "  6707.920  0.000 -0.479 -7.574  4.0  3.72e7 'x' 'x'\n"
             "'  20.000            '    2         1\n"
             "'Ca II'\n"
             "  3933.661  0.000  0.105 -7.800  4.0  1.48e8 'x' 'x'\n"
             "'  28.000            '    1         3\n"
             "'Ni I  says 3, holds 2'\n"
             "  5035.357  3.635  0.290 -7.230  3.0  1.00e8 'x' 'x'\n"
             "  5080.528  3.655  0.330 -7.230  5.0  1.00e8 'x' 'x'\n"
             "'  14.000            '    1         1\n"
             "'Si I  says 1, holds 2'\n"
             "  5948.541  5.082 -1.130 -7.300  5.0  1.00e8 'x' 'x'\n"
             "  5772.146  5.082 -1.650 -7.300  3.0  1.00e8 'x' 'x'\n");
    const RunResult run = import(ws, {"ts.list", "-o", "out", "--report", "r.jsonl"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const auto band17 = records_of(ws, "out/fort.17");
    ASSERT_EQ(band17.size(), 2u);
    EXPECT_FLOAT_EQ(band17[1].CODE, 3.0f);
    EXPECT_EQ(band17[1].ISO1, 6);
    EXPECT_FLOAT_EQ(band17[1].XJP, 1.5f);
    EXPECT_FLOAT_EQ(band17[1].GAMMAR, 7.57f);  // log10 3.72e7
    EXPECT_FLOAT_EQ(band17[0].GAMMAW, 0.0f);   // 2.5, a factor: no damping given
    const auto band16 = records_of(ws, "out/fort.16");
    ASSERT_EQ(band16.size(), 5u);
    EXPECT_EQ(band16[0].LABEL, "a5D");
    EXPECT_EQ(band16[0].LABELP, "z5F*");
    EXPECT_FLOAT_EQ(records_of(ws, "out/fort.14")[0].CODE, 20.01f);
    EXPECT_NE(report_line(ws, "damping-factor", "\"count\":1"), "");
    // Blocks whose header's count is not the lines they hold: read by
    // their lines, and said together.
    const std::string counts = report_line(ws, "block-count", "\"count\":2");
    EXPECT_NE(counts.find("ts.list:11: the header says 3 lines, the block holds 2"),
              std::string::npos)
        << counts;
    EXPECT_NE(counts.find("ts.list:15: the header says 1 lines, the block holds 2"),
              std::string::npos);
    EXPECT_NE(run.err.find("ts.list:11: warning: 2 blocks whose header's count"), std::string::npos)
        << run.err;
}

// Tables: units and the medium in the header, a species by name or in
// tenths, or as a formula with its ionization.
TEST(CatalogueImport, TablesWithUnitsInTheHeader) {
    Workspace ws;
    ws.write("survey.csv",
             "wave_vac_nm,species,ep(eV),eup(eV),loggf,gamma_rad,gamma_stark,vdw,ref\n"
             "501.20673,Fe I,0.859,,-2.642,8.31,-6.24,-7.76,K14\n"
             "491.25,Ti II,3.124,5.648,-0.64,8.31,-5.52,318.245,BWL\n"
             "610.1,26.1,2.8,,-3.5,,,,X\n");
    ws.write("formula.txt",
             "# wavelengths in air\n"
             "wavelength  formula  ionization  chi_low  loggf  x1\n"
             "5001.5012   (13)CN   1           0.231  -3.002 -1.955\n"
             "3933.6614   Ca       2           0.000   0.105 0\n");
    // Named as every table kestrel reads names them: a unit in brackets, a
    // synonym, a column of gf itself, a code of one decimal.
    ws.write("journal.csv",
             "lambda[0.1nm],code,E_low[cm-1],gf\n"
             "6500.0,26.1,1000.0,0.5\n"
             "6501.0,26.01,1000.0,0\n");
    const RunResult run = import(ws, {"survey.csv", "formula.txt", "journal.csv", "-o", "out",
                                      "--report", "r.jsonl", "--column=ep=chi_low"});
    EXPECT_EQ(run.exit_status, 1) << run.err;  // a gf of 0 refused
    EXPECT_NE(run.err.find("journal.csv:3: warning: 1 record refused: a gf that is not positive"),
              std::string::npos)
        << run.err;
    const auto band16 = records_of(ws, "out/fort.16");
    ASSERT_EQ(band16.size(), 2u);
    EXPECT_FLOAT_EQ(band16[0].CODE, 607.0f);
    EXPECT_EQ(band16[0].ISO1, 13);
    EXPECT_FLOAT_EQ(band16[0].X1, -1.955f);
    EXPECT_FLOAT_EQ(band16[0].E, 1863.141f);   // --column named its ep
    EXPECT_FLOAT_EQ(band16[0].WL, 500.1501f);  // Å in air, by default
    EXPECT_FLOAT_EQ(band16[1].WL,
                    static_cast<float>(std::round(rules::vacuum_to_air(501.20673) * 1e4) / 1e4));
    EXPECT_EQ(band16[1].REF, "K14");
    const auto band15 = records_of(ws, "out/fort.15");
    ASSERT_EQ(band15.size(), 1u);
    EXPECT_FLOAT_EQ(band15[0].EP,
                    static_cast<float>(std::round(5.648 * rules::wavenumbers_per_ev * 1e3) / 1e3));
    const auto band17 = records_of(ws, "out/fort.17");
    ASSERT_EQ(band17.size(), 2u);
    EXPECT_FLOAT_EQ(band17[0].CODE, 26.01f);
    EXPECT_FLOAT_EQ(band17[1].WL, 650.0f);  // Å in air
    EXPECT_FLOAT_EQ(band17[1].CODE, 26.01f);
    EXPECT_FLOAT_EQ(band17[1].E, 1000.0f);  // cm-1 as the brackets say
    EXPECT_FLOAT_EQ(band17[1].GFLOG, -0.301f);
    EXPECT_NE(report_line(ws, "input", "journal.csv").find("\"energy_from\":\"header\""),
              std::string::npos);
    EXPECT_FLOAT_EQ(records_of(ws, "out/fort.14")[0].CODE, 20.01f);
    const std::string survey = report_line(ws, "input", "survey.csv");
    EXPECT_NE(survey.find("\"medium\":\"vacuum\",\"medium_from\":\"header\""), std::string::npos)
        << survey;
    EXPECT_NE(survey.find("\"energy_unit\":\"eV\",\"energy_from\":\"header\""), std::string::npos);
    EXPECT_NE(report_line(ws, "input", "formula.txt").find("\"medium_from\":\"default\""),
              std::string::npos);
}

// Lists long enough to be read in many runs of lines on threads of their
// own, a table and a VALD extract whose records a line that is none ends
// (what follows is its footer, whose last sentence says the gf values are
// isotope-scaled): the band files and the report are those of one thread,
// in memory and with a budget that sends the records to work files.
TEST(CatalogueImport, ListsReadOnThreadsGiveWhatOneThreadGives) {
    // Energies in cm-1, which no line of the table switches.
    std::string table = "wavelength,species,ep(cm-1),loggf,gamma_rad,vdw,ref\n";
    std::string vald =
        "   3000.00000, 9000.00000, 60000, 60000, 1.0, Wavelength region, lines selected, "
        "lines processed, Vmicro\n"
        "Elm Ion       WL_air(A)  Excit(eV) Vmic  log gf*           Rad.   Stark    Waals    "
        "factor    depth  Reference\n";
    const char* const species[] = {"Fe I", "Ti II", "CN", "26.1", "Xx I"};
    const char* const vald_species[] = {"'Fe 1'", "'Ti 2'", "'CN 1'", "'Ca 1'", "'Xx 1'"};
    unsigned seed = 29;
    for (int k = 0; k < 60000; ++k) {
        seed = seed * 1103515245u + 12345u;
        // Wavelengths over every band, many of them equal; a refused line
        // (an unknown species, no log gf) now and then.
        const double wl = 1000.0 + (seed >> 8) % 80000 / 10.0;
        const unsigned s = (seed >> 4) % (k % 997 == 0 ? 5 : 4);
        const std::string ep = std::to_string((seed >> 12) % 900 / 100.0);
        const std::string gf = std::to_string(-static_cast<int>((seed >> 3) % 500) / 100.0);
        table += std::to_string(wl) + "," + species[s] + "," + ep + "," +
                 (k % 1301 == 0 ? "" : gf) + ",8.1," + (k % 7 == 0 ? "318.245" : "-7.5") + ",K" +
                 std::to_string(k % 50) + "\n";
        vald += std::string(vald_species[s]) + "," + std::to_string(wl) + "," + ep + ", 1.0," +
                (k % 1301 == 0 ? "x" : gf) + ",8.1,-6.0," + (k % 7 == 0 ? "318.245" : "-7.5") +
                ",1.0,0.5,'  1 wl:K" + std::to_string(k % 50) + " (56)Fe'\n";
        if (k == 41234) vald += "a line that is no record: the footer begins\n";
    }
    vald +=
        "'Kurucz  ATLAS9: Teff= 5750, log g=4.50'\n 'END'\n References:\n"
        "* oscillator strengths were scaled by the solar isotopic ratios.\n";
    for (const auto& [name, text] : {std::pair{"lines.csv", &table}, {"list.vald", &vald}}) {
        // A table's records are made again from its lines when written,
        // from memory or from the work files: the same files either way.
        std::vector<std::string> outputs;
        for (const char* memory : {"--memory=256M", "--memory=1M"}) {
            for (const char* jobs : {"-j1", "-j4"}) {
                Workspace ws;
                ws.write(name, *text);
                const RunResult run =
                    import(ws, {jobs, memory, name, "-o", "out", "--report", "r.jsonl"});
                EXPECT_EQ(run.exit_status, 1) << run.err;  // some refused
                std::string all = run.err + ws.read("r.jsonl");
                for (const auto& band : line_catalogue::bands)
                    all += ws.read(band_name(band.unit));
                outputs.push_back(all);
                // Not printed whole when they differ: each is megabytes.
                EXPECT_TRUE(outputs.front() == outputs.back())
                    << memory << " " << jobs << " " << name << ": "
                    << outputs.back().substr(0, outputs.back().find('\n', 2000));
            }
        }
    }
}

// Lines far longer than a record (a table's long references, records with
// columns after their 160), read on threads into the least memory: each
// run of lines fits the memory, and the files are those of one thread.
TEST(CatalogueImport, LongLinesReadOnThreadsFitTheLeastMemory) {
    std::string table = "wavelength,species,ep,loggf,ref\n";
    std::string records;
    for (int k = 0; k < 3000; ++k) {
        const double wl = 3000.0 + k * 7919 % 3000;
        table += std::to_string(wl) + ",Fe I,1.5,-1.0," + std::string(1500, 'R') + "\n";
        records += record(wl / 10, 26.0, -1.0) + std::string(1500, ' ') + "x\n";
    }
    for (const auto& [name, text] : {std::pair{"long.csv", &table}, {"long.dat", &records}}) {
        std::vector<std::string> outputs;
        for (const char* jobs : {"-j1", "-j4"}) {
            Workspace ws;
            ws.write(name, *text);
            const char* from = text == &table ? "--from=table" : "--from=records";
            const RunResult run = import(ws, {jobs, "--memory=1M", from, name, "-o", "out"});
            EXPECT_NE(run.exit_status, 2) << run.err;
            std::string all = run.err;
            for (const auto& band : line_catalogue::bands)
                all += ws.read(band_name(band.unit));
            outputs.push_back(all);
        }
        EXPECT_TRUE(outputs[0] == outputs[1]) << name;
        EXPECT_NE(outputs[0].find("3,000 records read"), std::string::npos)
            << outputs[0].substr(0, 2000);
    }
}

// Whatever memory the import is given (as `ulimit -v` limits it), it ends
// as it ends with plenty, or with status 2 saying that memory ran out and
// DIR as it was (made by the import, so gone): never a signal, never work
// files or half a band file left. The limits run from the least the
// program starts with until the import completes, on threads (each wants
// room for its stack) and with the sort's runs on disk.
TEST(CatalogueImport, EveryAddressSpaceLimitEndsWholeOrWithNothingWritten) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a limit on the address space leaves no room for the sanitizer's shadow";
#endif
    std::string table = "wavelength,species,ep,loggf\n";
    for (int k = 0; k < 4000; ++k) {
        table += std::to_string(3000.0 + (k * 7919) % 60000 / 10.0) + ",Fe I," +
                 std::to_string(k % 9) + ".5,-1.25\n";
    }
    struct Limited {
        RunResult run;
        std::string bands;
        bool dir_left = false;
        bool started() const { return run.exit_status != 127; }
    };
    auto run_with = [&](std::optional<rlim_t> limit) {
        Workspace ws;
        ws.write("lines.csv", table);
        if (limit) ws.limit_address_space(*limit);
        Limited r{import(ws, {"-j4", "--memory=1M", "lines.csv", "-o", "out"}), "", false};
        r.dir_left = ws.exists("out");
        for (const auto& band : line_catalogue::bands) {
            if (ws.exists(band_name(band.unit))) r.bands += ws.read(band_name(band.unit));
        }
        return r;
    };
    const Limited plenty = run_with(std::nullopt);
    ASSERT_EQ(plenty.run.exit_status, 0) << plenty.run.err;
    constexpr rlim_t step = 256 * 1024;
    rlim_t too_small = 1024 * 1024;
    rlim_t enough = 256 * 1024 * 1024;
    ASSERT_TRUE(run_with(enough).started());
    while (enough - too_small > step) {
        const rlim_t middle = too_small + (enough - too_small) / 2;
        (run_with(middle).started() ? enough : too_small) = middle;
    }
    int short_of_memory = 0;
    bool completed = false;
    for (rlim_t limit = enough; !completed && limit <= 256 * 1024 * 1024; limit += step) {
        SCOPED_TRACE("address space limited to " + std::to_string(limit) + " bytes");
        const Limited r = run_with(limit);
        ASSERT_EQ(r.run.signal, 0) << r.run.err;
        if (!r.started()) continue;
        if (r.run.exit_status == 0) {
            EXPECT_EQ(r.bands, plenty.bands);
            completed = true;
        } else {
            EXPECT_EQ(r.run.exit_status, 2) << r.run.err;
            EXPECT_NE(r.run.err.find("out of memory"), std::string::npos) << r.run.err;
            EXPECT_NE(r.run.err.find("nothing written"), std::string::npos) << r.run.err;
            EXPECT_FALSE(r.dir_left) << r.run.err;
            ++short_of_memory;
        }
        if (HasFailure()) return;
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(short_of_memory, 0);
}

// Imported, then looked up by kestrel --lines at the wavelengths the
// records hold: each line is found and its cards carry the source's values.
TEST(CatalogueImport, KestrelFindsEachImportedLine) {
    Workspace ws;
    ws.write("list.vald", short_stellar);
    ASSERT_EQ(import(ws, {"list.vald", "-o", "out"}).exit_status, 0);
    std::string table = "PROF\n";
    for (const int unit : {15, 16}) {
        for (const std::string& r : lines_of(ws.read(band_name(unit)))) {
            table += r.substr(0, 11) + " 5.0 " + r.substr(18, 6) + "\n";
        }
    }
    ws.write("star.txt", table);
    ws.use_binary(KESTREL_BINARY);
    ws.use_arguments({"--lines", "star.txt", "--star", "Sun"});
    ws.set_env("KESTREL_CATALOGUE", "out");
    const RunResult run = ws.run("");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::string deck = ws.read("fort.1");
    // Fe I: log gf, the lower level in cm⁻¹ and the dampings of the list.
    EXPECT_NE(deck.find(" -2.642"), std::string::npos) << deck;
    EXPECT_NE(deck.find("    6928.302"), std::string::npos) << deck;
    EXPECT_NE(deck.find("  6.13 -6.24 -7.76K14 "), std::string::npos) << deck;
    EXPECT_NE(deck.find("318.25BWL "), std::string::npos) << deck;
    EXPECT_NE(deck.find("list.vald          4"), std::string::npos) << deck;
    std::size_t cards = 0;
    for (const std::string& line : lines_of(deck))
        cards += line.starts_with("LINE") ? 1u : 0u;
    EXPECT_EQ(cards, 4u);
}

}  // namespace
}  // namespace kestrel::testing
