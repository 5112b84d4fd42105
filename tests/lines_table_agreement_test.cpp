// The one table reader, end to end: kestrel --lines and kestrel-check
// --lines refuse the same rows in the same words; a table's units are
// converted as the text a person would type, so that the batch deck is
// the deck of the dialogue that types the converted values, in every unit
// and every form of table; a journal's table with a width column per star
// goes in by --width-column.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

// fort.16 holds iron lines (26.00) at these wavelengths, fort.15 one of Fe II.
const double iron_wavelengths[] = {500.2, 510.5, 520.25, 555.5, 590.125};

void write_lines_catalogue(const Workspace& ws) {
    write_empty_catalogue(ws);
    std::string band16;
    for (const double wl : iron_wavelengths)
        band16 += iron_line(wl).record() + "\n";
    ws.write("fort.16", band16);
    ws.write("fort.15", catalogue({iron_line(450.75, 26.01)}));
    ws.write("model.dat", model_text);
}

RunResult run_program(Workspace& ws, const char* binary, std::vector<std::string> arguments,
                      std::string_view input = "") {
    ws.use_binary(binary);
    ws.use_arguments(std::move(arguments));
    return ws.run(input);
}

// The lines of `text` that contain `part`, `prefix` taken off their start.
std::vector<std::string> lines_with(const std::string& text, std::string_view part,
                                    std::string_view prefix = "") {
    std::vector<std::string> found;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        if (line.find(part) == std::string::npos) continue;
        if (line.starts_with(prefix)) line.erase(0, prefix.size());
        found.push_back(line);
    }
    return found;
}

// A value as decimal text: `units` in steps of 10^-places.
std::string in_steps(long long units, int places) {
    std::string digits = std::to_string(units);
    if (static_cast<int>(digits.size()) <= places) {
        digits.insert(0, static_cast<std::size_t>(places + 1) - digits.size(), '0');
    }
    return digits.substr(0, digits.size() - static_cast<std::size_t>(places)) + "." +
           digits.substr(digits.size() - static_cast<std::size_t>(places));
}

// Random tables with rows both programs refuse: kestrel tells each on
// standard error and stops with status 2 before any file is touched;
// kestrel-check gives the same place and words as a lines-format error
// and goes on with the other rows.
TEST(TableAgreement, BothProgramsRefuseTheSameRowsInTheSameWords) {
    const std::vector<std::string> refused_rows = {
        "500.2 7,43 26.00", "500.2 26.00", "500.2 0 26.00", "-500.2 1 26.00", "50x0.2 1 26.00",
        "500.2 1 Xx",       "500.2 1 2 3", "PROF",          "CURV 3 x 0.5",   "AVER 1",
    };
    std::mt19937 random(20270104);
    for (int round = 0; round < 10; ++round) {
        std::string table = "# wavelength width code\nAVER\n";
        std::size_t good = 0;
        for (int row = 0; row < 8; ++row) {
            if (row > 0 && std::uniform_int_distribution<int>(0, 2)(random) == 0) {
                table += refused_rows[std::uniform_int_distribution<std::size_t>(
                             0, refused_rows.size() - 1)(random)] +
                         "\n";
            } else {
                table += decimal(iron_wavelengths[row % 5], 0, 4) + " 12.5 Fe I\n";
                ++good;
            }
        }
        Workspace ws;
        write_lines_catalogue(ws);
        ws.write("t.txt", table);
        const RunResult batch = run_program(ws, KESTREL_BINARY, {"--lines", "t.txt"});
        const RunResult check = run_program(ws, KESTREL_CHECK_BINARY, {"--lines", "t.txt"});
        const std::vector<std::string> told = lines_with(batch.err, ": error: ", "kestrel: ");
        if (told.empty()) {
            EXPECT_EQ(batch.exit_status, 0) << table << batch.err;
            EXPECT_EQ(check.exit_status, 0) << table << check.out;
            continue;
        }
        EXPECT_EQ(batch.exit_status, 2) << table;
        EXPECT_FALSE(ws.exists("fort.1")) << table;
        EXPECT_EQ(check.exit_status, 1) << table;
        EXPECT_EQ(lines_with(check.out, ": error: "), told) << table << check.out;
        // Every other row is looked up, and found.
        EXPECT_EQ(lines_with(check.out, " is found: ").size(), good) << table << check.out;
    }
}

// One line of a random table in some unit, and the answers the dialogue
// would be typed for it.
struct UnitLine {
    std::string wavelength_nm, width_pm, code;  // as typed at the prompts
    std::string wavelength, width, species;     // as the table writes them
};

