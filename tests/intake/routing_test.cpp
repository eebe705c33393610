/*
 * Checks how a receiver ID is read out of a claim file's record and turned into a carrier
 * abbreviation, and how an abbreviation gives a carrier name. The ID test calls the extractor on
 * plain strings; the others run against RCVIDS and CARRIER tables built from CSV files in a new
 * temporary folder for each test, so a test may delete rows or files without touching the next
 * one. Lookups fall through in steps: the ID as given, the ID without its type letter, the
 * UNMATCHED row, then a fixed TC. The scripted prompter stands in for the error box and records
 * the calls.
 */
#include "intake/routing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixture_tables.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "temp_folder.h"

namespace qm::intake {
namespace {

namespace fsys = std::filesystem;

// An NSF file header with `id` at positions 227 to 242.
std::string fileHeader(const std::string& id, std::size_t length = 320) {
    std::string record = "AA0SUBMITTER001";
    record.resize(320, ' ');
    // Offset 226 is position 227 counted from one. The replace overwrites as many blanks as the ID
    // is long, so the record stays 320 long until the last resize cuts it: with length 230 only
    // offsets 226 to 229 of the field survive, and 12345 is left as 1234.
    record.replace(226, id.size(), id);
    record.resize(length);
    return record;
}

TEST(RoutingId, ExtractedAsEachModeReadsIt) {
    struct Case {
        std::string record;
        const char* mode;
        const char* id;
    } cases[] = {
        {"NM1*40*2*PAYER*****46*987~", "", "987"},
        {"NM1*40*2*PAYER*****46*987~", "NAME", "987"},
        {"NM1*40*2*PAYER*****46*~", "", ""},
        {"NM1*40*2*PAYER*****46* 987 ~", "", " 987 "},  // blanks stay in the X12 branch
        {"987", "", "987"},                              // a bare ID is taken whole
        {fileHeader("  12345  "), "NSF", "12345"},
        {fileHeader(""), "NSF", ""},
        {fileHeader("12345", 230), "NSF", "1234"},       // what there is of the field
        {fileHeader("", 200), "NSF", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReceiverIdFromRecord(c.record, c.mode, "*", "~"), c.id) << c.record.substr(0, 40) << " " << c.mode;
}

class Routing : public ::testing::Test {
protected:
    void SetUp() override {
        const fsys::path support = fsys::path(QM_FIXTURES_DIR) / "support";
        testsupport::makeTableFromCsv(support / "RCVIDS.csv", tmp_.path(), "RCVIDS");
        testsupport::makeTableFromCsv(support / "CARRIER.csv", tmp_.path(), "CARRIER");
        shared_.DataFolder = tmp_.path().string();
        shared_.ElementSeparator = "*";
        shared_.SegmentTerminator = "~";
    }
    std::string lookup(const std::string& record, const char* mode = "") {
        return GetCarAbbrFromCode(shared_, prompter_, record, mode);
    }

    testsupport::TempFolder tmp_;
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
};

TEST_F(Routing, LookupTable) {
    struct Case {
        std::string record;
        const char* mode;
        const char* answer;
    } cases[] = {
        {"NM1*40*2*MEDICARE*****46*12345~", "", "MC"},      // listed directly
        {"NM1*40*2*MEDICARE*****46*12345~", "NAME", "MEDICARE PART B OF OHIO"},
        {"NM1*40*2*BLUE*****46*C67890~", "", "BS"},         // type letter dropped after the direct match failed
        {"NM1*40*2*BLUE*****46*C67890~", "NAME", "BS"},     // the retry answers an abbreviation
        {"NM1*40*2*BLUE*****46*c67890~", "", "QQ"},         // a lower-case letter is no type letter
        {"NM1*40*2*MEDICAID*****46*D55555~", "", "BS"},     // the typed form is listed itself
        {"NM1*40*2*OTHER*****46*99999~", "", "QQ"},         // not listed: the UNMATCHED row
        {"NM1*40*2*OTHER*****46*99999~", "NAME", "QQ"},
        {"NM1*40*2*NONE*****46*~", "", "XC"},               // no ID
        {"NM1*40*2*NONE*****46*~", "NAME", "XC"},
        {"NM1*40*2*NONE*****46*   ~", "", "XC"},
        {"12345", "", "MC"},                                // a bare ID
        {"12345\") OR (\"1\"=\"1", "", "QQ"},               // quotes are only data
        {fileHeader("F24680"), "NSF", "MC"},
        {fileHeader(""), "NSF", "XC"},
        {fileHeader("12345", 200), "NSF", "XC"},
    };
    for (const Case& c : cases) EXPECT_EQ(lookup(c.record, c.mode), c.answer) << c.record.substr(0, 40) << " " << c.mode;
    EXPECT_TRUE(prompter_.calls().empty());
}

TEST_F(Routing, WithoutAnUnmatchedRowTheLastResortIsTC) {
    // Only this test's copy of RCVIDS loses the row. With it gone, 99999 runs out of matches and
    // TC is answered; the listed ID 12345 still gives MC because its direct match does not get
    // that far.
    db::Database(tmp_.path()).exec("DELETE FROM RCVIDS WHERE DESTID = 'UNMATCHED'");
    EXPECT_EQ(lookup("NM1*40*2*OTHER*****46*99999~"), "TC");
    EXPECT_EQ(lookup("NM1*40*2*OTHER*****46*C99999~", "NAME"), "TC");
    EXPECT_EQ(lookup("NM1*40*2*MEDICARE*****46*12345~"), "MC");
}

TEST_F(Routing, AMissingTableShowsTheErrorBox) {
    fsys::remove(tmp_.path() / "RCVIDS.dbf");

    prompter_.reply(dlg::UserReply::Abort);
    EXPECT_EQ(lookup("NM1*40*2*MEDICARE*****46*12345~"), "");  // Abort: nothing found so far
    // Fatal on a wrong count, since the lines below index the first call.
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "Error");
    EXPECT_EQ(prompter_.calls()[0].buttons, dlg::Buttons::AbortRetryIgnore);
    EXPECT_NE(prompter_.calls()[0].text.find("in GetCarAbbrFromCode"), std::string::npos);

    // Ignore at each of the three lookups reaches the last resort.
    dlg::ScriptedPrompter ignoring;
    // The ID carries a type letter so that the retry takes place as well: C12345, then 12345, then
    // UNMATCHED, each failing on the missing table and using up one reply. None pending afterwards
    // confirms the count of three.
    ignoring.reply(dlg::UserReply::Ignore).reply(dlg::UserReply::Ignore).reply(dlg::UserReply::Ignore);
    EXPECT_EQ(GetCarAbbrFromCode(shared_, ignoring, "NM1*40*2*MEDICARE*****46*C12345~", ""), "TC");
    EXPECT_EQ(ignoring.pending(), 0u);
}

TEST_F(Routing, CarrierNameIsTheContractorOfTheInstalledCarrier) {
    EXPECT_EQ(GetCarrierNameFromAbbr(shared_, prompter_, "MC"), "Medicare Part B of Ohio");
    EXPECT_EQ(GetCarrierNameFromAbbr(shared_, prompter_, "ZZ"), "");  // an empty CONTRACTOR
    EXPECT_EQ(GetCarrierNameFromAbbr(shared_, prompter_, "QQ"), "");  // not installed
    // An abbreviation that is not found is an ordinary empty answer, so no box may appear.
    EXPECT_TRUE(prompter_.calls().empty());
}

}  // namespace
}  // namespace qm::intake
