// Editing of one fixed-column field: real, integer and text, written and
// read. Each table row is one field as it appears in a record.
#include "records/fields.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kestrel::records::read_integer;
using kestrel::records::read_real;
using kestrel::records::read_text;
using kestrel::records::write_integer;
using kestrel::records::write_real;
using kestrel::records::write_text;

// These two stand for special values in the tables. Infinity has one bit pattern per sign, so it
// can also be an expected value in expect_reads, which compares bits. NaN has many patterns, so
// reads of it are checked with std::isnan.
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The buffer starts as question marks, so a column that write_real leaves unwritten shows up in
// the comparison. The function gets a bare pointer and a width, so the buffer must hold at least
// that many characters.
std::string real_field(int width, int decimals, float value) {
    std::string field(static_cast<std::size_t>(width), '?');
    write_real(field.data(), width, decimals, value);
    return field;
}

std::string integer_field(int width, std::int32_t value) {
    std::string field(static_cast<std::size_t>(width), '?');
    write_integer(field.data(), width, value);
    return field;
}

std::string text_field(int width, std::string_view variable) {
    std::string field(static_cast<std::size_t>(width), '?');
    write_text(field.data(), width, variable);
    return field;
}

std::string stars(int width) {
    return std::string(static_cast<std::size_t>(width), '*');
}

// ---- Writing reals ---------------------------------------------------------

struct RealOut {
    float value;
    int width;
    int decimals;
    // A view, not a copy. Rows made from temporary strings, such as stars(39), are valid only
    // until the call that takes the table returns, so such a table must not be stored in a named
    // vector first. The same goes for RealIn.
    std::string_view field;
};

// EXPECT_EQ lets the remaining rows run after a mismatch. The message gives the bits as well,
// because the default stream output of a float shows six digits and can hide the part that decided
// the rounding.
void expect_real_fields(const std::vector<RealOut>& rows) {
    for (const RealOut& row : rows) {
        EXPECT_EQ(real_field(row.width, row.decimals, row.value), row.field)
            << "value " << row.value << " (bits " << std::bit_cast<std::uint32_t>(row.value)
            << "), width " << row.width << ", decimals " << row.decimals;
    }
}

// The digits must come from the exact binary value, not from its shortest decimal text. 2.675f is
// held slightly below 2.675 and gives 2.67, while rounding the text "2.675" half to even would
// give 2.68.
TEST(WriteReal, ValuesRoundedFromTheStoredBinaryValue) {
    expect_real_fields({
        {500.123456f, 10, 4, "  500.1234"},  // held as 500.123443603515625
        {1234.5678f, 10, 4, " 1234.5677"},   // held as 1234.5677490234375
        {99999.99f, 8, 2, "99999.99"},       // held as 99999.9921875
        {1.005f, 5, 2, " 1.00"},             // held as 1.00499999523...
        {2.675f, 6, 2, "  2.67"},            // held as 2.67499995231...
        {0.1f, 12, 10, "0.1000000015"},      // held as 0.100000001490116...
        {3.0e-5f, 8, 6, "0.000030"},
        {-7.25f, 6, 2, " -7.25"},
        {16777216.0f, 12, 1, "  16777216.0"},
        {1.0e10f, 15, 2, " 10000000000.00"},
    });
}

// Every value here is exact in binary, so the dropped part is exactly one half. 0.125 lies between
// 0.12 and 0.13 and goes to 0.12, while 0.375 goes to 0.38. 8388607.5 is the largest float that
// still has a fraction.
TEST(WriteReal, ExactTiesGoToTheEvenDigit) {
    expect_real_fields({
        {0.125f, 6, 2, "  0.12"},
        {0.375f, 6, 2, "  0.38"},
        {-0.125f, 6, 2, " -0.12"},
        {-0.375f, 6, 2, " -0.38"},
        {2.5f, 4, 0, "  2."},
        {3.5f, 4, 0, "  4."},
        {0.5f, 3, 0, " 0."},
        {1.5f, 3, 0, " 2."},
        {-2.5f, 4, 0, " -2."},
        {1.0625f, 6, 3, " 1.062"},  // 1.0625 exactly
        {1.1875f, 6, 3, " 1.188"},
        {8388607.5f, 10, 0, "  8388608."},
        {8388606.5f, 10, 0, "  8388606."},
    });
}