UnitLine unit_line(std::mt19937& random, bool angstrom, bool milliangstrom, int code_form) {
    const bool ionised = std::uniform_int_distribution<int>(0, 3)(random) == 0;
    const double base = ionised ? 450.75
                                : iron_wavelengths[std::uniform_int_distribution<std::size_t>(
                                      0, std::size(iron_wavelengths) - 1)(random)];
    // Within the tolerance: a ten-thousandth of a nm at most 15 away.
    const long long nm4 = static_cast<long long>(base * 10000 + 0.5) +
                          std::uniform_int_distribution<int>(-15, 15)(random);
    const long long pm2 = std::uniform_int_distribution<long long>(1, 99999)(random);
    UnitLine line;
    line.wavelength_nm = in_steps(nm4, 4);
    line.width_pm = in_steps(pm2, 2);
    line.code = ionised ? "26.01" : "26.00";
    // The same values in the table's units: the point one place on.
    line.wavelength = angstrom ? in_steps(nm4, 3) : line.wavelength_nm;
    line.width = milliangstrom ? in_steps(pm2, 1) : line.width_pm;
    const char* const forms[][2] = {{"26.0", "26.1"}, {"Fe I", "Fe II"}, {"26.00", "26.01"}};
    line.species = forms[code_form][ionised ? 1 : 0];
    return line;
}

// Random tables in every unit and form: the batch deck is the deck of the
// dialogue typing the converted values, and kestrel-check finds every line.
TEST(TableAgreement, UnitsConvertedAsThePersonWouldTypeThem) {
    std::mt19937 random(5044211);
    for (int round = 0; round < 12; ++round) {
        const int form = round % 4;  // header row, comma-separated, plain with options, journal
        const bool angstrom = std::uniform_int_distribution<int>(0, 1)(random) == 1;
        const bool milliangstrom = std::uniform_int_distribution<int>(0, 1)(random) == 1;
        const int count = std::uniform_int_distribution<int>(1, 6)(random);
        std::vector<UnitLine> lines;
        for (int i = 0; i < count; ++i)
            lines.push_back(unit_line(random, angstrom, milliangstrom, form == 3 ? 0 : form));
        std::string table;
        std::vector<std::string> options = {"--lines",      "t.txt", "--star",  "Sun",
                                            "--velocities", "1.5",   "--model", "model.dat"};
        const std::string wave_unit = angstrom ? "A" : "nm";
        const std::string width_unit = milliangstrom ? "mA" : "pm";
        if (form == 0) {
            table = "species wavelength[" + wave_unit + "] ew[" + width_unit + "] star\n";
            for (const UnitLine& l : lines)
                table += l.species + "  " + l.wavelength + "  " + l.width + "  x\n";
        } else if (form == 1) {
            table = "lambda[" + wave_unit + "],eqw[" + width_unit + "],ion\n";
            for (const UnitLine& l : lines)
                table += l.wavelength + ", " + l.width + ", " + l.species + "\n";
        } else if (form == 2) {
            table = "AVER\n";
            for (const UnitLine& l : lines)
                table += l.wavelength + " " + l.width + " " + l.species + "\n";
            options.insert(options.end(),
                           {"--wavelength-unit", wave_unit, "--width-unit=" + width_unit});
        } else {
            table =
                "Title: Invented\n"
                "Byte-by-byte Description of file: t.txt\n"
                "--------------------------------------------------------------------------------\n"
                "   Bytes Format Units   Label   Explanations\n"
                "--------------------------------------------------------------------------------\n"
                "   1- 10 F10.4  " +
                std::string(angstrom ? "0.1nm " : "nm    ") +
                "  Wave    Wavelength\n"
                "  12- 15 F4.1   ---     Ion     Species\n"
                "  17- 24 F8.2   " +
                std::string(milliangstrom ? "mA    " : "pm    ") +
                "  EW      Equivalent width\n"
                "--------------------------------------------------------------------------------"
                "\n";
            for (const UnitLine& l : lines) {
                char row[64];
                std::snprintf(row, sizeof row, "%10s %4s %8s\n", l.wavelength.c_str(),
                              l.species.c_str(), l.width.c_str());
                table += row;
            }
        }
        if (form != 2) options.insert(options.end(), {"--section", "AVER"});
        std::string answers = vtur_block() + "0\n0\n1\n";  // no VTUR lines, no PROF, AVER
        for (const UnitLine& l : lines)
            answers += "1\n" + l.wavelength_nm + "\n" + l.width_pm + "\n" + l.code + "\n";
        answers += "0\n0\n0\n1\nmodel.dat\n";  // LINE no, AVER no, CURV no, end of data

        Workspace batch;
        write_lines_catalogue(batch);
        batch.write("t.txt", table);
        const RunResult run = run_program(batch, KESTREL_BINARY, options);
        EXPECT_EQ(run.exit_status, 0) << table << run.err;
        Workspace scripted;
        write_lines_catalogue(scripted);
        const RunResult typed = run_program(scripted, KESTREL_BINARY, {}, answers);
        ASSERT_EQ(typed.exit_status, 0) << answers << typed.err;
        EXPECT_EQ(batch.read("fort.1"), scripted.read("fort.1")) << table;
        EXPECT_EQ(batch.read("inplines.dat"), scripted.read("inplines.dat")) << table;

        std::vector<std::string> check_options(options.begin(), options.begin() + 2);
        check_options.insert(check_options.end(), options.begin() + 8, options.end());
        const RunResult check = run_program(batch, KESTREL_CHECK_BINARY, check_options);
        EXPECT_EQ(check.exit_status, 0) << table << check.out;
        EXPECT_EQ(lines_with(check.out, " is found: ").size(), lines.size()) << check.out;
    }
}

}  // namespace
}  // namespace kestrel::testing
