#include "common/x12_codec.h"

#include <gtest/gtest.h>

#include "platform/numbered_error.h"

namespace qm::common {
namespace {

struct Separators {
    common::SharedValues shared;
    Separators(const char* element = "*", const char* sub = ":", const char* terminator = "~") {
        shared.ElementSeparator = element;
        shared.SubElementSeparator = sub;
        shared.SegmentTerminator = terminator;
    }
};

struct GetCase {
    int element;
    int sub;
    const char* segment;
    bool plainEmpty;
    const char* expected;
};

class GetFieldValueTable : public ::testing::TestWithParam<GetCase> {};

TEST_P(GetFieldValueTable, ReadsTheElement) {
    Separators s;
    const GetCase& c = GetParam();
    EXPECT_EQ(GetFieldValue(s.shared, c.element, c.sub, c.segment, c.plainEmpty), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, GetFieldValueTable,
    ::testing::Values(GetCase{0, 0, "NM1*41*2*ABC~", true, "NM1"}, GetCase{1, 0, "NM1*41*2*ABC~", true, "41"},
                      GetCase{3, 0, "NM1*41*2*ABC~", true, "ABC"}, GetCase{3, 1, "NM1*41*2*ABC~", true, "ABC"},
                      GetCase{3, 2, "NM1*41*2*ABC~", false, "{BLANK}"}, GetCase{4, 0, "NM1*41*2*ABC~", true, ""},
                      GetCase{4, 0, "NM1*41*2*ABC~", false, "{BLANK}"},
                      GetCase{3, 0, "NM1*85*2**X~", false, "{BLANK}"},
                      GetCase{1, 0, "SV1*HC:99213*50~", true, "HC"}, GetCase{1, 1, "SV1*HC:99213*50~", true, "HC"},
                      GetCase{1, 2, "SV1*HC:99213*50~", true, "99213"},
                      GetCase{1, 3, "SV1*HC:99213*50~", false, "{BLANK}"},
                      GetCase{2, 0, "REF*EI*~", false, ""}));

INSTANTIATE_TEST_SUITE_P(
    Edges, GetFieldValueTable,
    ::testing::Values(
        // An empty segment has no elements at all, not even element 0.
        GetCase{0, 0, "", true, ""}, GetCase{0, 0, "", false, "{BLANK}"}, GetCase{5, 0, "", false, "{BLANK}"},
        // Beyond the last element.
        GetCase{9, 0, "DTP*472*D8*20261201~", true, ""},
        // Without a terminator the last element reads the same.
        GetCase{3, 0, "DTP*472*D8*20261201", true, "20261201"},
        // A simple element read as component 2 or more is empty.
        GetCase{2, 2, "NM1*41*2*ABC~", true, ""},
        // Component 0 of a composite is its first component, never the whole element.
        GetCase{1, 0, "HI*BK:4019*BF:25000~", true, "BK"}, GetCase{2, 2, "HI*BK:4019*BF:25000~", true, "25000"},
        // Blanks and case stay.
        GetCase{3, 0, "NM1*IL*1*de Soto *Ann~", true, "de Soto "}));

struct PutCase {
    int element;
    int sub;
    const char* segment;
    const char* value;
    int width;
    bool pad;
    const char* expected;
};

class PutFieldValueTable : public ::testing::TestWithParam<PutCase> {};

TEST_P(PutFieldValueTable, WritesTheElement) {
    Separators s;
    const PutCase& c = GetParam();
    EXPECT_EQ(PutFieldValue(s.shared, c.element, c.sub, c.segment, std::string_view(c.value), c.width, c.pad),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, PutFieldValueTable,
    ::testing::Values(PutCase{3, 0, "NM1*41*2*ABC~", "xyz", 0, false, "NM1*41*2*XYZ~"},
                      PutCase{2, 0, "NM1*41*2*ABC~", " 1 ", 0, false, "NM1*41*1*ABC~"},
                      PutCase{5, 0, "NM1*41*2*ABC~", "q", 0, false, "NM1*41*2*ABC**Q~"},
                      PutCase{3, 0, "NM1*41*2*ABC~", "ab", 5, true, "NM1*41*2*AB   ~"},
                      PutCase{3, 0, "NM1*41*2*ABC~", "ab", 5, false, "NM1*41*2*AB~"},
                      PutCase{3, 0, "NM1*41*2*ABC~", "abcdef", 4, false, "NM1*41*2*ABCD~"},
                      PutCase{1, 0, "SV1*HC:99213*50~", "zz", 0, false, "SV1*ZZ:99213*50~"},
                      PutCase{1, 2, "SV1*HC:99213*50~", "99214", 0, false, "SV1*HC:99214*50~"},
                      PutCase{1, 4, "SV1*HC:99213*50~", "x", 0, false, "SV1*HC:99213::X*50~"},
                      PutCase{4, 2, "SV1*HC:99213*50~", "x", 0, false, "SV1*HC:99213*50**:X~"},
                      PutCase{3, 2, "NM1*41*2*ABC~", "x", 0, false, "NM1*41*2*ABC:X~"},
                      PutCase{3, 0, "DTP*472*D8", "20261212", 0, false, "DTP*472*D8*20261212"}));

INSTANTIATE_TEST_SUITE_P(
    Edges, PutFieldValueTable,
    ::testing::Values(
        // The value exactly as long as the width stays; the pad flag only matters for shorter ones.
        PutCase{3, 0, "NM1*41*2*ABC~", "abcd", 4, true, "NM1*41*2*ABCD~"},
        // A blank-surrounded value is trimmed before it is cut.
        PutCase{3, 0, "NM1*41*2*ABC~", "  abcdef  ", 3, false, "NM1*41*2*ABC~"},
        // Only the new value is upper-cased.
        PutCase{2, 0, "nm1*41*2*abc~", "z", 0, false, "nm1*41*Z*abc~"},
        // Writing the last element of a segment without terminator ends with the value.
        PutCase{3, 0, "DTP*472*D8*20260101", "20261212", 0, false, "DTP*472*D8*20261212"},
        // Writing past the end of a segment without terminator.
        PutCase{5, 0, "REF*EI", "x", 0, false, "REF*EI****X"},
        // A value holding a separator is written as it is.
        PutCase{2, 0, "REF*EI*1~", "A*B", 0, false, "REF*EI*A*B~"},
        // Replacing an element that holds components replaces its first component only.
        PutCase{1, 0, "HI*BK:4019*BF:25000~", "bj", 0, false, "HI*BJ:4019*BF:25000~"}));

TEST(PutFieldValue, TakesNumbersAndFieldsAsText) {
    Separators s;
    EXPECT_EQ(PutFieldValue(s.shared, 2, 0, "CLM*A1*100~", dbf::Value{125.5}), "CLM*A1*125.5~");
    EXPECT_EQ(PutFieldValue(s.shared, 2, 0, "CLM*A1*100~", dbf::Value{std::int64_t{42}}), "CLM*A1*42~");
    EXPECT_EQ(PutFieldValue(s.shared, 2, 0, "CLM*A1*100~", dbf::Value{}), "CLM*A1*~");
}

TEST(Codec, ReadsTheSeparatorsAtEveryCall) {
    Separators s("|", "^", "'");
    EXPECT_EQ(GetFieldValue(s.shared, 1, 2, "SV1|HC^99213|50'", true), "99213");
    EXPECT_EQ(PutFieldValue(s.shared, 2, 0, "SV1|HC^99213|50'", "75", 0, false), "SV1|HC^99213|75'");
    s.shared.ElementSeparator = "*";
    EXPECT_EQ(GetFieldValue(s.shared, 1, 0, "SV1|HC^99213|50'", true), "");
}

struct StuffCase {
    const char* record;
    const char* value;
    int position;
    int width;
    const char* expected;
};

class StuffValueTable : public ::testing::TestWithParam<StuffCase> {};

TEST_P(StuffValueTable, WritesTheField) {
    const StuffCase& c = GetParam();
    EXPECT_EQ(StuffValue(c.record, c.value, c.position, c.width), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, StuffValueTable,
    ::testing::Values(StuffCase{"ABCDEFGHIJ", "xy", 3, 4, "ABxy  GHIJ"},
                      StuffCase{"ABCDEFGHIJ", "123456", 3, 4, "AB1234GHIJ"},
                      StuffCase{"ABCDEFGHIJ", "xyz", 8, 3, "ABCDEFGxyz"}, StuffCase{"ABC", "xy", 3, 4, "ABxy  "},
                      // Ending exactly at the field's last position appends nothing.
                      StuffCase{"ABCDEF", "Z", 6, 1, "ABCDEZ"},
                      // A far field on a short record pads only up to its end.
                      StuffCase{"AB", "q", 5, 2, "AB  q "}));

TEST(Codec, RefusesArgumentsOutOfRange) {
    Separators s;
    auto refused = [](auto call) {
        try {
            call();
        } catch (const NumberedError& e) {
            return e.number() == 5;
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { GetFieldValue(s.shared, -1, 0, "NM1*41~", true); }));
    EXPECT_TRUE(refused([&] { GetFieldValue(s.shared, 1, -1, "NM1*41~", true); }));
    EXPECT_TRUE(refused([&] { PutFieldValue(s.shared, 1, 0, "NM1*41~", "x", -1, false); }));
    EXPECT_TRUE(refused([&] { StuffValue("ABC", "x", 0, 1); }));
    EXPECT_TRUE(refused([&] { StuffValue("ABC", "x", 1, -1); }));
}

// A value is cut and upper-cased as the letters it holds in the claim
// file's encoding: "ü" (C3 BC) upper-cased byte by byte as Windows-1252
// would become C3 9C... and "Ü" (C3 9C) would become C3 8C, "Ì".
TEST(PutFieldValueEncoding, CutsAndUpperCasesLettersNotBytes) {
    struct Case {
        const char* encoding;
        std::string value;
        int width;
        std::string expected;
    };
    const Case cases[] = {
        {"UTF-8", "m\xC3\xBCller", 0, "NM1*IL*1*M\xC3\x9CLLER~"},
        {"UTF-8", "M\xC3\x9CLLER", 0, "NM1*IL*1*M\xC3\x9CLLER~"},
        {"UTF-8", "\xC5\x9Bwi\xC4\x99to", 0, "NM1*IL*1*\xC5\x9AWI\xC4\x98TO~"},
        {"UTF-8", "ab\xC3\x9C", 3, "NM1*IL*1*AB\xC3\x9C~"},
        {"UTF-8", "ab\xC3\x9Cz", 3, "NM1*IL*1*AB\xC3\x9C~"},
        {"UTF-8", "ab\xC3\x9C", 5, "NM1*IL*1*AB\xC3\x9C~"},
        {"1252", "jos\xE9", 0, "NM1*IL*1*JOS\xC9~"},
        {"", "m\xC3\xBCller", 0, "NM1*IL*1*M\xC3\x9CLLER~"},
    };
    for (const Case& c : cases) {
        Separators s;
        s.shared.ClaimFileEncoding = c.encoding;
        EXPECT_EQ(PutFieldValue(s.shared, 3, 0, "NM1*IL*1*X~", c.value, c.width), c.expected) << c.value;
    }
}

}  // namespace
}  // namespace qm::common