// The sign depends on the value before rounding, not on the digits written and not on the sign bit
// alone: -0.00001 shows a minus before all zeros, while -0.0 shows none.
TEST(WriteReal, SignOfNegativeValuesAndZeros) {
    expect_real_fields({
        {-0.00001f, 10, 4, "   -0.0000"},  // negative and rounds to zero: keeps its sign
        {-0.0004f, 6, 3, "-0.000"},
        {-0.4f, 3, 0, "-0."},
        {-std::numeric_limits<float>::denorm_min(), 8, 2, "   -0.00"},
        {0.0f, 10, 4, "    0.0000"},
        {-0.0f, 10, 4, "    0.0000"},  // a negative zero is exactly zero: no sign
        {-0.0f, 2, 0, "0."},
        {-0.0f, 1, 0, "."},
        {-0.5f, 5, 1, " -0.5"},
        {0.00001f, 10, 4, "    0.0000"},
        {12.5f, 6, 1, "  12.5"},  // never a plus sign
    });
}

// The zero before the point is the only optional character. 0.5 with three decimals needs four
// columns as ".500" and gets its zero in the fifth. With a minus the minimum is five. The width
// can only be judged after rounding, since 0.9996 becomes 1.000 and its 1 may not be dropped.
TEST(WriteReal, LeadingZeroOnlyWhenAColumnIsFree) {
    expect_real_fields({
        {0.5f, 5, 3, "0.500"},
        {0.5f, 4, 3, ".500"},
        {0.5f, 6, 3, " 0.500"},
        {-0.5f, 6, 3, "-0.500"},
        {-0.5f, 5, 3, "-.500"},
        {-0.5f, 4, 3, "****"},
        {0.4f, 2, 0, "0."},
        {0.4f, 1, 0, "."},
        {-0.4f, 2, 0, "-."},
        {0.9996f, 5, 3, "1.000"},  // the carry gives the integer part a digit
        {0.9996f, 4, 3, "****"},
    });
}

// The point takes a column even when no decimals follow, so 5.0 needs two columns. 9.5 is a tie
// that rounds to the even 10 and therefore needs three.
TEST(WriteReal, NoDecimalsStillWritesThePoint) {
    expect_real_fields({
        {5.0f, 2, 0, "5."},
        {5.0f, 4, 0, "  5."},
        {5.0f, 1, 0, "*"},
        {-5.0f, 3, 0, "-5."},
        {-5.0f, 2, 0, "**"},
        {123.0f, 4, 0, "123."},
        {9.5f, 3, 0, "10."},
        {9.5f, 2, 0, "**"},
    });
}

TEST(WriteReal, TooWideForItsColumnsIsAsterisks) {
    expect_real_fields({
        {123456789.0f, 10, 4, "**********"},
        {-9999.995f, 8, 2, "********"},  // held as -9999.9951171875: the carry overflows
        {-9999.994f, 8, 2, "-9999.99"},
        {9999.995f, 7, 2, "*******"},
        {9.996f, 4, 2, "****"},
        {9.996f, 5, 2, "10.00"},
        {100.0f, 3, 0, "***"},
        {1.0f, 2, 2, "**"},  // the point and the fraction alone do not fit
        {std::numeric_limits<float>::max(), 39, 0, stars(39)},
        {std::numeric_limits<float>::max(), 40, 0, "340282346638528859811704183484516925440."},
        {-std::numeric_limits<float>::max(), 40, 0, stars(40)},
        {std::numeric_limits<float>::max(), 41, 0, " 340282346638528859811704183484516925440."},
        {-std::numeric_limits<float>::max(), 41, 0, "-340282346638528859811704183484516925440."},
    });
}

TEST(WriteReal, TinyValuesShowTheirExactDigits) {
    // 2^-149, the smallest positive value, is 1.40129846432481707...e-45.
    const std::string tiny = "0." + std::string(44, '0') + "140130";
    // Fifty decimals are 44 zeros and six digits, where 1.401298... rounds to 140130. The width of
    // 53 adds the leading zero, the point and one column that is blank here and holds the minus in
    // the next check.
    EXPECT_EQ(real_field(53, 50, std::numeric_limits<float>::denorm_min()), " " + tiny);
    EXPECT_EQ(real_field(53, 50, -std::numeric_limits<float>::denorm_min()), "-" + tiny);
    // 2^-126, the smallest normal value, 1.17549435082228750797e-38.
    EXPECT_EQ(real_field(45, 42, std::numeric_limits<float>::min()),
              " 0." + std::string(37, '0') + "11755");
}

