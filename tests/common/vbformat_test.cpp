/*
 * Pins down conversions in the manner of the Visual Basic runtime: numbers and dates to text, by
 * fixed forms or by patterns, and text back to numbers and dates. The tests walk tables of inputs
 * and expected results, so a new case is usually one more row. The expected texts are United
 * States forms, with month before day, a comma between thousands and a dollar sign. Failing
 * conversions are expected to throw NumberedError, with number 6 for overflow and 13 for text that
 * is no number, while ParseDate and DateTime::fromSerial return an empty result instead.
 */
#include "common/vbformat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/numbered_error.h"

namespace qm::common {
namespace {

// Builds a DateTime for the tables; the time defaults to midnight. Pass only real calendar dates,
// as value() is taken without a check.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DateTime::fromParts(y, mo, d, h, mi, s).value();
}

struct NumberCase {
    double value;
    const char* text;
};

TEST(VbFormat, StrWritesTheRuntimeForm) {
    // A blank takes the place of the plus sign, and the zero before the point is dropped. Numbers
    // keep 15 significant digits, so 0.1 + 0.2 prints as .3 and not .30000000000000004. The
    // exponent form begins at 1E+15 for large numbers and shows at 1E-05 for small ones, while
    // .0001 is still written out.
    const NumberCase cases[] = {
        {5, " 5"},
        {-5, "-5"},
        {0, " 0"},
        {-0.0, " 0"},
        {-2.5, "-2.5"},
        {0.5, " .5"},
        {-0.5, "-.5"},
        {150.5, " 150.5"},
        {1234567.125, " 1234567.125"},
        {1.0 / 3, " .333333333333333"},
        {2.0 / 3, " .666666666666667"},
        {0.1 + 0.2, " .3"},
        {123456789012345.0, " 123456789012345"},
        {1234567890123456.0, " 1.23456789012346E+15"},
        {1e15, " 1E+15"},
        {-1e20, "-1E+20"},
        {1e100, " 1E+100"},
        {0.0001, " .0001"},
        {0.00001, " 1E-05"},
        {1.5e-7, " 1.5E-07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Str(c.value), c.text) << c.value;
    EXPECT_EQ(Str(42), " 42");
    EXPECT_EQ(Str(-7), "-7");
    // This is 2^53 + 1, which a double cannot hold; the exact digits show that whole numbers are
    // not sent through the floating-point form.
    EXPECT_EQ(Str(std::int64_t{9007199254740993}), " 9007199254740993");
}

TEST(VbFormat, CStrHasNoBlankAndKeepsTheLeadingZero) {
    // Only the front of the text differs from Str: the exponent form is the same, as 1E-05 and
    // 1E+15 show.
    const NumberCase cases[] = {
        {0.5, "0.5"}, {-0.25, "-0.25"}, {125, "125"},     {12.5, "12.5"},   {1234.5, "1234.5"},
        {0, "0"},     {-0.0, "0"},      {1e-5, "1E-05"},  {100, "100"},     {1e15, "1E+15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStr(c.value), c.text) << c.value;
    EXPECT_EQ(CStr(42), "42");
    EXPECT_EQ(GeneralNumber(1234.5), "1234.5");
}

struct PatternCase {
    double value;
    const char* pattern;
    const char* text;
};

// Semicolons split a pattern into sections for positive, negative and zero values. The negative
// section gets the number without its sign, so -1.5 under "0.00;(0.00)" gives "(1.50)". Named
// formats such as "standard" match in any letter case.
TEST(VbFormat, FormatNumberPatterns) {
    // A 0 always writes a digit, while a # writes one only where the number has it: 5 under "#.##"
    // gives "5." with the point kept, and 0 under "##,###" gives an empty text. Digits fill the
    // places around literals, so 123456789 under "000-00-0000" becomes "123-45-6789". The sign is
    // decided after rounding, which is why -0.001 gives "0.00".
    const PatternCase cases[] = {
        {1234.5, "0.00", "1234.50"},
        {0.5, "0.00", "0.50"},
        {0.005, "0.00", "0.01"},
        {1.005, "0.00", "1.01"},  // halves away from zero, on the 15-digit value
        {2.675, "0.00", "2.68"},
        {-1.5, "0.00", "-1.50"},
        {-0.001, "0.00", "0.00"},
        {12.5, ".00", "12.50"},
        {0, "##,###", ""},
        {5, "##,###", "5"},
        {999, "##,###", "999"},
        {1234, "##,###", "1,234"},
        {1234567, "##,###", "1,234,567"},
        {1234.6, "##,###", "1,235"},
        {5, "$##0.00", "$5.00"},
        {0.07, "$##0.00", "$0.07"},
        {1234.5, "$##0.00", "$1234.50"},
        {-3, "$##0.00", "-$3.00"},
        {0, "#,##0.00", "0.00"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {5, "#.##", "5."},
        {5.1, "#.##", "5.1"},
        {0.25, "#.##", ".25"},
        {42, "00000", "00042"},
        {123456789, "000-00-0000", "123-45-6789"},
        {0.25, "0%", "25%"},
        {-1.5, "0.00;(0.00)", "(1.50)"},
        {0, "0;-0;\"zero\"", "zero"},
        {7, "\"No. \"0", "No. 7"},
        {1234.567, "Currency", "$1,234.57"},
        {3, "Fixed", "3.00"},
        {1234, "standard", "1,234.00"},
        {0.5, "General Number", "0.5"},
        {0.5, "Percent", "50.00%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.pattern), c.text) << c.value << " with " << c.pattern;
}

TEST(VbFormat, CurrencyTextAndRounding) {
    EXPECT_EQ(CurrencyText(1234.567), "$1,234.57");
    // Negative amounts stand in parentheses here, unlike the pattern "$##0.00", which puts a minus
    // before the dollar sign.
    EXPECT_EQ(CurrencyText(-1234.567), "($1,234.57)");
    EXPECT_EQ(CurrencyText(0), "$0.00");
    EXPECT_EQ(CurrencyText(0.005), "$0.01");

    // 2.675 is stored as a double slightly below that value, so rounding the stored value directly
    // would give 2.67. Halves go away from zero on the negative side too, as -0.125 shows.
    const std::pair<double, double> rounding[] = {
        {2.675, 2.68}, {1.005, 1.01}, {-0.125, -0.13}, {125, 125}, {12.344999, 12.34}, {0.004, 0}, {99.995, 100},
    };
    for (const auto& [value, rounded] : rounding)
        EXPECT_DOUBLE_EQ(RoundCurrency(value), rounded) << value;
}

TEST(VbFormat, KiloBytesDividesByAThousand) {
    // Trailing zeros are dropped, so 1500 bytes read "1.5" and 2000 read "2", while a single byte
    // keeps all three places.
    const std::pair<std::uintmax_t, const char*> cases[] = {
        {1234, "1.234"}, {2000, "2"}, {0, "0"}, {12345, "12.345"}, {1, "0.001"}, {1500, "1.5"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(KiloBytes(bytes), text) << bytes;
}

TEST(VbFormat, SystemDateForms) {
    // The one-digit month, day and hour show which forms pad: the short date pads nothing, the
    // long date pads the day, and the time pads minutes and seconds but not the hour.
    const DateTime afternoon = at(2026, 1, 5, 15, 4, 5);
    EXPECT_EQ(ShortDate(afternoon), "1/5/2026");
    EXPECT_EQ(LongTime(afternoon), "3:04:05 PM");
    EXPECT_EQ(LongDate(afternoon), "Monday, January 05, 2026");
    EXPECT_EQ(LongDate(at(2010, 6, 8)), "Tuesday, June 08, 2010");

    // A part that is zero is left out, but when both are zero the time is written. One second past
    // midnight is enough to bring the time back.
    const std::pair<DateTime, const char*> general[] = {
        {afternoon, "1/5/2026 3:04:05 PM"},
        {at(2026, 12, 25), "12/25/2026"},                  // midnight: the date alone
        {at(1899, 12, 30, 9, 30), "9:30:00 AM"},          // the zero date: the time alone
        {DateTime{}, "12:00:00 AM"},
        {at(2026, 1, 5, 12, 0, 0), "1/5/2026 12:00:00 PM"},
        {at(2026, 1, 5, 0, 0, 1), "1/5/2026 12:00:01 AM"},
    };
    for (const auto& [value, text] : general)
        EXPECT_EQ(GeneralDate(value), text);
}

TEST(VbFormat, FormatDatePatterns) {
    const DateTime d = at(2026, 1, 5, 15, 4, 5);
    // An AM/PM marker turns the hour to the 12-hour clock even though it comes after it, so 15
    // becomes 3, and its letters keep the pattern's case. In "q w ww" weekdays count from Sunday
    // as 1, making Monday 2. January 1, 2026 is a Thursday, so the second week starts on Sunday
    // the 4th and the 5th falls in week 2.
    const std::pair<const char*, const char*> cases[] = {
        {"yyyymmdd", "20260105"},
        {"YYYYMMDD", "20260105"},
        {"yymmdd", "260105"},
        {"mmddyy", "010526"},
        {"MM/DD/YYYY", "01/05/2026"},
        {"mm/dd/yy", "01/05/26"},
        {"m/d/yyyy", "1/5/2026"},
        {"yyyymmdd, hh:mm:ss", "20260105, 15:04:05"},  // mm after an hour is minutes
        {"YYMMDD hhmm", "260105 1504"},
        {"HhNn", "1504"},
        {"hmmss", "150405"},
        {"y", "5"},
        {"yy", "26"},
        {"dddd, mmmm dd, yyyy", "Monday, January 05, 2026"},
        {"ddd mmm d", "Mon Jan 5"},
        {"h:nn AM/PM", "3:04 PM"},
        {"h:nn am/pm", "3:04 pm"},
        {"hh:nn a/p", "03:04 p"},
        {"c", "1/5/2026 3:04:05 PM"},
        {"ddddd", "1/5/2026"},
        {"dddddd", "Monday, January 05, 2026"},
        {"ttttt", "3:04:05 PM"},
        {"q w ww", "1 2 2"},
        {"\"at\" hh", "at 15"},
        {"\\d d", "d 5"},
    };
    for (const auto& [pattern, text] : cases)
        EXPECT_EQ(FormatDate(d, pattern), text) << pattern;
    // A single h does not pad, but the minutes and seconds do, so 9:07:03 gives five digits.
    EXPECT_EQ(FormatDate(at(2026, 1, 5, 9, 7, 3), "hmmss"), "90703");
    EXPECT_EQ(FormatDate(at(2024, 12, 31), "y"), "366");
}

TEST(VbFormat, ValReadsTheLeadingNumber) {
    // Blanks are skipped even inside the number, and reading stops at the first character that
    // does not fit. "1,250.00" therefore gives 1, though CLng accepts thousands commas. An
    // exponent letter without digits is ignored, and D works like E.
    const std::pair<const char*, double> cases[] = {
        {"1,250.00", 1},  {" 1 2 3", 123}, {"-.5x", -0.5},   {"1e3", 1000}, {"abc", 0},  {"", 0},
        {"12.5.6", 12.5}, {"  -  42", -42}, {"1D2", 100},     {"1e", 1},     {"&H10", 0}, {"+7", 7},
        {"3 . 5", 3.5},   {"0042", 42},     {"-", 0},         {".", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(Val(text), value) << text;
    try {
        Val("1e999");
        FAIL() << "no overflow";
    } catch (const NumberedError& e) {
        EXPECT_EQ(e.number(), 6);
    }
}

TEST(VbFormat, CLngRoundsHalvesToEven) {
    // Rounding comes before the range check: 2147483647.4 rounds down to the largest 32-bit value
    // and fits.
    const std::pair<double, std::int32_t> cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {1.4, 1}, {-1.6, -2}, {2147483647.4, 2147483647}, {-2147483648.0, INT32_MIN},
    };
    for (const auto& [value, whole] : cases)
        EXPECT_EQ(CLng(value), whole) << value;
    EXPECT_THROW(CLng(2147483648.0), NumberedError);
}

TEST(VbFormat, WholeNumberFromText) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> whole;  // nullopt: no number (Type mismatch)
    };
    // IsNumeric and CLng must agree on every row. One sign is allowed, before or after the digits
    // or as parentheses, so "(-5)" is refused. One dollar sign may stand directly against the
    // number on either side. "0x10" and "inf", which C's strtod would take, are no numbers here,
    // and "1e-400" is too small for a double but reads as 0 without an error.
    const Case cases[] = {
        {"12.5", 12},      {"13.5", 14},       {"-2.5", -2},     {"1,000", 1000},   {"1,000,000.4", 1000000},
        {"1e3", 1000},     {"2.5E-1", 0},      {"  45  ", 45},   {"\t7", 7},        {"+8", 8},
        {"-0", 0},         {"2147483647", INT32_MAX},            {"-2147483648", INT32_MIN},
        {"abc", {}},       {"", {}},           {"   ", {}},       {"12a", {}},       {"-", {}},
        {".", {}},         {",100", {}},       {"100,", {}},     {"1.000,5", {}},   {"1 000", {}},
        {"0x10", {}},      {"inf", {}},        {"--1", {}},      {"1e", {}},
        {"1e-400", 0},     {"-1e-400", 0},
        // The United States forms of sign, currency and negative numbers.
        {"5-", -5},        {"5+", 5},          {"$5", 5},        {"-$5", -5},       {"$-5", -5},
        {"5$", 5},         {"$1,000.40", 1000}, {"(5)", -5},     {"($1,000)", -1000}, {"( 7 )", -7},
        {" $12 ", 12},     {"1.5e2-", -150},
        {"$", {}},         {"()", {}},         {"(-5)", {}},     {"(5", {}},        {"5)", {}},
        {"$$5", {}},       {"$5$", {}},        {"-5-", {}},      {"+5-", {}},       {"5 -", {}},
        {"$ 5", {}},       {"€5", {}},         {"5%", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsNumeric(c.text), c.whole.has_value()) << c.text;
        if (c.whole) {
            EXPECT_EQ(CLng(c.text), *c.whole) << c.text;
        } else {
            try {
                CLng(c.text);
                // ADD_FAILURE lets the loop go on, so one bad row does not hide the rows after it.
                ADD_FAILURE() << "no error for " << c.text;
            } catch (const NumberedError& e) {
                EXPECT_EQ(e.number(), 13) << c.text;
            }
        }
    }
    // Numbers too large for 32 bits are numbers all the same, but CLng overflows.
    const std::string hugeMantissa = "1" + std::string(400, '0') + "e-5";
    for (const char* text : {"2147483648", "-2147483649", "1e10", "1e999", hugeMantissa.c_str()}) {
        EXPECT_TRUE(IsNumeric(text)) << text;
        try {
            CLng(text);
            ADD_FAILURE() << "no overflow for " << text;
        } catch (const NumberedError& e) {
            EXPECT_EQ(e.number(), 6) << text;
        }
    }
}

TEST(VbFormat, ParseDateAcceptsUnitedStatesForms) {
    // Numeric dates read month first unless a four-digit year leads. Two-digit years fall in
    // different centuries: 26 is 2026, but 30 is 1930. A month and year alone give the first of
    // the month, and a time alone falls on the zero date, December 30, 1899.
    const std::pair<const char*, DateTime> good[] = {
        {"1/5/2026", at(2026, 1, 5)},
        {"01-05-2026", at(2026, 1, 5)},
        {" 1/5/26 ", at(2026, 1, 5)},
        {"1/5/30", at(1930, 1, 5)},
        {"12/31/1999", at(1999, 12, 31)},
        {"2026/01/05", at(2026, 1, 5)},
        {"Jan 5, 2026", at(2026, 1, 5)},
        {"january 5 2026", at(2026, 1, 5)},
        {"5 January 2026", at(2026, 1, 5)},
        {"5-Jan-26", at(2026, 1, 5)},
        {"Sept 9, 2025", at(2025, 9, 9)},
        {"January 2026", at(2026, 1, 1)},
        {"1/5/2026 3:04:05 PM", at(2026, 1, 5, 15, 4, 5)},
        {"1/5/2026 15:04", at(2026, 1, 5, 15, 4)},
        {"15:04", at(1899, 12, 30, 15, 4)},
        {"3 PM", at(1899, 12, 30, 15)},
        {"12:30 am", at(1899, 12, 30, 0, 30)},
    };
    for (const auto& [text, value] : good) {
        const auto parsed = ParseDate(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, value) << text;
    }
    // A date without a year takes the current one, so the expected value comes from the clock and
    // not from the table.
    EXPECT_EQ(ParseDate("1/5")->year(), DateTime::now().year());

    // "13/5/2026" is not retried with the day first, and bare digits such as "5" or "20260105" are
    // no date.
    for (const char* bad : {"20260105", "2/30/2026", "13/5/2026", "", "   ", "abc", "1/5/2026 25:00", "5", "Foo 5 2026",
                            "1//5", "1/5/2026 1:60", "13 PM", "1/5/99999"})
        EXPECT_FALSE(ParseDate(bad)) << bad;
}

TEST(VbFormat, DayNumbersOfTheRuntime) {
    EXPECT_DOUBLE_EQ(DateTime{}.serial(), 0.0);
    // The serial counts days from December 30, 1899, with the time as a fraction of a day: 18:00
    // is 18/24, or .75.
    EXPECT_DOUBLE_EQ(at(2026, 1, 5, 18).serial(), 46027.75);
    EXPECT_EQ(DateTime::fromSerial(46027.75).value(), at(2026, 1, 5, 18));
    // Before the zero date the fraction still counts forward within its day. -1.25 is one day
    // back, December 29, plus a quarter of a day, 6:00, and not 18:00 on the 28th.
    EXPECT_EQ(DateTime::fromSerial(-1.25).value(), at(1899, 12, 29, 6));
    EXPECT_FALSE(DateTime::fromSerial(1e9));
}

}  // namespace
}  // namespace qm::common
