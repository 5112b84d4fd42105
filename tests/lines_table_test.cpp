// The one reader of a table of measured lines: its grammar (plain rows,
// header rows, comma-separated rows, journal descriptions), its sections,
// its strict values, its units converted as decimal text and its code
// column read as one.
#include "rules/lines_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/decimal_units.h"

namespace kestrel::rules {
namespace {

// The table read, one line of text for each line kept and each message:
// "3 PROF 504.4211 7.48 26.01 [5044.211 74.8 26.1] ep 3.65 loggf -1.2" and
// "4:9 error: ...", in table order; a usage error last, as "usage: ...".
std::string read(std::string_view text, TableOptions options = {}) {
    records::RecordFile in;
    in.adopt_text(text);
    const ReadTable table = read_lines_table(in, options);
    std::vector<std::pair<std::uint64_t, std::string>> told;
    for (std::size_t i = 0; i < table.lines.size(); ++i) {
        const MeasuredLine line = table.lines[i];
        std::string words = std::to_string(line.table_line) + " " +
                            std::string(section_word(table.lines.groups()[line.group].section)) +
                            " " + std::string(line.wavelength) + " " + std::string(line.width) +
                            " " + std::string(line.code);
        if (line.typed_wavelength != line.wavelength || line.typed_width != line.width ||
            line.typed_code != line.code) {
            words += " [" + std::string(line.typed_wavelength) + " " +
                     std::string(line.typed_width) + " " + std::string(line.typed_code) + "]";
        }
        if (line.ep) words += " ep " + std::to_string(*line.ep).substr(0, 5);
        if (line.loggf) words += " loggf " + std::to_string(*line.loggf).substr(0, 6);
        told.emplace_back(line.table_line, words);
    }
    for (const TableMessage& m : table.messages) {
        told.emplace_back(m.line, std::to_string(m.line) + ":" + std::to_string(m.column) +
                                      (m.error ? " error: " : " note: ") + m.text);
    }
    std::stable_sort(told.begin(), told.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [line, words] : told)
        out += words + "\n";
    if (!table.usage_error.empty()) out += "usage: " + table.usage_error + "\n";
    return out;
}

TEST(LinesTable, PlainTablesReadAsEver) {
    EXPECT_EQ(read("# wavelength width code\n"
                   "PROF\n"
                   "500.2  12.5 26.00   # Fe I\n"
                   "aver  # the second group\n"
                   "450.75\t3.25\t26.1\n"
                   "CURV 3 -7.5 0.5\n"
                   "555.5 20 Fe II\n"
                   "556.5 2e1 NaN\n"),
              "3 PROF 500.2 12.5 26.00\n"
              "5 AVER 450.75 3.25 26.1\n"  // one decimal: kestrel's code, as typed
              "7 CURV 555.5 20 26.01 [555.5 20 Fe II]\n"
              "8 CURV 556.5 2e1 NaN\n");
    TableOptions after_velocities;
    after_velocities.velocities = true;
    EXPECT_EQ(read("500.2 12.5 26.00\nPROF\n510.5 1 26.00\n", after_velocities),
              "1 VTUR 500.2 12.5 26.00\n3 PROF 510.5 1 26.00\n");
}

// Each row refused, and why, in the words both programs give.
TEST(LinesTable, RowsRefused) {
    struct Case {
        const char* table;
        const char* told;
    };
    const Case cases[] = {
        {"PROF\n500.2 26.00\n",
         "2:1 error: expected \"wavelength width code\", found 2 fields: the width is needed"},
        {"PROF\n500.2 7,43 26.00\n",
         "2:7 error: \"7,43\" has a decimal comma (kestrel would read 7): write 7.43, or give "
         "--decimal-comma when the table writes its decimals so"},
        {"PROF\n500.2 0 26.00\n", "2:7 error: \"0\": a width of zero or below"},
        {"PROF\n-500.2 1 26.00\n", "2:1 error: \"-500.2\": a wavelength of zero or below"},
        {"PROF\n50x0.2 12.5 26.00\n",
         "2:1 error: \"50x0.2\" at the wavelength prompt: kestrel refuses it with report 59"},
        {"PROF\n500.2 12.5 Xx\n",
         "2:12 error: \"Xx\" at the code prompt: kestrel refuses it with report 59"},
        {"500.2 12.5 26.00\n",
         "1:1 error: a line before any section header (PROF, AVER or CURV); lines come before a "
         "header only after --velocities"},
        {"AVER\nPROF\n", "2:1 error: PROF after AVER"},
        {"CURV 3 -7.5\n", "1:1 error: expected \"CURV nablog fminlog dablog\""},
        {"PROF\n500.2 1 26.00 extra\n",
         "2:1 error: expected \"wavelength width code\" or a section header"},
    };
    for (const Case& c : cases) {
        const std::string told = read(c.table);
        EXPECT_NE(told.find(c.told), std::string::npos) << c.table << told;
    }
    TableOptions comma;
    comma.decimal_comma = true;
    EXPECT_EQ(read("PROF\n500,2 7,43 26,00\n", comma),
              "2 PROF 500.2 7.43 26.00 [500,2 7,43 26,00]\n");
}

TEST(LinesTable, HeaderRowsNameColumnsAndUnits) {
    TableOptions aver;
    aver.section = "AVER";
    // Units in brackets, converted as decimal text; one-decimal codes are
    // element and ion stage; other columns noted once.
    EXPECT_EQ(read("star  Wavelength[A]  EW[mA]  species  ep[eV]  log(gf)\n"
                   "a     5044.211       74.8    26.1     2.85    -2.06\n"
                   "a     6300.304       5       8        0.00    -9.72\n"
                   "a     6162.17        100.0   Ca I     1.90    -0.09\n",
                   aver),
              "1:0 note: columns not read: star\n"
              "2 AVER 504.4211 7.48 26.01 [5044.211 74.8 26.1] ep 2.850 loggf -2.060\n"
              "3 AVER 630.0304 0.5 8.00 [6300.304 5 8] ep 0.000 loggf -9.720\n"
              "4 AVER 616.217 10.00 20.00 [6162.17 100.0 Ca I] ep 1.900 loggf -0.090\n");
    // Comma-separated, gf linear, ep in cm-1, two-decimal codes as kestrel's,
    // a synonym named by --column.
    TableOptions named = aver;
    named.columns = {{ColumnRole::wavelength, "wl_vac_nm"}};
    EXPECT_EQ(read("wl_vac_nm, eqw, code, elow[cm-1], gf\n"
                   "500.2, 12.5, 26.01, 8065.543937, 0.1\n",
                   named),
              "2 AVER 500.2 12.5 26.01 ep 1.000 loggf -1.000\n");
    // A header row then section headers, as a plain table has them.
    EXPECT_EQ(read("wave width ion\nPROF\n500.2 12.5 26.0\nAVER\n510.5 1 Fe 2\n"),
              "3 PROF 500.2 12.5 26.00 [500.2 12.5 26.0]\n"
              "5 AVER 510.5 1 26.01 [510.5 1 Fe 2]\n");
    // No unit in the header: the options' units.
    TableOptions units = aver;
    units.wavelength_unit = ColumnUnit::angstrom;
    units.width_unit = ColumnUnit::milliangstrom;
    EXPECT_EQ(read("5002 125 26.00\n", units), "1 AVER 500.2 12.5 26.00 [5002 125 26.00]\n");

    // What refuses a table that names its columns.
    struct Case {
        const char* table;
        const char* told;
        std::optional<std::string> section = "PROF";
    };
    const Case cases[] = {
        {"wave ew ion\n500.2 1 26.1\n510.5 1 26.01\n",
         "3:0 error: the code column holds codes of one decimal (26.1, line 2: element and ion "
         "stage) and of two (26.01, line 3: kestrel's codes): write it one way"},
        {"wave ew ion\n500.2 1 26.1\n", "usage: the table has no section header", std::nullopt},
        {"wave ew ew_b ion\n500.2 1 2 26.1\n",
         "usage: columns ew and ew_b are both a width column: choose one with --width-column NAME"},
        {"wave ion\n500.2 26.1\n", "1:0 error: the table names no width column"},
        {"wave[um] ew ion\n500.2 1 26.1\n",
         "1:0 error: column wave: \"um\" is no unit of a wavelength"},
        {"wave ew ion gf\n500.2 1 26.1 0\n",
         "2:14 error: \"0\": a gf of zero or below has no logarithm"},
        {"wave ew ion\n500.2 1\n",
         "2:1 error: expected 3 fields, as the header at line 1 names, found 2"},
    };
    for (const Case& c : cases) {
        TableOptions options;
        options.section = c.section;
        const std::string told = read(c.table, options);
        EXPECT_NE(told.find(c.told), std::string::npos) << c.table << told;
    }
}

// A journal's machine-readable table with a width column per star.
const char* const journal =
    "Title: Equivalent widths of two invented stars\n"
    "Authors: Nobody A.\n"
    "Table: Measured lines\n"
    "================================================================================\n"
    "Byte-by-byte Description of file: table2.txt\n"
    "--------------------------------------------------------------------------------\n"
    "   Bytes Format Units   Label   Explanations\n"
    "--------------------------------------------------------------------------------\n"
    "   1-  9 F9.3   0.1nm   Wave    Wavelength in Angstroms\n"
    "  11- 14 F4.1   ---     Ion     Species: element.ion stage (1)\n"
    "  16- 20 F5.3   eV      ExPot   Excitation potential\n"
    "  22- 27 F6.3   [-]     log(gf) Log of the oscillator strength\n"
    "  29- 33 F5.1   10-13m  EW-A    Equivalent width in star A\n"
    "  35- 39 F5.1   10-13m  EW-B    Equivalent width in star B\n"
    "--------------------------------------------------------------------------------\n"
    "Note (1): 26.1 = Fe II\n"
    "--------------------------------------------------------------------------------\n"
    " 5044.211 26.0 2.851 -2.058  74.8  60.1\n"
    " 5197.577 26.1 3.230 -2.100  80.5      \n"
    " 6300.304  8.0 0.000 -9.720   5.0   4.2\n";

TEST(LinesTable, JournalTablesByTheirDescription) {
    TableOptions options;
    options.section = "AVER";
    EXPECT_NE(read(journal, options)
                  .find("usage: columns EW-A and EW-B are both a width column: choose one with "
                        "--width-column LABEL"),
              std::string::npos);
    options.columns = {{ColumnRole::width, "EW-B"}};
    EXPECT_EQ(read(journal, options),
              "15:0 note: columns not read: EW-A\n"
              "18 AVER 504.4211 6.01 26.00 [5044.211 60.1 26.0] ep 2.851 loggf -2.058\n"
              "19:35 note: no width in column EW-B: the row is left out (no width measured)\n"
              "20 AVER 630.0304 0.42 8.00 [6300.304 4.2 8.0] ep 0.000 loggf -9.720\n");
    options.columns = {{ColumnRole::width, "EW-A"}};
    EXPECT_NE(read(journal, options).find("19 AVER 519.7577 8.05 26.01 [5197.577 80.5 26.1]"),
              std::string::npos);
}

// Units are converted as decimal text: the point moves, the digits stay.
TEST(DecimalUnits, ATenthAsText) {
    const std::pair<const char*, const char*> cases[] = {
        {"5044.211", "504.4211"},
        {"74.8", "7.48"},
        {"5", "0.5"},
        {"50", "5"},
        {".5", "0.05"},
        {"007.5", "0.75"},
        {"-0.5", "-0.05"},
        {"5.044211E3", "5.044211E2"},
        {"1e0", "1e-1"},
        {"1d-9", "1d-10"},
        {"1e10", "1e9"},
        {"NaN", "NaN"},
    };
    for (const auto& [text, tenth] : cases)
        EXPECT_EQ(tenth_of(text), tenth) << text;
    EXPECT_EQ(tenth_of("1.5x"), std::nullopt);
    EXPECT_EQ(tenth_of("2*5"), std::nullopt);
}

TEST(SectionOrder, OnePassGivesProfThenAverSectionsThenCurv) {
    using S = TableSection;
    const std::vector<std::vector<S>> possible = {{S::prof},
                                                  {S::aver, S::aver, S::aver},
                                                  {S::prof, S::aver, S::curv},
                                                  {S::curv},
                                                  {S::prof, S::curv}};
    for (const auto& sections : possible) {
        SectionOrder order;
        for (const S s : sections)
            EXPECT_EQ(order.enter(s), "");
    }
    const std::vector<std::vector<S>> impossible = {{S::aver, S::prof},
                                                    {S::prof, S::prof},
                                                    {S::curv, S::aver},
                                                    {S::curv, S::curv},
                                                    {S::curv, S::prof}};
    for (const auto& sections : impossible) {
        SectionOrder order;
        EXPECT_EQ(order.enter(sections[0]), "");
        EXPECT_NE(order.enter(sections[1]), "");
        EXPECT_EQ(order.current(), sections[1]);
    }
}

TEST(RefusedAnswers, AsKestrelsReaderWouldRefuseThem) {
    EXPECT_EQ(refused_answer("500.1234", "wavelength"), "");
    EXPECT_EQ(refused_answer("5e2", "wavelength"), "");
    EXPECT_NE(refused_answer("500.1x", "wavelength").find("report 59"), std::string::npos);
    EXPECT_NE(refused_answer(",", "code").find("gives no value"), std::string::npos);
    EXPECT_EQ(refused_curv_parameters({"3", "-7.5", "0.5"}), "");
    EXPECT_NE(refused_curv_parameters({"3", "-7.5"}).find("too few values"), std::string::npos);
    EXPECT_NE(refused_curv_parameters({"3", "x", "0.5"}).find("report"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::rules
