// kestrel-check holds the widths of the lines it finds against each
// other, end to end: an invented table of a few species whose widths follow
// one curve of growth each, clean and with planted bad widths (a unit slip
// among them), in a table and in an answers file; and the widths warned of
// wherever they are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

struct Checked {
    std::string out;
    int status;

    // The lines of the output that start with `start` and hold every one of `texts`.
    int lines(std::string_view start, std::initializer_list<std::string_view> texts = {}) const {
        int found = 0;
        for (std::size_t at = 0; at < out.size();) {
            std::size_t end = out.find('\n', at);
            if (end == std::string::npos) end = out.size();
            const std::string_view line(out.data() + at, end - at);
            bool all = line.starts_with(start);
            for (const std::string_view text : texts)
                all = all && line.find(text) != std::string_view::npos;
            if (all) ++found;
            at = end + 1;
        }
        return found;
    }
};

Checked check(Workspace& ws, std::vector<std::string> arguments, std::string_view input = "") {
    ws.use_binary(KESTREL_CHECK_BINARY);
    ws.use_arguments(std::move(arguments));
    const RunResult run = ws.run(input);
    return {run.out, run.exit_status};
}

// One measured line of the invented star: its record and its width.
struct Measured {
    CatalogueLine record;
    double width_pm;
};

// An invented curve of growth: log(W/λ) = x - 4 for weak lines, saturating
// at -4.6; x = log gf + log λ(nm) - 1.008 χ(eV).
double invented_width(double gflog, double wavelength, double chi) {
    const double x = gflog + std::log10(wavelength) - 1.008 * chi;
    const double reduced = -std::log10(std::pow(10.0, -(x - 4.0)) + std::pow(10.0, 4.6));
    return std::pow(10.0, reduced) * wavelength * 1000;
}

// `count` lines of `code` from `first` nm on, 2.5 nm apart (the band of
// fort.17), their x evenly from -1.5 to 1.5, their lower levels spread
// from 1.5 to 3 eV.
std::vector<Measured> species(double code, double first, int count) {
    std::vector<Measured> lines;
    for (int k = 0; k < count; ++k) {
        CatalogueLine r = iron_line(first + 2.5 * k, code);
        r.x1 = r.x2 = 0;
        const double x = count > 1 ? -1.5 + 3.0 * k / (count - 1) : 0;
        const double chi = 1.5 + 1.5 * std::fmod(0.61 * k + 0.2, 1.0);
        r.gflog = std::round((x - std::log10(r.wl) + 1.008 * chi) * 1000) / 1000;
        r.e = chi * 8065.543937;
        r.ep = r.e + 20000;
        lines.push_back({r, invented_width(r.gflog, r.wl, chi)});
    }
    return lines;
}

std::string two_decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The star: Fe I and Ti I with 12 lines each, Ca I with 3 (too few for a
// curve).
std::vector<Measured> star() {
    std::vector<Measured> all = species(26.00, 610.0, 12);
    for (const std::vector<Measured>& more : {species(22.00, 650.0, 12), species(20.00, 690.0, 3)})
        all.insert(all.end(), more.begin(), more.end());
    return all;
}

void write_catalogue(Workspace& ws, const std::vector<Measured>& lines) {
    std::vector<CatalogueLine> records;
    for (const Measured& m : lines)
        records.push_back(m.record);
    ws.write("fort.17", catalogue(records));
}

// The table: an AVER header on line 1, then one line each.
std::string table(const std::vector<Measured>& lines) {
    std::string text = "AVER\n";
    for (const Measured& m : lines) {
        text += two_decimals(m.record.wl) + " " + two_decimals(m.width_pm) + " " +
                two_decimals(m.record.code) + "\n";
    }
    return text;
}

TEST(WidthOutliers, ACleanTableFlagsNothingAndEachCurveIsANote) {
    Workspace ws;
    const std::vector<Measured> lines = star();
    write_catalogue(ws, lines);
    ws.write("star.txt", table(lines));
    const Checked c = check(ws, {"--lines", "star.txt"});
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_EQ(c.lines("star.txt:", {"warning"}), 0) << c.out;
    EXPECT_EQ(c.lines("star.txt:2: note: the curve of growth of code 26.00 (Fe I): 12 lines found",
                      {"0 outliers", "theta 1.008, for want of a model's TEFF"}),
              1)
        << c.out;
    EXPECT_EQ(c.lines("star.txt:14: note: the curve of growth of code 22.00 (Ti I): 12 lines"), 1)
        << c.out;
    EXPECT_EQ(c.lines("star.txt:", {"curve of growth of code 20.00"}), 0) << c.out;
}

TEST(WidthOutliers, PlantedBadWidthsStandOutAUnitSlipNamed) {
    Workspace ws;
    std::vector<Measured> lines = star();
    write_catalogue(ws, lines);
    const double fe_slip = lines[7].width_pm;
    lines[7].width_pm *= 10;  // mA typed as pm: table line 9
    lines[20].width_pm *= 3;  // Ti I, table line 22: three times, no unit slip
    ws.write("star.txt", table(lines));
    const Checked c = check(ws, {"--lines", "star.txt"});
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_EQ(c.lines("star.txt:", {"warning: the width"}), 2) << c.out;
    EXPECT_EQ(c.lines("star.txt:9: warning: the width " + two_decimals(lines[7].width_pm) +
                          " pm of 627.50 26.00 lies ",
                      {" dex above the curve of growth of code 26.00 (Fe I) (12 lines, limit 0.30 "
                       "dex): the curve expects ",
                       "; divided by 10 it fits: likely a unit slip (a width in mA typed as pm)"}),
              1)
        << c.out;
    EXPECT_EQ(
        c.lines("star.txt:22: warning: the width ", {"above the curve of growth of code 22.00"}), 1)
        << c.out;
    EXPECT_EQ(c.lines("star.txt:22: warning: ", {"unit slip"}), 0) << c.out;
    // The width is far above what abundances are measured with, too.
    EXPECT_EQ(c.lines("star.txt:9: warning: a width of ", {" is above 50 pm"}), 1) << c.out;
    EXPECT_EQ(c.lines("star.txt:2: note: the curve of growth of code 26.00", {"1 outlier;"}), 1)
        << c.out;

    const Checked json = check(ws, {"--format=json", "--lines", "star.txt"});
    const int found = json.lines("{\"file\":\"star.txt\",\"line\":9,",
                                 {"\"kind\":\"width-outlier\"", "\"unit_slip\":true",
                                  "\"residual_dex\":1.0", "\"expected_width\":"});
    EXPECT_EQ(found, 1) << json.out;
    // The curve expects the width as it was before it was spoilt.
    const std::size_t at = json.out.find("\"expected_width\":");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(json.out.substr(at + 17)), fe_slip, 0.1 * fe_slip) << json.out;
    EXPECT_EQ(json.lines("{\"file\":\"star.txt\",\"line\":22,",
                         {"\"kind\":\"width-outlier\"", "\"unit_slip\":false"}),
              1)
        << json.out;
}

