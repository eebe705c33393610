/*
 * Checks the conversion between Windows-1252 bytes and QString in both directions: the irregular
 * range 80 to 9F against a table, all 256 byte values by round trip, and characters that have no
 * byte.
 */
#include "platform/ui/cp1252.h"

#include <gtest/gtest.h>

namespace qm::ui {
namespace {

TEST(Cp1252, HighControlRangeDecodesToWindowsCharacters) {
    // Indexed by byte minus 0x80. The code page leaves 81, 8D, 8F, 90 and 9D unassigned; each maps
    // to the control character of the same number, so no byte is lost.
    const char16_t expected[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    for (int i = 0; i < 32; ++i) {
        const char byte = static_cast<char>(0x80 + i);
        SCOPED_TRACE(0x80 + i);
        const QString text = fromCp1252(std::string(1, byte));
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(text.at(0).unicode(), expected[i]);
        EXPECT_EQ(toCp1252(text), std::string(1, byte));
    }
}

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const QString text = fromCp1252(all);
    // The full count also shows that the zero byte at the front does not end the text.
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0xE9), QChar(0x00E9));  // Latin-1 half unchanged
    EXPECT_EQ(text.at(28), QChar(28));        // separators inside raw data stay
    EXPECT_EQ(toCp1252(text), all);
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(toCp1252(QString::fromUtf8("A\u6f22B")), "A?B");
    EXPECT_EQ(toCp1252(QString::fromUtf8("x\U0001F600y")), "x?y");  // one '?' for a surrogate pair
    EXPECT_EQ(toCp1252(QString(QChar(0x0080))), "?");              // a C1 control whose byte holds the euro
    EXPECT_EQ(toCp1252(QString::fromUtf8("\u20ac 5")), "\x80 5");
}

}  // namespace
}  // namespace qm::ui
