// The report line: its parts, the file name escaped for the terminal so
// that the report stays one line, and the line end kept however little room there is.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "records/reports.h"
#include "records/terminal_text.h"

namespace kestrel::records {
namespace {

std::string line_of(Report report, int unit, std::string_view path, std::size_t capacity = 512) {
    std::string out(capacity, '#');
    out.resize(format_report_line(out.data(), out.size(), report, unit, path));
    return out;
}

struct Escaped {
    const char* name;
    std::string path;
    std::string shown;
};

class EscapedName : public ::testing::TestWithParam<Escaped> {};

TEST_P(EscapedName, IsShownOnTheReportsOneLine) {
    const Escaped& c = GetParam();
    EXPECT_EQ(line_of(Report::file_not_found, 15, c.path),
              "forrtl: severe (29): file not found, unit 15, file " + c.shown + "\n");
    std::string escaped;
    escape_for_terminal(c.path, [&escaped](std::string_view piece) { escaped += piece; });
    EXPECT_EQ(escaped, c.shown);
    EXPECT_EQ(terminal_text(c.path), c.shown);
    // A message may escape text that was escaped already: it stays as it is.
    EXPECT_EQ(terminal_text(c.shown), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EscapedName,
    ::testing::Values(Escaped{"Plain", "/data/fort.15", "/data/fort.15"},
                      Escaped{"LineFeed", "/a\nb", "/a\\nb"}, Escaped{"Tab", "/a\tb", "/a\\tb"},
                      Escaped{"OtherControls", std::string("/\x01\r\x1b\x1f", 5),
                              "/\\001\\015\\033\\037"},
                      Escaped{"Nul", std::string("/a\0b", 4), "/a\\000b"},
                      Escaped{"Delete", "/a\x7f", "/a\\177"},
                      Escaped{"Backslash", "/a\\nb", "/a\\nb"},
                      Escaped{"Utf8", "/r\xc3\xa9sum\xc3\xa9", "/r\xc3\xa9sum\xc3\xa9"},
                      Escaped{"ControlsOnly", "\n\n", "\\n\\n"},
                      // Read as UTF-8 first: a C1 control is escaped whether it
                      // comes as a raw byte or as a character (CSI, U+009B),
                      // while a letter whose bytes hold the same value stays.
                      Escaped{"RawC1Byte",
                              "/a\x9b"
                              "31m",
                              "/a\\23331m"},
                      Escaped{"C1Character",
                              "/a\xc2\x9b"
                              "31m",
                              "/a\\302\\23331m"},
                      Escaped{"LetterWithTheSameByte", "/\xc3\x9b", "/\xc3\x9b"},
                      Escaped{"NoBreakSpaceStays", "/\xc2\xa0", "/\xc2\xa0"},
                      Escaped{"ThreeAndFourBytes", "/\xe2\x82\xac\xf0\x9f\x94\xad",
                              "/\xe2\x82\xac\xf0\x9f\x94\xad"},
                      Escaped{"CutSequence", "/\xe2\x82", "/\\342\\202"},
                      Escaped{"OverlongSlash", "/\xc0\xaf", "/\\300\\257"},
                      Escaped{"Surrogate", "/\xed\xa0\x80", "/\\355\\240\\200"},
                      Escaped{"BeyondUnicode", "/\xf4\x90\x80\x80", "/\\364\\220\\200\\200"},
                      Escaped{"StrayContinuation",
                              "/\x80"
                              "a",
                              "/\\200a"}),
    [](const ::testing::TestParamInfo<Escaped>& row) { return std::string(row.param.name); });

TEST(ReportLine, WithoutAPathShowsUnknown) {
    EXPECT_EQ(line_of(Report::end_of_file, -3, {}),
              "forrtl: severe (24): end-of-file during read, unit -3, file \"Unknown\"\n");
    EXPECT_EQ(line_of(Report::interrupted, 0, {}),
              "forrtl: error (69): process interrupted (SIGINT)\n");
}

// A line cut to fit still ends with its line feed, so that nothing printed
// after it can pass for a part of it.
TEST(ReportLine, CutToFitStillEndsTheLine) {
    const std::string path(100, 'p');
    const std::string full = line_of(Report::file_not_found, 15, path);
    for (std::size_t capacity = 1; capacity <= full.size(); ++capacity) {
        SCOPED_TRACE(capacity);
        const std::string cut = line_of(Report::file_not_found, 15, path, capacity);
        ASSERT_EQ(cut.size(), capacity);
        EXPECT_EQ(cut.back(), '\n');
        EXPECT_EQ(cut.substr(0, capacity - 1), full.substr(0, capacity - 1));
    }
    EXPECT_EQ(line_of(Report::file_not_found, 15, path, 0), "");
}

}  // namespace
}  // namespace kestrel::records
