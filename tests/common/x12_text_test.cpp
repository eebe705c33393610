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
        // A sharp s is small only after a small letter: in an ID or a word
        // of capitals it is capitals wherever it stands.
        {"17XJ \xDFXYKN6I", "17XJ SSXYKN6I"}, {"\xDF" "A", "SSA"},    {"7\xDF", "7SS"},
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
        {"17XJ ßXYKN6I", "17XJ SSXYKN6I", false}, {"ﬁNN 1ﬂ", "FINN 1FL", false},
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

namespace qm::common {
namespace {

// A claim file's encoding is decided from its whole text: bytes that are no
// UTF-8 make it Windows-1252; UTF-8 letters that Windows-1252 reads only as
// odd pairs ("Ãœ") make it UTF-8; a file whose every sequence reads as a
// Windows-1252 capital before a dash, a curly quote or a no-break space reads
// two ways.
TEST(X12TextEncoding, IsDecidedForTheWholeFile) {
    struct Case {
        const char* name;
        std::string text;
        TextEncoding expected;
    };
    const Case cases[] = {
        {"ASCII", "NM1*IL*1*DOE~", TextEncoding::Windows1252},
        {"1252 name", "NM1*IL*1*CL\xCDNICA SAN JOS\xC9~NM1*QC*1*ANDR\xC8\x96PIERRE~", TextEncoding::Windows1252},
        {"UTF-8 names", "NM1*IL*1*M\xC3\x9CLLER~NM1*QC*1*\xC5\x9AWI\xC4\x98TO~", TextEncoding::Utf8},
        {"UTF-8 dash", "NM1*IL*1*SMITH\xE2\x80\x93JONES~", TextEncoding::Utf8},
        {"only pairs that read both ways", "NM1*IL*1*ANDR\xC8\x96PIERRE*H\xC5\x96KON~", TextEncoding::Either},
        {"byte-order mark", "\xEF\xBB\xBFNM1*IL*1*ANDR\xC8\x96PIERRE~", TextEncoding::Utf8},
        {"a capital before a letter of the row 0x80", "NM1*IL*1*P\xC4\x8AKA~NM1*QC*1*M\xC5\x9E" "E~",
         TextEncoding::Either},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecideTextEncoding(c.text), c.expected) << c.name;
        // Block by block, every cut alike.
        for (std::size_t cut = 1; cut < c.text.size(); ++cut) {
            TextEncodingDecider decider;
            decider.feed(std::string_view(c.text).substr(0, cut));
            decider.feed(std::string_view(c.text).substr(cut));
            ASSERT_EQ(decider.result(), c.expected) << c.name << " cut at " << cut;
        }
    }
}

// Each value is read as its file reads it; one that reads two ways whose
// folds differ is to be refused, with both readings.
TEST(X12TextEncoding, ValuesAreReadAsTheirFileOrRefusedWhenTheyReadTwoWays) {
    struct Case {
        const char* name;
        std::string value;
        TextEncoding file;
        std::string folded;  // "" when it reads two ways
        std::string asUtf8 = {}, asWindows1252 = {};
    };
    const Case cases[] = {
        {"1252 dash after a capital", "ANDR\xC8\x96PIERRE", TextEncoding::Windows1252, "ANDRE-PIERRE"},
        {"1252 ring before a dash", "H\xC5\x96KON", TextEncoding::Windows1252, "HA-KON"},
        {"1252 no-break space", "GR\xC4\xA0SMITH", TextEncoding::Windows1252, "GRA SMITH"},
        {"1252 curly quote", "JOS\xC9\x92S", TextEncoding::Windows1252, "JOSE'S"},
        {"1252 grave before a dash", "COST\xCC\x96ROSSI", TextEncoding::Windows1252, "COSTI-ROSSI"},
        {"UTF-8 in a 1252 file", "M\xC3\x9CLLER JOS\xC9", TextEncoding::Windows1252, "", "MULLER JOSE",
         "MAoeLLER JOSE"},
        {"UTF-8 file", "M\xC3\x9CLLER", TextEncoding::Utf8, "MULLER"},
        {"UTF-8 file, dash pair", "ANDR\xC8\x96PIERRE", TextEncoding::Utf8, "ANDRUPIERRE"},
        {"1252 typed into a UTF-8 file", "JOS\xC9", TextEncoding::Utf8, "JOSE"},
        {"either, both fold", "ANDR\xC8\x96PIERRE", TextEncoding::Either, "", "ANDRUPIERRE", "ANDRE-PIERRE"},
        // Readings that differ are refused with both, also when only one
        // of them folds.
        {"either, one folds", "JOS\xC9\x92S", TextEncoding::Either, "", "JOS[U+0252]S", "JOSE'S"},
        {"either, Greek", "\xCE\x94\xCE\x97\xCE\x9B\xCE\x91", TextEncoding::Either, "",
         "[U+0394][U+0397][U+039B][U+0391]", "I\"I-I'I'"},
        {"either, a capital before a letter", "P\xC4\x8AKA", TextEncoding::Either, "", "PCKA", "PASKA"},
        {"either, the same fold", "ANDR\xC9", TextEncoding::Either, "ANDRE"},
        {"ligature", "\xEF\xAC\x81NN", TextEncoding::Utf8, "FINN"},
    };
    for (const Case& c : cases) {
        const ValueReadings r = readX12Value(c.value, c.file);
        EXPECT_EQ(r.twoReadings, c.folded.empty()) << c.name;
        if (c.folded.empty()) {
            EXPECT_EQ(r.asUtf8, c.asUtf8) << c.name;
            EXPECT_EQ(r.asWindows1252, c.asWindows1252) << c.name;
        } else {
            EXPECT_EQ(r.fold.text, c.folded) << c.name;
            EXPECT_TRUE(r.fold.unfoldable.empty()) << c.name;
        }
    }
}

// Letters are counted, cut and upper-cased as the letters they are: a UTF-8
// letter is one letter whatever its bytes, a cut never splits one, and a
// small UTF-8 letter becomes its capital (never a Windows-1252 byte changed
// inside it: "ü" is C3 BC, whose BC upper-cased as Windows-1252 would be
// another letter).
TEST(X12TextEncoding, LettersAreMeasuredCutAndUpperCasedAsLetters) {
    const std::string name = "SCHR\xC3\x96" "DER M\xC3\x9CLLER L\xC3\x9C" "DENSCHEID PRAXIS";
    EXPECT_EQ(x12LetterCount(name, TextEncoding::Utf8), 34u);
    EXPECT_EQ(cutToLetters(name, 35, TextEncoding::Utf8), name);
    EXPECT_EQ(cutToLetters("ABC\xC3\x9C", 4, TextEncoding::Utf8), "ABC\xC3\x9C");
    EXPECT_EQ(cutToLetters("ABC\xC3\x9C", 3, TextEncoding::Utf8), "ABC");
    // A decomposed letter counts once and keeps its mark.
    EXPECT_EQ(x12LetterCount("JOSE\xCC\x81", TextEncoding::Utf8), 4u);
    EXPECT_EQ(cutToLetters("JOSE\xCC\x81X", 4, TextEncoding::Utf8), "JOSE\xCC\x81");
    // Windows-1252 bytes are letters.
    EXPECT_EQ(x12LetterCount("JOS\xC9", TextEncoding::Windows1252), 4u);
    EXPECT_EQ(upperCaseX12Value("m\xC3\xbcller \xc5\x9bwi\xc4\x99to", TextEncoding::Utf8),
              "M\xC3\x9CLLER \xC5\x9AWI\xC4\x98TO");
    EXPECT_EQ(upperCaseX12Value("jos\xE9", TextEncoding::Windows1252), "JOS\xC9");
    EXPECT_EQ(upperCaseX12Value("ngu\xe1\xbb\x85n", TextEncoding::Utf8), "NGU\xE1\xBB\x84N");
    EXPECT_EQ(x12SentText("m\xC3\xbcller\t", TextEncoding::Utf8), "MULLER");
    // A Windows-1252 capital that would make the value read as UTF-8 ("\xFF" is "\x9F"
    // upper-cased, and C8 9F is a UTF-8 letter) stays small; a cut that would do so keeps a letter less.
    EXPECT_EQ(upperCaseX12Value("\xC8\xFF-a", TextEncoding::Undecided), "\xC8\xFF-A");
    EXPECT_EQ(cutToLetters("A\xC8\x96P\xB7", 3, TextEncoding::Utf8), "A\xC8");
}

// A refusal names the letters typed: a UTF-8 letter Windows-1252 holds as
// that letter (the message is Windows-1252 text), any other by its code point.
TEST(X12TextEncoding, RefusalsNameTheLettersTyped) {
    EXPECT_EQ(describeX12Character("\xC3\x9C", true), "\"\xDC\" (U+00DC)");
    EXPECT_EQ(describeX12Character("\xE1\xBB\x84", true), "character U+1EC4");
    EXPECT_EQ(describeX12Character("\xE2\x82\xAC", true), "\"\x80\" (U+20AC)");
}

}  // namespace
}  // namespace qm::common
