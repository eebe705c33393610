// Accepting a correction: values picked from the list of valid values and
// values typed into date fields.
#include <gtest/gtest.h>

#include "errordialogs/correction_acceptance.h"

namespace qm::errordialogs {
namespace {

// A text matches when it equals a whole entry or the code before an entry's equals sign, letter
// for letter. So "11" and "11 = Office" match, but "11 " fails on its blank, "ab" on its case and
// "22 = Other" because neither an entry nor a code reads that way.
TEST(ValidValueList, EntriesMatchedExactly) {
    const std::vector<std::string> list{"11 = Office", "AB = Something", "=Blank code", "22"};
    struct Case {
        const char* text;
        bool matches;
        const char* value;  // the value taken on a match, or after No
    };
    const Case cases[] = {
        {"11 = Office", true, "11"},
        {"11", true, "11"},
        {"11 ", false, "11 "},
        {"12 = Clinic", false, "12"},
        {"ab", false, "ab"},
        {"AB", true, "AB"},
        {"=Blank code", true, ""},
        {"22", true, "22"},
        {"22 = Other", false, "22"},
        // The empty text is the code of an entry that begins with "=".
        {"", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(matchesValidValue(c.text, list), c.matches);
        // The value is taken from the text alone, without the list, so it also serves a text that
        // did not match: "12 = Clinic" gives "12". A text without an equals sign is kept as typed,
        // blanks included.
        EXPECT_EQ(acceptedListValue(c.text), c.value);
    }
    // The code of a list entry is trimmed on both sides, with or without a description, whereas
    // the accepted text "11 " above keeps its blank.
    EXPECT_EQ(validValueCode("  P = Primary "), "P");
    EXPECT_EQ(validValueCode(" 22 "), "22");
}

// D8 and D give eight digits, D6 drops the century, and other types pass the text through
// unchanged, even when empty. A range becomes sixteen digits without the hyphen. The first date is
// checked before the second, so a bad first date reports NotADate. Hyphens inside one date, as in
// 01-05-2026, do not make it a range.
TEST(TypedValue, DatesWrittenTheX12Way) {
    using Msg = DateMessage;
    struct Case {
        const char* text;
        const char* type;
        // In each case exactly one of value and message is set: either the text was converted or
        // there is a reason to show.
        std::optional<std::string> value;
        std::optional<Msg> message;
    };
    const Case cases[] = {
        {"1/5/2026", "D8", "20260105", std::nullopt},
        {"01-05-2026", "D", "20260105", std::nullopt},
        {"Jan 5, 2026", "D8", "20260105", std::nullopt},
        // CCYYMMDD, the form the explanation texts ask for.
        {"20260105", "D8", "20260105", std::nullopt},
        {"20261204", "D", "20261204", std::nullopt},
        {"20260230", "D8", std::nullopt, Msg::NotADate},
        {"00000000", "D8", std::nullopt, Msg::NotADate},
        {"2026010", "D8", std::nullopt, Msg::NotADate},
        {"20260105-20260120", "D8", "2026010520260120", std::nullopt},
        {"20260120-20260105", "D8", std::nullopt, Msg::SecondDateNotValid},
        {"15:04", "D8", std::nullopt, Msg::NotADate},
        {"", "D8", std::nullopt, Msg::NotADate},
        {"2/30/2026", "D8", std::nullopt, Msg::NotADate},
        {"01/05/2026-01/20/2026", "D8", "2026010520260120", std::nullopt},
        {"12/28/2025-01/03/2026", "D8", std::nullopt, Msg::SecondDateNotValid},
        {"01/05/2026-13/45/2026", "D8", std::nullopt, Msg::SecondDateNotValid},
        {"xx/05/2026-01/20/2026", "D8", std::nullopt, Msg::NotADate},
        {"1/5/2026", "D6", "260105", std::nullopt},
        {"20260105", "D6", "260105", std::nullopt},
        {"(555) 123-4567", "PH", "(555) 123-4567", std::nullopt},
        {"", "", "", std::nullopt},
        {"lower case kept", "", "lower case kept", std::nullopt},
    };
    for (const Case& c : cases) {
        // The type is part of the trace because the same text appears under several types:
        // 20260105 stays whole as D8 and becomes 260105 as D6.
        SCOPED_TRACE(std::string(c.text) + " as " + c.type);
        const TypedValue typed = acceptTypedValue(c.text, c.type);
        EXPECT_EQ(typed.value, c.value);
        EXPECT_EQ(typed.message, c.message);
    }
}

TEST(TypedValue, MessageTexts) {
    // STREQ compares the characters; a plain EXPECT_EQ on C strings would compare their addresses.
    EXPECT_STREQ(dateMessageText(DateMessage::NotADate),
                 "The missing information we are seeking is a date field. We have detected that the value you "
                 "entered is not a valid date. Please Enter a valid date.");
    EXPECT_NE(std::string(dateMessageText(DateMessage::SecondDateNotValid)).find("SECOND DATE"), std::string::npos);
    EXPECT_EQ(reenterQuestion(),
              "The value you selected is still not one of the Valid Values on the list. Would you like to re-enter "
              "this value?\r\nYes: Re-enter this value\r\nNo: Accept the Value I just entered");
}

}  // namespace
}  // namespace qm::errordialogs
