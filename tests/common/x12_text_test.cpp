// Values on their way into an X12 file: the character set and the separators.
#include <gtest/gtest.h>

#include "common/x12_text.h"
#include "platform/text/latin_fold.h"

namespace qm::common {
namespace {

TEST(X12Text, LettersLoseTheirAccentsAndTheRestOutsideTheSetGoes) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"M\xDCLLER", "MULLER"},           {"REN\xC9" "E", "RENEE"},   {"Ren\xE9" "e", "Renee"},
        {"STRA\xDF" "E", "STRASSE"},       {"Stra\xDF" "e", "Strasse"}, {"\xC6THEL", "AETHEL"},
        {"line\r\nbreak\ttab", "line  break tab"}, {"bell\x07" "and\x7F" "del", "bellanddel"},
        {"O\x92" "NEIL", "O'NEIL"},        {"\xA9\xAE\xB0", ""},       {"plain 123 -.,", "plain 123 -.,"},
        {"3 \xDE\xF3rsgata", "3 THorsgata"}, {"\xFE\xF0", "thd"},      {"\xD0\xC9", "DE"},
    };
    for (const Case& c : cases) EXPECT_EQ(toX12Charset(c.in), c.out) << c.in;
}

TEST(X12Text, UtfEightTextFoldsEveryLatinLetter) {
    struct Case {
        std::string in, out;
        bool lost;
    };
    const Case cases[] = {
        {"Dvořák", "Dvorak", false},          {"SMIŤH", "SMITH", false},
        {"Łódź", "Lodz", false},              {"Gdańsk Więź", "Gdansk Wiez", false},
        {"Müller Straße", "Muller Strasse", false}, {"STRAßE", "STRASSE", false},
        {"Œuvre ĳs", "OEuvre ijs", false},    {"Ștefan Țară", "Stefan Tara", false},
        {"O’Neil – “Jr”", "O'Neil - \"Jr\"", false},
        {"line\r\nbreak\ttab", "line  break tab", false},
        {"Ωmega", "mega", true},              {"bad \xC3( byte", "bad ( byte", true},
        {"over\xC0\xAAlong", "overlong", true}, {"名前", "", true},
        {"plain 123 -.,", "plain 123 -.,", false},
        {"3 Þórsgata", "3 THorsgata", false}, {"Nguyễn Ðức", "Nguyen Duc", false},
        {"Jose\u0301 Mu\u0308ller", "Jose Muller", false}, {"ǅuro Ǉubo ẞ", "Dzuro LJubo SS", false},
        {"\u0301alone", "alone", true},     {"ə schwa", " schwa", true},
    };
    for (const Case& c : cases) {
        bool lost = false;
        EXPECT_EQ(toX12CharsetFromUtf8(c.in, &lost), c.out) << c.in;
        EXPECT_EQ(lost, c.lost) << c.in;
    }
    // Every letter of U+0100 to U+017F folds to ASCII letters.
    for (char32_t c = 0x0100; c <= 0x017F; ++c) {
        const char* fold = text::latinLetterFold(c);
        ASSERT_NE(fold, nullptr) << static_cast<unsigned>(c);
        for (const char* p = fold; *p; ++p)
            EXPECT_TRUE((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) << static_cast<unsigned>(c);
    }
    // So does every letter with marks of Latin Extended Additional.
    for (char32_t c = 0x1E00; c <= 0x1E9A; ++c) ASSERT_NE(text::latinLetterFold(c), nullptr) << static_cast<unsigned>(c);
    for (char32_t c = 0x1EA0; c <= 0x1EF9; ++c) ASSERT_NE(text::latinLetterFold(c), nullptr) << static_cast<unsigned>(c);
    EXPECT_STREQ(text::latinLetterFold(0x1EC5), "e");
    EXPECT_STREQ(text::latinLetterFold(0x00DE), "TH");
    EXPECT_STREQ(text::latinLetterFold(0x01CE), "a");
    EXPECT_EQ(text::latinLetterFold(0x0259), nullptr);
    EXPECT_STREQ(text::latinLetterFold(0x0142), "l");
    EXPECT_STREQ(text::latinLetterFold(0x0119), "e");
    EXPECT_STREQ(text::latinLetterFold(0x0158), "R");
    EXPECT_STREQ(text::latinLetterFold(0x0164), "T");
    EXPECT_EQ(text::latinLetterFold(0x03A9), nullptr);
    EXPECT_EQ(text::latinLetterFold(0x00D7), nullptr);
}

TEST(X12Text, SeparatorsStandardAndTheCarriersOwn) {
    EXPECT_FALSE(holdsX12Separator("SUNRISE PLAN"));
    EXPECT_TRUE(holdsX12Separator("SUN*RISE"));
    EXPECT_TRUE(holdsX12Separator("A^B"));
    EXPECT_FALSE(holdsX12Separator("A|B"));
    EXPECT_TRUE(holdsX12Separator("A|B", "|"));
    EXPECT_FALSE(holdsX12Separator(std::string("AB\0", 3), std::string("\0", 1)));
    EXPECT_EQ(x12SeparatorsIn("SUN*RISE~PLAN*X", "|"), "*~");
}

}  // namespace
}  // namespace qm::common
