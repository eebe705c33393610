// The look-ups in an AltaPoint 5 practice folder: what they write into the
// inquiry, on real dBase tables.
#include "eligibility/practice_lookups.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/apdb/connection.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/fixture_tables.h"
#include "support/temp_folder.h"

namespace qm::eligibility {
namespace {

// The code-lookup window: runs the list query and answers the next scripted
// code, which must be among the rows listed ("" cancels).
struct ScriptedLookup : CodeLookupPort {
    // Takes one scripted answer for each window opened. A test must queue enough of them, since
    // front() on an empty deque is undefined. Running the real list query also proves that the
    // query works on the tables and that its first column holds the code as text.
    std::string choose(std::string_view kind, const std::string& listQuery, apdb::Connection& connection) override {
        kinds.emplace_back(kind);
        const db::RowSet rows = connection.query({listQuery, {}});
        const std::string code = answers.front();
        answers.pop_front();
        // A cancel needs no matching row, so an empty answer counts as listed from the start.
        bool listed = code.empty();
        for (const auto& row : rows.rows) listed = listed || std::get<std::string>(row[0]) == code;
        EXPECT_TRUE(listed) << code << " not listed by " << listQuery;
        return code;
    }
    // Used up from the front. What is left at the end shows which look-ups never opened a window.
    std::deque<std::string> answers;
    std::vector<std::string> kinds;
};

// Each test gets its own tables, settings and prompter, so changes to the shared values do not
// carry over.
class PracticeLookupsTest : public ::testing::Test {
protected:
    PracticeLookupsTest() {
        // The members below are already built when this body runs, lookups among them. It
        // therefore has to see the settings through shared at the time of a call, which the test
        // of other versions also relies on.
        testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "eligibility" / "altapoint",
                                          folder.path());
        shared.IsAltaPoint = true;
        shared.APTableType = "ADS_CDX";
        shared.APDataFolder = folder.path().string();
    }
    // The order of declaration matters: store needs the folder's path, and lookups is given the
    // four members before it. They are destroyed in reverse, so lookups goes before what it uses.
    testsupport::TempFolder folder{"elig_ap"};
    reg::Store store{folder.path() / "registry"};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    ScriptedLookup lookup;
    PracticeLookups lookups{shared, store, prompter, lookup};
};

TEST_F(PracticeLookupsTest, ListsThePracticesWithANameAndSkipsDep) {
    const auto list = lookups.connect();
    EXPECT_EQ(list.entries, std::vector<std::string>{"P1  -  VALLEY FAMILY PRACTICE"});
    EXPECT_EQ(list.text, "P1  -  VALLEY FAMILY PRACTICE");
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(PracticeLookups::PrefixOf("P1  -  VALLEY"), "P1");
    // The prefix is the text before the first blank. A leading blank leaves nothing in front of
    // it, and a text without a blank gives no prefix either.
    EXPECT_EQ(PracticeLookups::PrefixOf(" P1  -  VALLEY"), "");
    EXPECT_EQ(PracticeLookups::PrefixOf("P1"), "");
}

TEST_F(PracticeLookupsTest, OtherAltaPointVersionsSayTheyCannotBeRead) {
    for (const char* type : {"ADS_ADT", "postgres"}) {
        shared.APTableType = type;
        // Both connect and the look-up show a message, so a reply is queued before each of them.
        prompter.reply(dlg::UserReply::OK);
        EXPECT_TRUE(lookups.connect().entries.empty());
        EXPECT_NE(prompter.calls().back().text.find(std::string("'") + type + "'"), std::string::npos);
        prompter.reply(dlg::UserReply::OK);
        EXPECT_FALSE(lookups.patient("P1  -  X"));  // the look-ups say so again
    }
    EXPECT_TRUE(lookup.kinds.empty());
}

// The look-up returns a fill, and the inquiry changes just when ApplyFill writes it. One patient
// code brings in the patient, guarantor, insurance and provider.
TEST_F(PracticeLookupsTest, PatientLookUpFillsTheDependentTheSubscriberAndTheProvider) {
    lookups.connect();
    lookup.answers = {"C200"};
    const auto fill = lookups.patient("P1  -  VALLEY FAMILY PRACTICE");
    ASSERT_TRUE(fill);
    Inquiry q;
    ApplyFill(q, *fill);
    EXPECT_EQ(lookup.kinds, std::vector<std::string>{"PAT"});
    // The look-up also stores the prefix of the chosen practice in the shared values.
    EXPECT_EQ(shared.APPracticePrefix, "P1");
    EXPECT_EQ(q.ptInfo[0], "C200");
    EXPECT_EQ(q.ptInfo[8], "7/4/2010");
    EXPECT_FALSE(q.selfInsured);
    EXPECT_EQ(q.ptNameSeg, "NM1*03*1*ROE*TIM*R~");  // a dependent carries no ID
    EXPECT_EQ(q.sbrNameSeg, "NM1*IL*1*ROE*ANN*M***MI*B456~");
    EXPECT_EQ(q.sbrDemos, "DMG*D8*19800102*F~");
    EXPECT_EQ(q.insInfo[1], "Blue Shield");
    EXPECT_EQ(q.insInfo[3], "");
    // E2 has no tax ID: the SS and the SSN option.
    EXPECT_TRUE(q.ssn);
    EXPECT_EQ(q.prvNameSeg, "NM1*1P*1*CASEY*BEN*C***34*987654321~");
}

// Both patients go into the same inquiry, so the second has to overwrite the first. With a new
// inquiry, boxes that were skipped instead of emptied would go unnoticed.
TEST_F(PracticeLookupsTest, NullColumnsEmptyTheBoxes) {
    lookups.connect();
    Inquiry q;
    lookup.answers = {"C100"};
    ApplyFill(q, *lookups.patient("P1  -  V"));
    EXPECT_TRUE(q.selfInsured);
    EXPECT_EQ(q.ptNameSeg, "NM1*IL*1*DOE*JOHN*Q***MI*W123~");
    EXPECT_EQ(q.prvInfo[8], "311223344");
    EXPECT_FALSE(q.ssn);
    // A row of nulls: every box emptied, the provider's primary ID too.
    lookup.answers = {"C400"};
    ApplyFill(q, *lookups.patient("P1  -  V"));
    EXPECT_EQ(q.ptInfo[1], "Nulls");
    EXPECT_EQ(q.ptInfo[2], "");
    EXPECT_EQ(q.ptInfo[8], "");
    EXPECT_EQ(q.insInfo[2], "");
    EXPECT_EQ(q.prvInfo[1], "Kildare");
    EXPECT_EQ(q.prvInfo[8], "");
    // The option turns to SSN when there is no tax ID, even though the number that takes its place
    // is null too.
    EXPECT_TRUE(q.ssn);
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(PracticeLookupsTest, InsurerAndProviderLookUps) {
    lookups.connect();
    // Two codes, one cancel, and a last code that must not be used: the practices refused at the
    // end would take it if they opened a window.
    lookup.answers = {"I10", "E1", "", "I10"};
    const auto insurer = lookups.insurer("P1  -  V");
    ASSERT_TRUE(insurer);
    EXPECT_TRUE(insurer->lookUpPayer);
    Inquiry q;
    ApplyFill(q, *insurer);
    EXPECT_EQ(q.insInfo[0], "I10");
    EXPECT_EQ(q.payerSeg, "NM1*PR*2*MEDICARE PART B*****PI*12345~");
    ApplyFill(q, *lookups.provider("P1  -  V"));
    EXPECT_EQ(q.prvInfo[0], "E1");
    EXPECT_EQ(q.prvNameSeg, "NM1*1P*1*WELBY*ANN*B***24*311223344~");
    EXPECT_EQ(q.prvAddressSeg, "N3*2 OAK ST~N4*DAYTON*OH*45403~");
    EXPECT_FALSE(lookups.provider("P1  -  V"));  // cancelled
    EXPECT_EQ(lookup.kinds, (std::vector<std::string>{"INS", "PRV", "PRV"}));
    // A practice whose tables are not all there, or a prefix that is no name.
    for (const char* text : {"P2  -  EMPTY", "P1;DROP  -  X", "NOBLANK"}) {
        // Each refused text shows one message. The three fail for different reasons: incomplete
        // tables, a semicolon in the prefix, and no blank to end a prefix.
        prompter.reply(dlg::UserReply::OK);
        EXPECT_FALSE(lookups.insurer(text)) << text;
    }
    EXPECT_EQ(lookup.answers.size(), 1u);  // no look-up window for them
}

}  // namespace
}  // namespace qm::eligibility
