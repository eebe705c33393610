// Carriers made by installation take claims down the whole road: a carrier
// added from the master list and a custom carrier made by the wizard each
// receive a sample professional claim file carrying their receiver ID,
// which is found, taken in, checked with their rule tables and finished
// into their own folder; the custom carrier's file carries the wizard's
// application receiver code and receiver name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "carriers/carrier_install.h"
#include "carriers/carrier_setup.h"
#include "carriers/claim_values.h"
#include "carriers/matrix.h"
#include "carriers/custom_answers.h"
#include "carriers/custom_carrier.h"
#include "common/technician_login.h"
#include "intake/working_copy.h"
#include "platform/db/database.h"
#include "pipeline/x12_837_checks.h"
#include "platform/fs/fs.h"
#include "support/fixture_tables.h"
#include "support/pipeline_run.h"
#include "support/support_archive.h"

namespace qm::carriers {
namespace {

namespace stdfs = std::filesystem;
using pipeline_testing::RunFixture;
using pipeline_testing::X12Read;

class InstalledCarrierRun : public RunFixture {
protected:
    InstalledCarrierRun() : RunFixture("qm_install_e2e") {}

    void SetUp() override {
        shared_.DataFolder = data_.string();
        testsupport::makeTableFromCsv(stdfs::path(QM_FIXTURES_DIR) / "carriers" / "MCARRIER.csv", data_, "MCARRIER");
        ASSERT_TRUE(testsupport::makeSupportArchive(data_, common::supportArchivePassword(store_),
                                                    testsupport::supportArchiveMembers(QM_FIXTURES_DIR)));
        stdfs::create_directories(home());
    }
    stdfs::path home() const { return install_.root() / "home"; }

    // The sample claim file with `receiverId` in place of its receiver's,
    // waiting where the carrier looks for it (its input folder, the home
    // folder, as the file name FILE_IN.FILE_IN_EX).
    void placeClaimFile(const std::string& receiverId, const std::string& fileName) {
        std::string text = fs::readFile(stdfs::path(QM_FIXTURES_DIR) / "claims" / "prof_small.837").value();
        for (std::size_t at = text.find("12345"); at != std::string::npos; at = text.find("12345", at))
            text.replace(at, 5, receiverId);
        ASSERT_TRUE(fs::writeFile(home() / fileName, text));
    }

    // The finished file of the carrier's out-box row.
    std::string finishedText(const std::string& abbr, const stdfs::path& folder) {
        for (const auto& row : outbox_.rows.rows()) {
            if (row.field(2) != abbr) continue;
            EXPECT_EQ(row.field(3), "Ready to Send!") << diagnostics();
            EXPECT_EQ(stdfs::path(row.field(4)).parent_path(), folder) << row.field(4);
            const std::string text = fs::readFile(row.field(4)).value_or("");
            for (const std::string& problem : pipeline_testing::x12Problems(text)) ADD_FAILURE() << problem;
            return text;
        }
        ADD_FAILURE() << "no finished file of " << abbr << "\n" << diagnostics();
        return {};
    }