// The long word is used only when it fits whole: eight columns, or nine with a minus. That is why
// -Infinity in eight columns falls back to "-Inf". Below three columns, or four with a minus, only
// asterisks are left. The number of decimals plays no part.
TEST(WriteReal, NotANumberAndInfinities) {
    expect_real_fields({
        {nan, 10, 4, "       NaN"},
        {-nan, 10, 4, "       NaN"},  // a NaN is never signed
        {nan, 3, 1, "NaN"},
        {nan, 2, 1, "**"},
        {nan, 1, 0, "*"},
        {inf, 10, 4, "  Infinity"},
        {-inf, 10, 4, " -Infinity"},
        {inf, 8, 2, "Infinity"},
        {-inf, 9, 2, "-Infinity"},
        {inf, 6, 2, "   Inf"},
        {inf, 7, 2, "    Inf"},
        {-inf, 8, 2, "    -Inf"},
        {-inf, 5, 1, " -Inf"},
        {inf, 3, 1, "Inf"},
        {-inf, 4, 1, "-Inf"},
        {inf, 2, 1, "**"},
        {-inf, 3, 1, "***"},
        {-inf, 1, 0, "*"},
    });
}

// ---- Writing integers and text ----------------------------------------------

TEST(WriteInteger, RightJustifiedOrAsterisks) {
    struct Row {
        std::int32_t value;
        int width;
        std::string_view field;
    };
    // The smallest integer has no positive counterpart in 32 bits, so the digits cannot be had by
    // negating it in that type. It needs eleven columns, one more than the largest integer,
    // because of its minus.
    const Row rows[] = {
        {0, 5, "    0"},
        {0, 1, "0"},
        {-42, 4, " -42"},
        {42, 2, "42"},
        {123, 2, "**"},
        {-10, 2, "**"},
        {-5, 2, "-5"},
        {7, 1, "7"},
        {-7, 1, "*"},
        {std::numeric_limits<std::int32_t>::max(), 10, "2147483647"},
        {std::numeric_limits<std::int32_t>::max(), 9, "*********"},
        {std::numeric_limits<std::int32_t>::min(), 12, " -2147483648"},
        {std::numeric_limits<std::int32_t>::min(), 11, "-2147483648"},
        {std::numeric_limits<std::int32_t>::min(), 10, "**********"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(integer_field(row.width, row.value), row.field)
            << "value " << row.value << ", width " << row.width;
    }
}

// Unlike a number, text that is too long is cut on the right and not replaced by asterisks. In a
// wider field the blanks go on the left, and commas and trailing blanks are copied like other
// characters.
TEST(WriteText, WiderFieldRightJustifiesNarrowerTakesTheStart) {
    const std::string card = "AVER" + std::string(76, ' ');
    EXPECT_EQ(text_field(4, card), "AVER");
    EXPECT_EQ(text_field(80, card), card);  // trailing blanks are written too
    EXPECT_EQ(text_field(7, "AB"), "     AB");
    EXPECT_EQ(text_field(2, "ABCD"), "AB");
    EXPECT_EQ(text_field(4, "A,B "), "A,B ");
}

// ---- Reading reals ---------------------------------------------------------

struct RealIn {
    std::string_view field;
    // Implied decimals, which count only when the field has no point of its own: "5001235" with 4
    // reads as 500.1235, while "12." with 1 stays 12.
    int decimals;
    float value;
};

// A refused field ends this helper at once, so the rows after it go unchecked, whereas a wrong
// value is reported and the loop goes on.
void expect_reads(const std::vector<RealIn>& rows) {
    for (const RealIn& row : rows) {
        float value = 12345.0f;  // a read must replace it
        ASSERT_TRUE(read_real(row.field, row.decimals, value))
            << "[" << row.field << "] decimals " << row.decimals;
        // Comparing bits tells a negative zero from a positive one, which == does not. Rows that
        // expect 0.0f therefore demand the positive zero, also for a field holding only a minus.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(row.value))
            << "[" << row.field << "] decimals " << row.decimals << " read as " << value
            << ", expected " << row.value;
    }
}

// Only the return value is checked; what a refused read leaves in the variable is not tested here.
void expect_refused(const std::vector<std::string_view>& fields, int decimals = 4) {
    for (std::string_view field : fields) {
        float value = 0.0f;
        EXPECT_FALSE(read_real(field, decimals, value)) << "[" << field << "] read as " << value;
    }
}

// Implied decimals and an exponent work together: "15E1" with 4 is 15 times 10 divided by 10000,
// or 0.015. "1.5E1" has a point, so it is simply 15. A sign after the digits starts an exponent
// without a letter, so "1.5-3" is 0.0015.
TEST(ReadReal, FieldsOfTheCatalogueKind) {
    expect_reads({
        {"  500.1235", 4, 500.1235f},
        {"   5001235", 4, 500.1235f},
        {" 5 0 0 . 1", 4, 500.1f},
        {"          ", 4, 0.0f},
        {"15E1", 4, 0.015f},
        {"1.5E1", 4, 15.0f},
        {"1.5-3", 4, 0.0015f},
        {"1.5+3", 4, 1500.0f},
        {"  -0.0150", 3, -0.015f},
        {"    -26.01", 2, -26.01f},
        {"   2601", 2, 26.01f},
        {"  1", 1, 0.1f},
        {"12.", 1, 12.0f},
        {".5", 3, 0.5f},
        {"-.5", 3, -0.5f},
        {"+7", 0, 7.0f},
        {"007.50", 0, 7.5f},
        {"", 3, 0.0f},
    });
}

// Blanks are skipped wherever they stand, even inside the exponent. Tabs and the other control
// characters are skipped only before the first sign, digit, point or letter, so "\t 42.5" is read
// and "-\t5" is refused.
TEST(ReadReal, BlanksAndLeadingControlCharacters) {
    expect_reads({
        {"1 2 3", 0, 123.0f},
        {" 1 2 3 ", 1, 12.3f},  // blanks are no zeros, also at the end
        {"- 1 . 5 E - 2", 0, -0.015f},
        {"\t 42.5", 0, 42.5f},
        {"\n\v\f\r\t-1.25", 0, -1.25f},
        {" \t \r 3", 0, 3.0f},
        {"\t\t", 2, 0.0f},
        {"   -   ", 2, 0.0f},  // only a sign: zero
        {"+", 2, 0.0f},
        {"-", 2, 0.0f},
    });
    // After the first other character those characters are not blanks.
    expect_refused({"1\t2", "12\t", "-\t5", "5\r", "1.5\nE2", "1.5E\v2", "+ \f1"});
}

TEST(ReadReal, ExponentForms) {
    expect_reads({
        {"1.5E-3", 4, 0.0015f},
        {"1.5e-3", 4, 0.0015f},
        {"1.5D-3", 4, 0.0015f},
        {"1.5d-3", 4, 0.0015f},
        {"1.5Q-3", 4, 0.0015f},
        {"1.5q-3", 4, 0.0015f},
        {"1.5E3", 4, 1500.0f},
        {"1.5E+3", 4, 1500.0f},
        {"15E+1", 1, 15.0f},  // implied decimals with an exponent
        {"15-1", 1, 0.15f},
        {"-15.E-1", 1, -1.5f},
        {"1.0E0000000000000000000000000000001", 0, 10.0f},
        {"2E-0", 0, 2.0f},
    });
    expect_refused({"1.5E", "1.5E+", "1.5E-", "1.5-", "1.5+", "E5", "1.5E3E2", "1.5E3.0", "1.5E3-2",
                    "1.5F3", "1.5EE3", "1.5E+-3", "1.5--3"});
}

TEST(ReadReal, NotANumberAndInfinityWords) {
    for (std::string_view word : {"NaN", "nan", "NAN", "nAn", "  N a N  ", "\tNaN"}) {
        float value = 0.0f;
        ASSERT_TRUE(read_real(word, 2, value)) << "[" << word << "]";
        EXPECT_TRUE(std::isnan(value)) << "[" << word << "]";
    }
    expect_reads({
        {"Inf", 2, inf},
        {"inf", 2, inf},
        {"INFINITY", 2, inf},
        {"Infinity", 2, inf},
        {"iNfInItY", 2, inf},
        {"+Inf", 2, inf},
        {"-Inf", 2, -inf},
        {" - infinity ", 2, -inf},
        {"\t-Infinity", 2, -inf},
    });
    expect_refused({"-NaN", "+NaN", "NaNa", "Infinit", "Infinityy", "In", "Na", "Infinite", "InfE2",
                    "1Inf", "Inf1", "I", "N", "inf\t", "-\tinf", "Infinity*"});
}

TEST(ReadReal, EverythingElseIsRefused) {
    expect_refused({
        "**********",
        "1.2.3",
        "1..2",
        "1,5",
        "1,000",
        "12a",
        "a12",
        "0x1p3",
        "1/2",
        "--5",
        "+-5",
        "5-",  // a sign after the digits starts an exponent that has no digits
        "E",
        "1 . 2 . 3",
        "*",
        "5*",
        std::string_view("1\0", 2),
    });
}

// Exact decimal digits of n * 2^power, most significant first, with the
// position of the decimal point (the count of integer digits; may be 0).
struct ExactDecimal {
    std::string digits;
    std::size_t integer_digits;
    std::string text() const {
        std::string s = integer_digits == 0 ? std::string("0") : digits.substr(0, integer_digits);
        if (integer_digits < digits.size()) s += "." + digits.substr(integer_digits);
        return s;
    }
};

ExactDecimal exact_decimal(std::uint64_t n, int power) {
    // Little-endian base-10 digits of n, multiplied by 2 or by 5 again and again.
    std::vector<int> d;
    for (; n != 0; n /= 10)
        d.push_back(static_cast<int>(n % 10));
    const auto times = [&d](int factor) {
        int carry = 0;
        for (int& digit : d) {
            const int t = digit * factor + carry;
            digit = t % 10;
            carry = t / 10;
        }
        for (; carry != 0; carry /= 10)
            d.push_back(carry % 10);
    };
    // n * 2^-k = n * 5^k / 10^k.
    const int k = power < 0 ? -power : 0;
    for (int i = 0; i < (power < 0 ? -power : power); ++i)
        times(power < 0 ? 5 : 2);
    while (d.size() < static_cast<std::size_t>(k) + 1)
        d.push_back(0);
    std::string digits;
    for (auto it = d.rbegin(); it != d.rend(); ++it)
        digits += static_cast<char>('0' + *it);
    return {digits, digits.size() - static_cast<std::size_t>(k)};
}

// The midpoint between a positive finite float and the next one up, exactly.
ExactDecimal midpoint_above(float f) {
    // The shift below takes everything above the mantissa as the exponent, which is right only
    // because the sign bit of a positive float is 0.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
    const std::uint32_t biased = bits >> 23;
    std::uint64_t mantissa = bits & 0x7fffffu;
    int exponent = -149;  // the exponent of the mantissa's last bit
    // Normal values have a leading 1 bit that is not stored and is added here. Values with a zero
    // exponent field have no such bit and keep -149, the same exponent that a field of 1 gives
    // with 1 - 150.
    if (biased != 0) {
        mantissa |= 0x800000u;
        exponent = static_cast<int>(biased) - 150;
    }
    // The next float is one mantissa unit up, so the midpoint is (m + 1/2) * 2^e, written without
    // a fraction as (2m + 1) * 2^(e - 1). For 1.0f that is (2^24 + 1) * 2^-24, or 1 + 2^-24.
    return exact_decimal(2 * mantissa + 1, exponent - 1);
}

// The decimal text one unit of its last digit lower (the text is positive).
std::string one_digit_less(std::string text) {
    // Borrows from right to left as in written subtraction: zeros turn into nines until a digit
    // can give one. "1.00" becomes "0.99". The length and the place of the point do not change.
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        if (*it == '.') continue;
        if (*it != '0') {
            --*it;
            break;
        }
        *it = '9';
    }
    return text;
}

