#include "validation/element_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "element_checks_harness.h"
#include "validation/format_rules.h"

namespace qm::validation {
namespace {

using namespace checks_testing;
using Keys = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Plain parts
// ---------------------------------------------------------------------------

TEST(ElementValues, BlankIsEmptyOrTheMarker) {
    EXPECT_TRUE(IsBlankValue(""));
    EXPECT_TRUE(IsBlankValue("{BLANK}"));
    EXPECT_FALSE(IsBlankValue(" "));
    EXPECT_FALSE(IsBlankValue("{blank}"));
    EXPECT_FALSE(IsBlankValue("0"));
}

TEST(ElementValues, LeadingNumber) {
    const std::vector<std::pair<const char*, double>> cases = {
        {"150", 150},  {"125.456", 125.456}, {"1,250.00", 1}, {" 12.5 ", 12.5}, {"1 2", 12},   {"-7.25", -7.25},
        {"12AB", 12},  {"AB12", 0},          {"", 0},         {"{BLANK}", 0},   {".5", 0.5},   {"1.2.3", 1.2},
        {"+3", 3},     {"3-", 3},            {"1e3", 1},      {"-", 0},         {"--1", 0},
    };
    for (const auto& [text, number] : cases) EXPECT_DOUBLE_EQ(LeadingNumber(text), number) << text;
}

TEST(ElementValues, AcceptedTextOfAValidValue) {
    EXPECT_EQ(AcceptedText("11=Office"), "11");
    EXPECT_EQ(AcceptedText("11 = Office"), "11");
    EXPECT_EQ(AcceptedText("Y"), "Y");
    EXPECT_EQ(AcceptedText(" Y "), " Y ");  // no "=": the whole text
    EXPECT_EQ(AcceptedText("=Empty"), "");
    EXPECT_EQ(AcceptedText("A=B=C"), "A");

    const std::vector<std::string> valid = {"11 = Office", "Y", "P=Primary"};
    EXPECT_TRUE(IsAcceptedValue(valid, "11"));
    EXPECT_FALSE(IsAcceptedValue(valid, "011"));
    EXPECT_TRUE(IsAcceptedValue(valid, "Y"));
    EXPECT_FALSE(IsAcceptedValue(valid, "y"));
    EXPECT_FALSE(IsAcceptedValue(valid, "Primary"));
    EXPECT_FALSE(IsAcceptedValue(valid, " P"));
}

TEST(ElementValues, LengthCut) {
    struct Case {
        const char* value;
        long element;
        std::optional<double> min, size;
        const char* becomes;
    };
    const std::vector<Case> cases = {
        {"ABCDEFG", 3, 1, 5, "ABCDE"},
        {"ABCDEFG", 3, 0, 5, "ABCDEFG"},             // Min 0: never cut
        {"ABCDEFG", 0, 1, 5, "ABCDEFG"},             // the segment identifier
        {"ABCDEFG", 3, std::nullopt, 5, "ABCDEFG"},  // a blank Min or Size switches the cut off
        {"ABCDEFG", 3, 1, std::nullopt, "ABCDEFG"},
        {"ABCDE", 3, 1, 5, "ABCDE"},
        {"{BLANK}", 3, 1, 2, "{BLANK}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutToSize(c.value, c.element, c.min, c.size), c.becomes) << c.value << " " << c.element;
}

// The cut counts letters as the claim file's encoding reads them: a UTF-8
// letter is one letter, and no cut falls inside one (a half letter would be
// read as other Windows-1252 letters, or refused as letters nobody typed).
TEST(ElementValues, LengthCutCountsLettersOfTheFilesEncoding) {
    using common::TextEncoding;
    struct Case {
        std::string value;
        double size;
        TextEncoding encoding;
        std::string becomes;
    };
    const std::string name34 = "SCHR\xC3\x96" "DER M\xC3\x9CLLER L\xC3\x9C" "DENSCHEID PRAXIS";
    const std::string maria = "MAR\xC3\x8D" "A JOS\xC3\x89 IB\xC3\x81\xC3\x91" "EZ-MU\xC3\x91OZ DE LA O\xC3\x91" "ATE";
    const std::vector<Case> cases = {
        {name34, 35, TextEncoding::Utf8, name34},  // 34 letters in 37 bytes
        {maria, 35, TextEncoding::Utf8, maria},    // 35 letters in 41 bytes
        {std::string(34, 'A') + "\xC3\x9C", 35, TextEncoding::Utf8, std::string(34, 'A') + "\xC3\x9C"},
        {std::string(34, 'A') + "\xC3\x9F" "B", 35, TextEncoding::Utf8, std::string(34, 'A') + "\xC3\x9F"},
        {"\xEF\xAC\x81NN", 2, TextEncoding::Utf8, "\xEF\xAC\x81N"},  // a ligature is one letter
        {"JOSE\xCC\x81" "X", 4, TextEncoding::Utf8, "JOSE\xCC\x81"},     // a mark stays with its letter
        {"JOS\xC9XYZ", 4, TextEncoding::Windows1252, "JOS\xC9"},
        // Undecided: a value is read as UTF-8 when it is well formed.
        {std::string(34, 'A') + "\xC3\x9C", 35, TextEncoding::Undecided, std::string(34, 'A') + "\xC3\x9C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutToSize(c.value, 3, 1, c.size, c.encoding), c.becomes) << c.value;
}

// ---------------------------------------------------------------------------
// The sample carriers' rule tables against claim files
// ---------------------------------------------------------------------------

class ElementChecks : public CarrierChecks {};

TEST_F(ElementChecks, CleanSampleFilePassesBothCarriersWithoutAnError) {
    // The three-payer sample file with every service line dated and only
    // procedure and diagnosis pairs that MCCPT accepts.
    takeIn(kFixtures / "validation/claims/clean_three_payers.837", 1);
    check();
    for (const auto& e : dialogs.shown) ADD_FAILURE() << e.carrier << " " << e.slots[1] << " '" << e.slots[4] << "'";
    for (const auto& p : checkPrompts()) ADD_FAILURE() << p.title << ": " << p.text;
    EXPECT_EQ(finishing.finished, (std::vector<int>{1, 2}));
    // The program fills ran: batch number and today's date in the BHT.
    const auto bht = rowsStartingWith("MC", "BHT*");
    ASSERT_EQ(bht.size(), 1u);
    EXPECT_EQ(bht[0].substr(0, 28), "BHT*0019*00*000001*" + TodayCCYYMMDD() + "*");
}

TEST_F(ElementChecks, InstitutionalClaimsAreCheckedWithTheInstitutionalTables) {
    takeIn(kFixtures / "claims/inst_one_payer.837");
    ASSERT_EQ(shared.ClaimType, "UB92");
    check();
    EXPECT_TRUE(dialogs.shown.empty()) << shownKeys().front();
    EXPECT_TRUE(checkPrompts().empty());
}

TEST_F(ElementChecks, InstitutionalValidValuesAndFormats) {
    // Admission type 9 is not among the institutional valid values; a
    // revenue code of three digits breaks its pattern.
    takeInClaims("institutional.837");
    check();
    EXPECT_EQ(shownKeys(), (Keys{"V-6000-CL101", "F-16200-SV201"}));
    EXPECT_EQ(dialogs.shown[0].validValues.size(), 5u);
}

TEST_F(ElementChecks, MissingAndInvalidEntries) {
    takeInClaims("usage_and_values.837");
    check();
    // SBR01 X is no valid value; SBR09 is absent, and a blank required element
    // with valid values is invalid rather than missing; NM103 is empty and has
    // no valid values.
    EXPECT_EQ(shownKeys(), (Keys{"V-2500-SBR01", "V-2500-SBR09", "M-2700-NM103"}));
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[0].slots[4], "X");
    EXPECT_EQ(dialogs.shown[0].validValues, (Keys{"P=Primary", "S=Secondary", "T=Tertiary"}));
    EXPECT_EQ(dialogs.shown[1].slots[4], "{BLANK}");
    EXPECT_EQ(dialogs.shown[1].validValues.size(), 24u);
    EXPECT_EQ(dialogs.shown[2].slots[4], "{BLANK}");
    for (const auto& e : dialogs.shown) EXPECT_FALSE(e.conditional);
    EXPECT_TRUE(checkPrompts().empty());

    // Silent changes: the never-sent suffix cleared, the state cut to its size.
    EXPECT_EQ(rowsStartingWith("MC", "NM1*IL"), (Keys{"NM1*IL*1**JANE****MI*111223333A~"}));
    EXPECT_EQ(rowsStartingWith("MC", "N4*SPRINGFIELD*OH*45502"), (Keys{"N4*SPRINGFIELD*OH*45502~"}));
}

// A value of characters that fold to blanks (no-break spaces, tabs) is as
// blank to the checks as one of blanks: a required element meets the
// missing-value dialog, and what stands in the segment is no value.
TEST_F(ElementChecks, AValueThatFoldsToBlanksIsBlank) {
    const std::string claims = fs::readFile(kFixtures / "validation/claims/usage_and_values.837").value();
    const struct {
        const char* name;
        std::string blanks;
    } cases[] = {
        {"blanks, as the others are", "  "},
        {"Windows-1252 no-break spaces", "\xA0\xA0"},
        {"UTF-8 no-break spaces", "\xC2\xA0\xC2\xA0"},
        {"a tab", "\t"},
        {"blanks and a tab around a no-break space", " \t\xA0 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        std::string text = claims;
        const std::size_t at = text.find("NM1*IL*1**JANE");
        ASSERT_NE(at, std::string::npos);
        text.insert(at + 9, c.blanks);
        const std::size_t n3 = text.find("N3*45 OAK STREET~");
        text.replace(n3, 17, "N3*" + c.blanks + "~");
        const fsys::path file = tmp.path() / "blanks.837";
        ASSERT_TRUE(fs::writeFile(file, text));
        takeIn(file);
        check();
        EXPECT_EQ(shownKeys(), (Keys{"V-2500-SBR01", "V-2500-SBR09", "M-2700-NM103", "M-2800-N301"}));
        ASSERT_EQ(dialogs.shown.size(), 4u);
        EXPECT_EQ(dialogs.shown[2].slots[4], "");
        EXPECT_EQ(dialogs.shown[3].slots[4], "");
        EXPECT_EQ(rowsStartingWith("MC", "NM1*IL"), (Keys{"NM1*IL*1**JANE****MI*111223333A~"}));
    }
}

TEST_F(ElementChecks, ACorrectedValueIsWrittenIntoTheSegment) {
    takeInClaims("usage_and_values.837");
    reply("P");
    check();
    EXPECT_EQ(shownKeys(), (Keys{"V-2500-SBR01", "V-2500-SBR09", "M-2700-NM103"}));
    EXPECT_EQ(rowsStartingWith("MC", "SBR*"), (Keys{"SBR*P*18*GRP100~"}));
}

TEST_F(ElementChecks, DatedUsageRequiresTheElementFromItsDateOn) {
    // NM105 is optional with Type R1: required once the carrier's DATE1 is reached.
    takeInClaims("usage_and_values.837");
    setCarrierColumn("DATE1", std::string("20200101"));
    check();
    EXPECT_EQ(shownKeys(), (Keys{"V-2500-SBR01", "V-2500-SBR09", "M-2700-NM103", "M-2700-NM105"}));
}

TEST_F(ElementChecks, DatedUsageBeforeItsDateFollowsREQ) {
    takeInClaims("usage_and_values.837");
    setCarrierColumn("DATE1", std::string("20991231"));
    check();
    EXPECT_EQ(shownKeys(), (Keys{"V-2500-SBR01", "V-2500-SBR09", "M-2700-NM103"}));
}

TEST_F(ElementChecks, UsageCodesAreExact) {
    // "r" is not "R": the blank last name passes as optional.
    takeInClaims("usage_and_values.837");
    changeMC("UPDATE MCMATRIX SET REQ = 'r' WHERE SEGINDEX = 2700 AND ELEMENT = 3");
    check();
    EXPECT_EQ(shownKeys(), (Keys{"V-2500-SBR01", "V-2500-SBR09"}));
}

TEST_F(ElementChecks, TypeCodesAreExact) {
    // "ln" is not "LN": no name split for the last name; the first name's FN still splits.
    takeInClaims("program_fills.837");
    changeMC("UPDATE MCMATRIX SET TYPE = 'ln' WHERE SEGINDEX = 10600 AND ELEMENT = 3");
    check();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(rowsStartingWith("MC", "NM1*DN"), (Keys{"NM1*DN*1*WELBY, MARCUS*MARCUS****XX*1000000004~"}));
}

TEST_F(ElementChecks, TypeZGetsNoFormatRuleButItsPresenceIsTested) {
    takeInClaims("formats_and_dates.837");  // the subscriber's ZIP is 4550
    changeMC("UPDATE MCMATRIX SET TYPE = 'Z' WHERE SEGINDEX = 2900 AND ELEMENT = 3");
    check();
    EXPECT_EQ(shownKeys().front(), "F-5500-CLM02");  // no F- for the ZIP
}

TEST_F(ElementChecks, TypeZBlankIsMissing) {
    takeInClaims("usage_and_values.837");
    changeMC("UPDATE MCMATRIX SET TYPE = 'Z' WHERE SEGINDEX = 2700 AND ELEMENT = 3");
    check();
    EXPECT_EQ(shownKeys(), (Keys{"V-2500-SBR01", "V-2500-SBR09", "M-2700-NM103"}));
}

TEST_F(ElementChecks, ACorrectionIsFormatTestedWithoutRecheck) {
    // The missing last name is answered with a value the format rule (five
    // digits, set for this test) refuses; RecheckValues is off, so the
    // later steps of the row test the new value.
    takeInClaims("usage_and_values.837");
    changeMC("UPDATE MCMATRIX SET FORMAT = 'NNNNN' WHERE SEGINDEX = 2700 AND ELEMENT = 3");
    reply("{Ignore}");
    reply("{Ignore}");
    reply("4550");
    check();
    EXPECT_EQ(shownKeys(), (Keys{"V-2500-SBR01", "V-2500-SBR09", "M-2700-NM103", "F-2700-NM103"}));
    EXPECT_EQ(dialogs.shown[3].slots[4], "4550");
}

TEST_F(ElementChecks, RecheckCutsALongCorrectionSilently) {
    takeInClaims("usage_and_values.837");
    setRecheckValues(1);
    reply("{Ignore}");
    reply("{Ignore}");
    reply("DOEMANNSWORTHINGTONSMITHSONHAVERFORDSHIRE");  // 41 characters for a size of 35
    check();
    EXPECT_EQ(shownKeys(), (Keys{"V-2500-SBR01", "V-2500-SBR09", "M-2700-NM103"}));
    EXPECT_EQ(rowsStartingWith("MC", "NM1*IL"),
              (Keys{"NM1*IL*1*DOEMANNSWORTHINGTONSMITHSONHAVERFOR*JANE****MI*111223333A~"}));
}

TEST_F(ElementChecks, RecheckRaisesAStillInvalidCorrectionAgain) {
    takeInClaims("usage_and_values.837");
    setRecheckValues(1);
    reply("Q");  // still not a valid SBR01
    reply("S");
    check();
    EXPECT_EQ(shownKeys(), (Keys{"V-2500-SBR01", "V-2500-SBR01", "V-2500-SBR09", "M-2700-NM103"}));
    EXPECT_EQ(dialogs.shown[1].slots[4], "Q");
    EXPECT_EQ(rowsStartingWith("MC", "SBR*"), (Keys{"SBR*S*18*GRP100~"}));
}

TEST_F(ElementChecks, AMissingValidValueTableShowsTheErrorBoxAndIgnoreGoesOn) {
    takeInClaims("usage_and_values.837");
    carrierDb("MC").dropTable("MCVALID");
    // Every element that reaches the valid-value step fails; Ignore each one.
    for (int i = 0; i < 400; ++i) prompter.reply(dlg::UserReply::Ignore);
    check();
    const auto prompts = checkPrompts();
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts[0].title, "Error");
    EXPECT_NE(prompts[0].text.find("dbfCheckforErrors"), std::string::npos);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(finishing.finished, (std::vector<int>{1}));  // the walk went on to the end
}

TEST_F(ElementChecks, AbortInTheErrorBoxEndsTheRun) {
    takeInClaims("usage_and_values.837");
    changeMC("UPDATE MCMATRIX SET REQ = NULL WHERE SEGINDEX = 200 AND ELEMENT = 1");
    prompter.reply(dlg::UserReply::Abort);
    check();
    ASSERT_EQ(checkPrompts().size(), 1u);
    EXPECT_NE(checkPrompts()[0].text.find("Invalid use of Null"), std::string::npos);
    EXPECT_TRUE(finishing.finished.empty());
}

TEST_F(ElementChecks, RetryInTheErrorBoxRunsTheFailingStepAgain) {
    takeInClaims("usage_and_values.837");
    changeMC("UPDATE MCMATRIX SET REQ = NULL WHERE SEGINDEX = 200 AND ELEMENT = 1");
    prompter.reply(dlg::UserReply::Retry);
    prompter.reply(dlg::UserReply::Abort);
    check();
    // The same step failed again, so the same box came back.
    const auto prompts = checkPrompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1].text, prompts[0].text);
    EXPECT_NE(prompts[0].text.find("Invalid use of Null"), std::string::npos);
    EXPECT_TRUE(finishing.finished.empty());
}

}  // namespace
}  // namespace qm::validation