    batch::RunEnd run() { return pipeline_testing::searchAndRun(runParts(reports_), "NEW", &found_); }
    batch::NoRunReports reports_;
};

TEST_F(InstalledCarrierRun, MasterListCarrierReceivesItsClaims) {
    ASSERT_EQ(ApplyCarrierChanges(shared_, store_, prompter_, home(), {"AB"}, {}), ApplyOutcome::Done);
    db::Database(data_).exec("INSERT INTO RCVIDS (DESTID, CARABBR, CARRIER_NA) VALUES (?, ?, ?)",
                             {std::string("AB777"), std::string("AB"), std::string("ACORN BENEFIT")});
    placeClaimFile("AB777", "ABELEX.UNC");
    EXPECT_EQ(run(), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(found_, 1) << diagnostics();
    const std::string text = finishedText("AB", data_ / "ABPAYER");
    const X12Read x = pipeline_testing::readX12(text);
    ASSERT_TRUE(x.ok) << text;
    EXPECT_NE(text.find("CH"), std::string::npos);
    EXPECT_NE(text.find("AB777"), std::string::npos);
}

TEST_F(InstalledCarrierRun, CustomCarrierReceivesItsClaimsWithTheWizardsHeader) {
    CustomCarrierAnswers a = testing::passingAnswers();
    a.singleRcvId = " SR001";  // a blank typed before it is not stored
    a.subId = "QMSUBMIT01";
    a.gs03Other = true;
    a.gs03 = "SUNGS03";
    a.receiverName = "SUNRISE HEALTH PLAN";
    CustomCarrierPorts ports{shared_, store_, prompter_, home(), {}};
    ASSERT_TRUE(CreateCustomCarrier(ports, a)) << diagnostics();
    placeClaimFile("SR001", "SUELEX.UNC");
    EXPECT_EQ(run(), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(found_, 1) << diagnostics();
    const std::string text = finishedText("SU", data_ / "SU");
    ASSERT_TRUE(pipeline_testing::readX12(text).ok) << text;
    EXPECT_NE(text.find("GS*HC*QMSUBMIT01*SUNGS03*"), std::string::npos) << text;
    EXPECT_NE(text.find("NM1*40*2*SUNRISE HEALTH PLAN*"), std::string::npos) << text;
}

// Values typed with accents on each page that takes them (the custom carrier
// wizard, the carrier setup, the matrix row editor) reach the finished file
// as their plain letters, and the file passes the structural check in
// printable ASCII; what a page refuses never reaches the carrier.
TEST_F(InstalledCarrierRun, AccentedValuesFromEveryPageLeaveAsPlainLetters) {
    CustomCarrierAnswers a = testing::passingAnswers();
    a.contactPerson = "JOS\xC9 PE\xD1" "A";
    a.receiverName = "SALUD \xC5SA";
    CustomCarrierPorts ports{shared_, store_, prompter_, home(), {}};
    // Refused on the wizard's pages: a character with no plain form, a value past its element.
    for (const auto& [page, change] : std::vector<std::pair<int, void (*)(CustomCarrierAnswers&)>>{
             {4, [](CustomCarrierAnswers& b) { b.contactPerson = "JANE \x80"; }},
             {4, [](CustomCarrierAnswers& b) { b.subId = "QMSUBMIT0123456789AB"; }},
             {5, [](CustomCarrierAnswers& b) { b.isa08Other = true, b.isa08 = "ABCDEFGHIJKLMNOP"; }}}) {
        CustomCarrierAnswers refused = a;
        change(refused);
        EXPECT_TRUE(CanClickNext(page, refused, {})) << page;
    }
    ASSERT_TRUE(CreateCustomCarrier(ports, a)) << diagnostics();

    // The carrier setup: the submitter's name with accents; a value one over its column is refused.
    CarrierSetup setup(shared_, store_, prompter_, {}, home());
    setup.loadLists();
    const int position = *setup.positionOfAbbr("SU");
    CarrierScreen screen = setup.LoadCarrierInfo(position);
    screen.subLastName = "CL\xCDNICA \xDC\xDF";
    CarrierScreen tooLong = screen;
    tooLong.submitterId = "QMSUBMIT01234567X";
    EXPECT_EQ(setup.SaveCarrierInfo(tooLong, position), SaveOutcome::Rejected);
    ASSERT_EQ(setup.SaveCarrierInfo(screen, position), SaveOutcome::Stored) << diagnostics();

    // The matrix row editor's checks, then the row as it writes it.
    db::Database carrierDb(data_ / "SU");
    std::vector<MatrixRow> rows = ReadMatrixRows(carrierDb, "SUMATRIX");
    for (MatrixRow& row : rows) {
        if (row[kX12KeyCell] != matrixRowKey("3400", "NM103")) continue;
        EXPECT_TRUE(FixedValueLengthRefusal("F", "NM103", std::string(36, 'P'), row[3]));
        row[5] = "PL\xC4N SALUD";
        ASSERT_FALSE(FixedValueRefusal(row[4], row[5]));
        ASSERT_FALSE(FixedValueLengthRefusal(row[4], "NM103", row[5], row[3]));
        WriteX12MatrixRow(carrierDb, "SUMATRIX", row);
    }

    placeClaimFile("SR001", "SUELEX.UNC");
    EXPECT_EQ(run(), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(found_, 1) << diagnostics();
    const std::string text = finishedText("SU", data_ / "SU");
    ASSERT_TRUE(pipeline_testing::readX12(text).ok) << text;
    for (char c : text) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
    for (const char* plain : {"PER*IC*JOSE PENA*", "NM1*41*2*CLINICA USS*", "NM1*PR*2*PLAN SALUD*"})
        EXPECT_NE(text.find(plain), std::string::npos) << plain << "\n" << text;
}

// A fixed value holding separators, written into the carrier's matrix
// directly (past the row editor), stops the run with an error naming the row;
// no file of the carrier reaches the out-box.
TEST_F(InstalledCarrierRun, AFixedValueHoldingSeparatorsStopsTheRunAndOffersNoFile) {
    CustomCarrierPorts ports{shared_, store_, prompter_, home(), {}};
    ASSERT_TRUE(CreateCustomCarrier(ports, testing::passingAnswers())) << diagnostics();
    ASSERT_EQ(db::Database(data_ / "SU").exec("UPDATE SUMATRIX SET FORMAT = ? WHERE SEGINDEX = 3400 AND "
                                              "ELEMENT_ID = 'NM103'",
                                              {std::string("SUN*RISE~PLAN")}),
              1);
    placeClaimFile("SR001", "SUELEX.UNC");
    run();  // the error box is answered OK: the run ends there
    bool named = false;
    for (const std::string& shown : prompter_.shown)
        if (shown.rfind("Error | ", 0) == 0 && shown.find("SUN*RISE~PLAN") != std::string::npos &&
            shown.find("NM103 (segment 3400) in SUMATRIX") != std::string::npos &&
            shown.find("\"*\" and \"~\"") != std::string::npos)
            named = true;
    EXPECT_TRUE(named) << diagnostics();
    for (const auto& row : outbox_.rows.rows()) EXPECT_NE(row.field(3), "Ready to Send!") << row.field(4);
    for (const fs::Entry& file : fs::list((data_ / "SU").string(), "*.F??"))
        ADD_FAILURE() << "a finished file was written: " << file.name;
}

// The same refusal answered Abort: the carrier's file cannot be made, so
// its claims go with the claim file (the error report says the file was not
// made) and no working copy of them is left to be taken up again. Placed
// again with the row corrected, the claim file is sent once, whatever the
// answer to a question about an earlier copy, and nothing is left to send a
// second time.
TEST_F(InstalledCarrierRun, AClaimFileRefusedAtTheCheckIsSentOnceWhenPlacedAgain) {
    CustomCarrierPorts ports{shared_, store_, prompter_, home(), {}};
    ASSERT_TRUE(CreateCustomCarrier(ports, testing::passingAnswers())) << diagnostics();
    const auto setName = [&](const std::string& name) {
        ASSERT_EQ(db::Database(data_ / "SU").exec("UPDATE SUMATRIX SET FORMAT = ? WHERE SEGINDEX = 3400 AND "
                                                  "ELEMENT_ID = 'NM103'",
                                                  {name}),
                  1);
    };
    setName("SUN*RISE PLAN");
    prompter_.answers["Error"] = dlg::UserReply::Abort;
    prompter_.answers[std::string(intake::kPartiallyEditedTitle)] = dlg::UserReply::Yes;
    placeClaimFile("SR001", "SUELEX.UNC");
    run();
    for (const fs::Entry& file : fs::list((data_ / "SU").string(), "*.pef"))
        ADD_FAILURE() << "a working copy waits to be taken up again: " << file.name;

    setName("SUNRISE PLAN");
    prompter_.answers.erase("Error");
    placeClaimFile("SR001", "SUELEX.UNC");
    EXPECT_EQ(run(), batch::RunEnd::Completed) << diagnostics();
    EXPECT_EQ(found_, 1) << diagnostics();
    for (const std::string& shown : prompter_.shown)
        EXPECT_NE(shown.rfind(std::string(intake::kPartiallyEditedTitle) + " | ", 0), 0u) << shown;
    EXPECT_NE(finishedText("SU", data_ / "SU").find("NM1*PR*2*SUNRISE PLAN"), std::string::npos) << diagnostics();
    found_ = 0;
    run();
    EXPECT_EQ(found_, 0) << "a second copy of the claims was sent\n" << diagnostics();
    int ready = 0;
    for (const auto& row : outbox_.rows.rows()) ready += row.field(3) == "Ready to Send!" ? 1 : 0;
    EXPECT_EQ(ready, 1) << diagnostics();
    db::Database d(data_);
    ASSERT_TRUE(d.tableExists("HISTORY"));
    const db::RowSet rows = d.queryAll("SELECT Count(*) FROM HISTORY");
    EXPECT_EQ(std::get<std::int64_t>(rows.rows.at(0).at(0)), 2) << diagnostics();
}

}  // namespace
}  // namespace qm::carriers