float next_up(float f) {
    return std::nextafter(f, inf);
}
bool even(float f) {
    return (std::bit_cast<std::uint32_t>(f) & 1u) == 0;
}

// The value starts as NaN, so if a refused read leaves it alone it cannot match the expected
// result by chance.
float read_or_fail(std::string_view field) {
    float value = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(read_real(field, 0, value)) << "[" << field << "]";
    return value;
}

TEST(ReadReal, ExactMidpointsGoToTheEvenNeighbour) {
    // The edges of the format are picked by hand. The float just below the smallest normal value
    // has a normal upper neighbour, and the float just below the largest still has a finite one.
    std::vector<float> lows = {
        1.0f,
        1.0f + 0x1p-23f,
        16777216.0f,  // 16777217 lies between 2^24 and 2^24 + 2
        0.1f,
        500.1235f,
        std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::min(),
        std::nextafter(std::numeric_limits<float>::min(), 0.0f),
        1.0e30f,
        std::nextafter(std::numeric_limits<float>::max(), 0.0f),
    };
    // A fixed seed gives the same values in every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int i = 0; i < 300; ++i) {
        // Positive finite values of every magnitude, the largest excluded.
        const auto bits = static_cast<std::uint32_t>(random() % 0x7f7fffffu);
        // The remainder stays below 0x7f7fffff, the pattern of the largest float, so next_up never
        // reaches infinity. Drawing bit patterns rather than values spreads the samples over the
        // exponents.
        lows.push_back(std::bit_cast<float>(bits));
    }
    for (float low : lows) {
        const float high = next_up(low);
        const ExactDecimal mid = midpoint_above(low);
        const std::string text = mid.text();
        const float tie = read_or_fail(text);
        EXPECT_EQ(tie, even(low) ? low : high) << text;
        EXPECT_EQ(read_or_fail("-" + text), -(even(low) ? low : high)) << text;
        // A hair above and below the midpoint decide it.
        const std::string frac = mid.integer_digits < mid.digits.size() ? "" : ".";
        // An integer midpoint has no point yet, and frac supplies it. Without it the added digits
        // would make the number larger instead of finer. 16777217 becomes 16777217.0000000001 and
        // must read as 16777218.
        EXPECT_EQ(read_or_fail(text + frac + "0000000001"), high) << text;
        const std::string below = one_digit_less(text);
        // Lowering the last digit and adding nines stays just under the midpoint: 16777217 becomes
        // 16777216.9999999, which must read as 16777216.
        EXPECT_EQ(read_or_fail(below + frac + "9999999"), low) << below;
        // The same with the tie-breaking digit hundreds of digits further
        // out, and with the number scaled by the implied decimals.
        EXPECT_EQ(read_or_fail(text + frac + std::string(900, '0') + "1"), high) << text;
        // Rounding this string up at some cut among the nines would give the midpoint itself and
        // then, for an odd low, the wrong neighbour.
        EXPECT_EQ(read_or_fail(below + frac + std::string(900, '9')), low) << below;
        if (mid.integer_digits < mid.digits.size()) {
            // Without the point, the fraction digits become implied decimals.
            const std::string digits = mid.digits;
            // As many decimals as there were fraction digits put the point back where it was: 0.75
            // is passed as "075" with 2, and below as "075E-2" with 0. Both forms must round
            // exactly as the plain text did.
            const auto decimals = static_cast<int>(mid.digits.size() - mid.integer_digits);
            float value = 0.0f;
            ASSERT_TRUE(read_real(digits, decimals, value));
            EXPECT_EQ(value, tie) << digits << " with " << decimals << " decimals";
            // And with the exponent letter moving the point back.
            ASSERT_TRUE(read_real(digits + "E-" + std::to_string(decimals), 0, value));
            EXPECT_EQ(value, tie) << digits;
        }
    }
}