// In an answers file each width is warned of as it is read, zero and
// below too; the lines found have their curves as in a table.
TEST(WidthOutliers, AnAnswersFileItsWidthsAndItsCurve) {
    Workspace ws;
    std::vector<Measured> lines = star();
    write_empty_catalogue(ws);
    write_catalogue(ws, lines);
    ws.write("sun.dat", model_text);
    lines[9].width_pm *= 10;
    std::string answers = vtur_block();
    for (const Measured& m : lines) {
        answers += "1\n" + two_decimals(m.record.wl) + "\n" + two_decimals(m.width_pm) + "\n" +
                   two_decimals(m.record.code) + "\n";
    }
    answers += "1\n690.00\n0\n20.00\n1\n692.50\n-1.5\n20.00\n" + to_normal_end + "sun.dat\n";
    ws.write("answers.txt", answers);
    const Checked c = check(ws, {"--answers", "answers.txt"});
    // Line 10 of the star: its width is answer 5 + 4 × 9 + 3 = 44, its code 45.
    EXPECT_EQ(c.lines("answers.txt:44: warning: a width of ", {" is above 50 pm"}), 1) << c.out;
    EXPECT_EQ(c.lines("answers.txt:", {"warning: a width of 0 pm: zero or below"}), 1) << c.out;
    EXPECT_EQ(c.lines("answers.txt:", {"warning: a width of -1.5 pm: zero or below"}), 1) << c.out;
    EXPECT_EQ(c.lines("answers.txt:45: warning: the width ",
                      {"above the curve of growth of code 26.00", "likely a unit slip"}),
              1)
        << c.out;
    EXPECT_EQ(c.lines("answers.txt:", {"theta 0.872 from the model's TEFF"}), 2) << c.out;
}

// --plot draws what --lines or --answers read, into a file of its own
// name; a plot that cannot be written is said, status 2, after the findings.
TEST(GrowthPlot, OnlyWithATableOrAnswersAndIntoAFile) {
    Workspace ws;
    const std::vector<Measured> lines = star();
    write_catalogue(ws, lines);
    ws.write("star.txt", table(lines));
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--plot", "cog.svg"},
                                                  {"--plot", "cog.svg", "620", "26"},
                                                  {"--plot", "-", "--lines", "star.txt"},
                                                  {"--lines", "star.txt", "--plot"},
                                                  {"--lines", "star.txt", "--plot", "star.txt"},
                                                  {"--lines", "star.txt", "--plot", "fort.17"},
                                                  {"--answers", "star.txt", "--plot", "fort.1"}}) {
        ws.use_binary(KESTREL_CHECK_BINARY);
        ws.use_arguments(wrong);
        const RunResult run = ws.run("");
        EXPECT_EQ(run.exit_status, 2) << wrong.front();
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("kestrel-check: ")) << run.err;
    }
    EXPECT_EQ(ws.read("star.txt"), table(lines));  // never replaced
    ws.write("cog.svg", "an earlier picture\n");
    const Checked drawn = check(ws, {"--lines", "star.txt", "--plot=cog.svg"});
    EXPECT_EQ(drawn.status, 0) << drawn.out;
    const std::string svg = ws.read("cog.svg");
    EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ")) << svg;
    EXPECT_TRUE(svg.ends_with("</svg>\n")) << svg;
    EXPECT_GT(std::count(svg.begin(), svg.end(), '\n'), 10);

    ws.use_binary(KESTREL_CHECK_BINARY);
    ws.use_arguments({"--lines", "star.txt", "--plot", "no/such/directory/cog.svg"});
    const RunResult refused = ws.run("");
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_TRUE(refused.out.ends_with("kestrel-check: 0 errors, 0 warnings, 29 notes\n"))
        << refused.out;
    EXPECT_EQ(refused.err,
              "kestrel-check: cannot write the plot 'no/such/directory/cog.svg': No such file or "
              "directory\n");
}

}  // namespace
}  // namespace kestrel::testing
