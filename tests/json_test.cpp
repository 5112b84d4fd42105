// The JSON text of machine-readable reports: every string escaped the one
// way, so that each line is valid JSON whatever bytes it carries.
#include "records/json.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::records {
namespace {

// append_json_string adds to what the string already holds, so each call starts from an empty one
// and returns the quotes with the text between them.
std::string as_json(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

// The text is a std::string so that a row can carry a NUL byte; the name becomes the test's suffix
// and must be unique.
struct Escape {
    const char* name;
    std::string text;
    std::string json;
};

class JsonString : public ::testing::TestWithParam<Escape> {};

TEST_P(JsonString, IsEscapedTheOneWay) {
    EXPECT_EQ(as_json(GetParam().text), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonString,
    ::testing::Values(Escape{"Plain", "fort.16", "\"fort.16\""},
                      Escape{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                      Escape{"LineFeedTabAndControls", std::string("a\nb\tc\x01\x1b\x7f", 8),
                             "\"a\\nb\\tc\\u0001\\u001B\\u007F\""},
                      Escape{"Nul", std::string("a\0b", 3), "\"a\\u0000b\""},
                      Escape{"ValidUtf8AsItStands", "Fe \xce\xb1 \xe2\x80\x94 \xf0\x9f\x94\xad",
                             "\"Fe \xce\xb1 \xe2\x80\x94 \xf0\x9f\x94\xad\""},
                      // JSON shows a C1 control as the character it is; only a terminal
                      // message escapes it.
                      Escape{"C1ControlAsItStands",
                             "a\xc2\x9b"
                             "b",
                             "\"a\xc2\x9b"
                             "b\""},
                      Escape{"Latin1Byte", "caf\xe9.dat", "\"caf\\\\xE9.dat\""},
                      Escape{"CutSequence", "\xe2\x80", "\"\\\\xE2\\\\x80\""},
                      Escape{"Overlong", "\xc0\xaf", "\"\\\\xC0\\\\xAF\""},
                      Escape{"Surrogate", "\xed\xa0\x80", "\"\\\\xED\\\\xA0\\\\x80\""},
                      Escape{"BeyondUnicode", "\xf4\x90\x80\x80",
                             "\"\\\\xF4\\\\x90\\\\x80\\\\x80\""}),
    [](const ::testing::TestParamInfo<Escape>& row) { return std::string(row.param.name); });

TEST(JsonNumber, OnlyJsonNumbersAreWrittenAsNumbers) {
    for (const char* number : {"0", "-0", "12", "-1.234", "614.3410", "1e5", "2.5E-3"}) {
        EXPECT_TRUE(is_json_number(number)) << number;
    }
    // Several of these are numbers to C's strtod, such as +1, .5, nan and inf, but JSON's grammar
    // has none of them.
    for (const char* other : {"", "-", "+1", ".5", "1.", "01", "nan", "inf", "6,000,000", "1e"}) {
        EXPECT_FALSE(is_json_number(other)) << other;
    }
}

TEST(JsonObject, MembersInOrderAndANumberThatIsNoneAsAString) {
    JsonObject inner;
    // The number keeps its digits as given, while "nan" falls back to a quoted string; json() then
    // places the finished inner object unquoted.
    inner.number("wavelength", "500.1234").number("records", "nan");
    const std::string object = JsonObject()
                                   .text("file", "t\xff.txt")
                                   .integer("line", 3)
                                   .null("column")
                                   .boolean("found", false)
                                   .json("data", inner.done())
                                   .done();
    EXPECT_EQ(object,
              "{\"file\":\"t\\\\xFF.txt\",\"line\":3,\"column\":null,\"found\":false,"
              "\"data\":{\"wavelength\":500.1234,\"records\":\"nan\"}}");
}

}  // namespace
}  // namespace kestrel::records