TEST(ReadReal, BeyondTheRange) {
    const float max = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    // max + half an ulp = 2^128 - 2^103: the tie goes to the even "2^128",
    // which is beyond the range.
    const std::string overflow_tie = exact_decimal((std::uint64_t{1} << 25) - 1, 103).text();
    const std::string just_below_overflow = one_digit_less(overflow_tie) + ".9999";
    const std::string half_tiny = exact_decimal(1, -150).text();  // 2^-150
    expect_reads({
        {"340282346638528859811704183484516925440", 0, max},
        {overflow_tie, 0, inf},
        {"-" + overflow_tie, 0, -inf},
        {just_below_overflow, 0, max},
        {"3.5E38", 0, inf},
        {"-3.5E38", 0, -inf},
        {"1E39", 0, inf},
        {"1" + std::string(500, '0'), 0, inf},
        {"-1" + std::string(500, '0') + ".5", 0, -inf},
        {"1E999999999999999999999", 0, inf},
        {"-1.0D+2147483648", 0, -inf},
        {"1E-46", 0, 0.0f},
        {"1E-999999999999999999999", 0, 0.0f},
        {"1E-45", 0, tiny},
        {"-1.4E-45", 0, -tiny},
        {half_tiny, 0, 0.0f},                                // a tie with zero: zero is even
        {half_tiny + std::string(600, '0') + "1", 0, tiny},  // just above it
        {"0." + std::string(800, '0') + "1", 0, 0.0f},
        {"0.000", 0, 0.0f},
        {"5", 60, 0.0f},  // implied decimals far below the range
    });
    // Negative values too small for the range read as zero (of either sign).
    for (std::string_view field : {"-1E-46", "-0.000", "-1E-99999", "-5"}) {
        float value = 1.0f;
        ASSERT_TRUE(read_real(field, 80, value)) << "[" << field << "]";
        EXPECT_EQ(value, 0.0f) << "[" << field << "]";
    }
}

