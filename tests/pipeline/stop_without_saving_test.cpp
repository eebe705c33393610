// A claim file for three carriers: MC's check stopped with its edits saved
// (the saved edits take the working copy's name, so the rest of the claim
// file goes on under a name of its own), then Blue Shield's stopped with its
// edits not saved (the third payer's claims are excluded: it is not
// installed). Blue Shield's claims are then in the rest of the claim file
// alone: it waits for Last File, which
// takes MC up from its saved edits and Blue Shield from the rest, and every
// claim is sent and recorded once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "platform/fs/fs.h"
#include "stop_runs.h"
#include "x12_837_checks.h"

namespace qm::pipeline_testing {
namespace {

class StopWithoutSaving : public StopRunFixture {
protected:
    StopWithoutSaving() : StopRunFixture("qm_stop_unsaved") {}
};

TEST_F(StopWithoutSaving, AfterAnotherCarriersSavedEditsTheUnsavedCarrierWaitsForLastFile) {
    Interchanges file = splitThreePayers();
    // Blue Shield's first subscriber gets a defect to stop at.
    const std::size_t at = file.blueShield.find("SBR*P*");
    ASSERT_NE(at, std::string::npos);
    file.blueShield[at + 4] = 'X';
    placeClaimFile(file);
    dialogs_.stopAt = "MC:V-2500-SBR09";
    dialogs_.answers["BS:V-2500-SBR01"] = "{Stop}";
    boxes_.first["Save Edits Thus Far?"] = {dlg::UserReply::Yes, dlg::UserReply::No};

    EXPECT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(found_, 1) << diagnostics();
    EXPECT_TRUE(boxes_.first["Save Edits Thus Far?"].empty()) << diagnostics();
    EXPECT_EQ(outboxCarriers(), std::vector<std::string>{}) << diagnostics();
    EXPECT_EQ(history().count("CH2001"), 0u) << historyText();
    // MC's saved edits, and the rest of the claim file with Blue Shield's claims.
    EXPECT_EQ(folderFiles("MC", "*.pef").size(), 1u) << diagnostics();
    EXPECT_EQ(folderFiles("MC", "*.wrk").size(), 1u) << diagnostics();

    dialogs_.answers["BS:V-2500-SBR01"] = "P";
    outbox_.rows.clear();
    EXPECT_EQ(searchAndRun("LAST"), batch::RunEnd::Completed) << diagnostics();
    EXPECT_GE(found_, 1) << diagnostics();
    std::vector<std::string> lastRun = outboxCarriers();
    std::sort(lastRun.begin(), lastRun.end());
    EXPECT_EQ(lastRun, (std::vector<std::string>{"BS Ready to Send!", "MC Ready to Send!"})) << diagnostics();
    for (const auto& row : outbox_.rows.rows())
        EXPECT_EQ(x12Problems(fs::readFile(row.field(4)).value_or("")), std::vector<std::string>{}) << row.field(4);

    // Each claim once, with its finished file; nothing left to take up.
    const auto recorded = history();
    for (const char* claim : {"CH1001", "CH2001", "CH2002"})
        EXPECT_EQ(recorded.count(claim), 1u) << claim << "\n" << historyText();
    for (const auto& [claim, file] : recorded) {
        EXPECT_EQ(recorded.count(claim), 1u) << claim << "\n" << historyText();
        EXPECT_NE(file, "no file") << claim;
    }
    for (const char* carrier : {"MC", "BS"}) {
        EXPECT_TRUE(folderFiles(carrier, "*.pef").empty()) << carrier;
        EXPECT_TRUE(folderFiles(carrier, "*.wrk").empty()) << carrier;
    }
}

}  // namespace
}  // namespace qm::pipeline_testing
