// A claim file for two carriers where the user stops one carrier's check
// (saving the edits) and the other carrier's file is refused at the
// finishing, whichever of the two comes first and whatever the answer to
// the refusal: the refused carrier counts as not processed (no history
// rows, no out-box row, the error report says its file was not made, the
// box names the claim and the element, no working copy left to be taken up
// again but for the stopped carrier), the stopped carrier's saved edits (or,
// its edits not saved, the claim file with its claims) wait for Last File,
// and after Last File and a run of the corrected claims every claim is in
// the history once, with its finished file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "platform/fs/fs.h"
#include "stop_runs.h"
#include "x12_837_checks.h"

namespace qm::pipeline_testing {
namespace {

struct StopAndRefusal {
    const char* name;
    const char* refused;       // the carrier whose subscriber's last name holds a euro sign
    const char* refusedClaims;  // the claims the refusal box names
    const char* stopAt;         // "<carrier>:<dialog key>" answered Stop; "" for the progress window's Stop
    dlg::UserReply save;        // to "Save Edits Thus Far?"
    dlg::UserReply answer;      // to the refusal box
    int retries = 0;            // Retry answered to the refusal box before `answer`
};

void PrintTo(const StopAndRefusal& c, std::ostream* out) { *out << c.name; }

constexpr dlg::UserReply kYes = dlg::UserReply::Yes, kNo = dlg::UserReply::No;
constexpr dlg::UserReply kIgnore = dlg::UserReply::Ignore, kAbort = dlg::UserReply::Abort;
constexpr dlg::UserReply kRetry = dlg::UserReply::Retry;

const StopAndRefusal kCases[] = {
    {"RefusedAfterTheStopIgnored", "BS", "claims CH2001, CH2002 of", "MC:V-2500-SBR09", kYes, kIgnore},
    {"RefusedAfterTheStopAborted", "BS", "claims CH2001, CH2002 of", "MC:V-2500-SBR09", kYes, kAbort},
    {"RefusedBeforeTheStopIgnored", "MC", "claim CH1001 of", "BS:V-2500-SBR01", kYes, kIgnore},
    {"RefusedBeforeTheStopAborted", "MC", "claim CH1001 of", "BS:V-2500-SBR01", kYes, kAbort},
    // Edits not saved: the stopped carrier's claims wait in the claim file,
    // which Last File takes up with the refused carrier's claims.
    {"RefusedAfterAStopNotSaved", "BS", "claims CH2001, CH2002 of", "MC:V-2500-SBR09", kNo, kIgnore},
    {"RefusedBeforeAStopNotSaved", "MC", "claim CH1001 of", "BS:V-2500-SBR01", kNo, kAbort},
    // The progress window's Stop during Blue Shield's check: the claim file
    // waits for Last File with both carriers' claims.
    {"RefusedBeforeTheStopButton", "MC", "claim CH1001 of", "", kYes, kIgnore},
    {"RefusedBeforeTheStopButtonAborted", "MC", "claim CH1001 of", "", kYes, kAbort},
    // Retry builds the refused file afresh, refused again: nothing of it is
    // written twice, and the answer after it settles it as above.
    {"RefusedAfterTheStopRetriedThenIgnored", "BS", "claims CH2001, CH2002 of", "MC:V-2500-SBR09", kYes, kIgnore, 2},
    {"RefusedBeforeTheStopRetriedThenAborted", "MC", "claim CH1001 of", "BS:V-2500-SBR01", kNo, kAbort, 1},
    {"RefusedBeforeTheStopButtonRetriedThenIgnored", "MC", "claim CH1001 of", "", kYes, kIgnore, 1},
};

class StoppedAndRefused : public StopRunFixture, public ::testing::WithParamInterface<StopAndRefusal> {
protected:
    StoppedAndRefused() : StopRunFixture("qm_stop_refused") {}
};

TEST_P(StoppedAndRefused, TheRefusedCarrierIsNotProcessedAndEveryClaimIsRecordedOnce) {
    const StopAndRefusal& c = GetParam();
    const std::string refused = c.refused;
    const std::string stopped = refused == "MC" ? "BS" : "MC";
    const Interchanges clean = splitThreePayers();
    Interchanges first = clean;
    if (refused == "BS") {
        first.blueShield = insertAfter(first.blueShield, "NM1*IL*1*PUBLIC", "\x80");
    } else {
        first.medicare = insertAfter(first.medicare, "NM1*IL*1*DOE", "\x80");
        // Blue Shield's first subscriber gets a defect to stop at.
        const std::size_t at = first.blueShield.find("SBR*P*");
        ASSERT_NE(at, std::string::npos);
        first.blueShield[at + 4] = 'X';
    }
    placeClaimFile(first);
    dialogs_.stopAt = c.stopAt;
    const bool button = dialogs_.stopAt.empty();
    window_.carrier = button ? 2 : 0;
    prompter_.answers["Save Edits Thus Far?"] = c.save;
    const bool saved = c.save == kYes && !button;
    // The claim file waits for Last File, in the folder of the carrier it
    // was found for (MC).
    const bool waits = button || c.save == kNo;
    prompter_.answers["Error"] = c.answer;
    boxes_.first["Error"].assign(c.retries, kRetry);

    // New File: the stop, then the refusal (or the other way round).
    EXPECT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(found_, 1) << diagnostics();
    EXPECT_TRUE(dialogs_.stopAt.empty()) << diagnostics();
    std::string box;
    int boxes = 0;
    for (const std::string& shown : prompter_.shown)
        if (shown.rfind("Error | ", 0) == 0) {
            box += shown;
            ++boxes;
        }
    EXPECT_EQ(boxes, 1 + c.retries) << diagnostics();
    EXPECT_NE(box.find("of NM103"), std::string::npos) << diagnostics();
    EXPECT_NE(box.find(c.refusedClaims), std::string::npos) << box;
    // Neither carrier's file was made: nothing is recorded, nothing listed.
    EXPECT_EQ(historyText(), "") << diagnostics();
    EXPECT_EQ(outbox_.rows.size(), 0u) << (outbox_.rows.empty() ? "" : outbox_.rows.rows()[0].field(2) + " " +
                                                                          outbox_.rows.rows()[0].field(3));
    EXPECT_NE(reportsText().find(std::string(batch::kUnmadeFileCode)), std::string::npos) << diagnostics();
    // The error report's "not made" row is the refused carrier's alone.
    const auto unmadeRow = [](const std::string& carrierName) { return "The claim file for " + carrierName + " (batch"; };
    const std::string refusedName = refused == "MC" ? "Medicare" : "Blue Shield";
    const std::string stoppedName = refused == "MC" ? "Blue Shield" : "Medicare";
    EXPECT_NE(reportsText().find(unmadeRow(refusedName)), std::string::npos) << refusedName;
    EXPECT_EQ(reportsText().find(unmadeRow(stoppedName)), std::string::npos) << stoppedName;
    // The stopped carrier's saved edits wait in its folder; nothing else of
    // the claim file is left to be taken up again but the claim file the
    // progress window's Stop or the No left.
    const auto pefs = [&](const std::string& carrier, bool savedHere) {
        return (savedHere ? 1u : 0u) + (waits && carrier == "MC" ? 1u : 0u);
    };
    EXPECT_EQ(folderFiles(stopped.c_str(), "*.pef").size(), pefs(stopped, saved)) << diagnostics();
    EXPECT_EQ(folderFiles(refused.c_str(), "*.pef").size(), pefs(refused, false)) << diagnostics();
    for (const char* carrier : {"MC", "BS"}) {
        EXPECT_TRUE(folderFiles(carrier, "*.wrk").empty()) << carrier;
        EXPECT_TRUE(folderFiles(carrier, "*.done").empty()) << carrier;
    }

    // Last File finishes the stopped carrier from its saved edits alone (or
    // from the claim file left, the refused carrier's file refused again).
    window_.carrier = 0;
    outbox_.rows.clear();
    prompter_.shown.clear();
    dialogs_.shown.clear();
    searchAndRun("LAST");
    EXPECT_EQ(found_, saved || waits ? 1 : 0) << diagnostics();
    ASSERT_EQ(outbox_.rows.size(), saved || waits ? 1u : 0u) << diagnostics();
    if (saved || waits) {
        EXPECT_EQ(outbox_.rows.rows()[0].field(2), stopped);
        EXPECT_EQ(outbox_.rows.rows()[0].field(3), "Ready to Send!");
        EXPECT_EQ(x12Problems(fs::readFile(outbox_.rows.rows()[0].field(4)).value_or("")), std::vector<std::string>{});
    }

    // The corrected claims of the refused carrier, run anew.
    outbox_.rows.clear();
    prompter_.shown.clear();
    prompter_.answers.erase("Error");
    ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", refused == "MC" ? clean.medicare : clean.blueShield));
    EXPECT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(outbox_.rows.size(), 1u) << diagnostics();
    EXPECT_EQ(outbox_.rows.rows()[0].field(2), refused);
    EXPECT_EQ(outbox_.rows.rows()[0].field(3), "Ready to Send!");
    EXPECT_EQ(x12Problems(fs::readFile(outbox_.rows.rows()[0].field(4)).value_or("")), std::vector<std::string>{});

    // Each sent claim once, with its finished file; the excluded subscriber's
    // claims not at all.
    const auto recorded = history();
    for (const char* claim : {"CH1001", "CH2001", "CH2002", "CH2003"}) {
        const bool sent = saved || waits || std::string(claim).substr(0, 3) == (refused == "MC" ? "CH1" : "CH2");
        EXPECT_EQ(recorded.count(claim), sent ? 1u : 0u) << claim << "\n" << historyText();
    }
    for (const auto& [claim, file] : recorded) EXPECT_NE(file, "no file") << claim;
    EXPECT_EQ(recorded.size(), saved || waits ? 4u : refused == "MC" ? 1u : 3u) << historyText();
}

INSTANTIATE_TEST_SUITE_P(StopWithRefusal, StoppedAndRefused, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StopAndRefusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::pipeline_testing