TEST(ReadReal, LongDigitStringsRoundLikeShortOnes) {
    // Neither the count of digits nor the exponent alone may decide the range. Fifteen followed by
    // 300 zeros is far beyond a float, but with E-301 it is 1.5. Leading and trailing zeros must
    // not use up room meant for significant digits.
    expect_reads({
        {std::string(400, '0') + "1.5", 0, 1.5f},
        {"1.5" + std::string(700, '0'), 0, 1.5f},
        {std::string(300, '0') + "15" + std::string(300, '0') + "E-301", 0, 1.5f},
        {"0." + std::string(300, '0') + "15E+301", 0, 1.5f},
        {"0.1" + std::string(900, '0'), 0, 0.1f},
        {"0.333333333333333333333333333333333333333333333333333333333", 0, 1.0f / 3.0f},
        {"1" + std::string(30, '0'), 0, 1.0e30f},
        {"1" + std::string(38, '0'), 0, 1.0e38f},
        {"1" + std::string(300, '0') + "E-300", 0, 1.0f},
    });
}

// ---- Reading integers ------------------------------------------------------

TEST(ReadInteger, BlanksSignsAndTheRange) {
    struct Row {
        std::string_view field;
        std::int32_t value;
    };
    const Row rows[] = {
        {"  1 2", 12},
        {"- 5", -5},
        {"     ", 0},
        {"", 0},
        {"-", 0},
        {"  +  ", 0},
        {"+17", 17},
        {"  -42", -42},
        {"1 2 3 ", 123},
        {"00000000000000000000000000000000000000000007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-2 147 483 648", std::numeric_limits<std::int32_t>::min()},
        {"-0", 0},
    };
    for (const Row& row : rows) {
        std::int32_t value = 99;
        ASSERT_TRUE(read_integer(row.field, value)) << "[" << row.field << "]";
        EXPECT_EQ(value, row.value) << "[" << row.field << "]";
    }
    for (std::string_view field :
         {"1a",  "2147483648", "-2147483649", "99999999999", "99999999999999999999999",
          "\t5", "5\t",        "1\t2",        "- \t5",       "5-",
          "1-2", "--5",        "+-5",         "- -5",        "1.0",
          "1E2", "**",         "1,000",       "0x10",        "\n5",
          "5\r"}) {
        std::int32_t value = 99;
        EXPECT_FALSE(read_integer(field, value)) << "[" << field << "] read as " << value;
    }
}

// ---- Reading text ------------------------------------------------------------

TEST(ReadText, NarrowFieldsPadWideFieldsKeepTheirRightEnd) {
    struct Row {
        std::string_view present;  // the field's columns that are in the record
        std::size_t width;
        std::size_t length;  // of the variable
        std::string_view variable;
    };
    const Row rows[] = {
        {"ABCDEFGHIJ", 10, 4, "GHIJ"}, {"AB", 2, 4, "AB  "},     {"ABCD", 4, 4, "ABCD"},
        {" A,B", 4, 4, " A,B"},        {"", 10, 4, "    "},  // entirely beyond the record
        {"ABCDEFG", 10, 4, "G   "},                          // the missing columns are blanks
        {"ABC", 10, 4, "    "},        {"AB", 6, 8, "AB      "}, {"", 0, 3, "   "},
    };
    for (const Row& row : rows) {
        std::string variable(row.length, '?');
        read_text(row.present, row.width, variable.data(), row.length);
        EXPECT_EQ(variable, row.variable)
            << "[" << row.present << "] width " << row.width << " into " << row.length;
    }
}

}  // namespace
