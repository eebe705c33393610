// Values on their way into an X12 file: the character set and the separators.
#include <gtest/gtest.h>

#include "common/x12_text.h"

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
    };
    for (const Case& c : cases) EXPECT_EQ(toX12Charset(c.in), c.out) << c.in;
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
