// A carrier's check stopped with its edits saved, under the very name of
// the claim file's working copy (the first carrier's), while the rest of the
// claim file waits apart for Last File: when a later run takes the saved
// edits up before Last File takes up the rest (a second claim file's New
// File answered Yes to "Abort processing new file?", or Last File picking
// the saved edits first), the stopped carrier is finished once, from its
// saved edits, and never again from the rest of the claim file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "intake/finished_carriers.h"
#include "platform/fs/fs.h"
#include "stop_runs.h"

namespace qm::pipeline_testing {
namespace {

namespace stdfs = std::filesystem;

// The fixture's claim file with every claim number's "CH" replaced.
Interchanges renumbered(const std::string& prefix) {
    Interchanges file = splitThreePayers();
    for (std::string* part : {&file.medicare, &file.blueShield, &file.rest})
        for (std::size_t at = 0; (at = part->find("CLM*CH", at)) != std::string::npos; at += 4)
            part->replace(at + 4, 2, prefix);
    return file;
}

class SavedEditsTakenUp : public StopRunFixture {
protected:
    SavedEditsTakenUp() : StopRunFixture("qm_saved_edits_taken_up") {}

    // Medicare's check stopped with its edits saved, Blue Shield's by the
    // progress window's Stop as it begins: Medicare's saved edits hold the
    // working copy's name, the rest of the claim file waits apart.
    void stopBothCarriers() {
        placeClaimFile(splitThreePayers());
        prompter_.answers["Save Edits Thus Far?"] = dlg::UserReply::Yes;
        prompter_.answers["Abort processing new file?"] = dlg::UserReply::Yes;
        dialogs_.stopAt = "MC:V-2500-SBR09";
        window_.carrier = 2;
        ASSERT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
        window_.carrier = 0;
        ASSERT_EQ(folderFiles("MC", "*.pef").size(), 1u) << diagnostics();
        ASSERT_EQ(folderFiles("MC", "*.wrk").size(), 1u) << diagnostics();
        EXPECT_TRUE(outboxCarriers().empty()) << diagnostics();
    }

    // Each claim once in the history, with a finished file.
    void expectEveryClaimOnce(const std::vector<std::string>& claims) {
        const auto recorded = history();
        for (const std::string& claim : claims)
            EXPECT_EQ(recorded.count(claim), 1u) << claim << "\n" << historyText() << diagnostics();
        for (const auto& [claim, file] : recorded) EXPECT_NE(file, "no file") << claim;
        EXPECT_EQ(recorded.size(), claims.size()) << historyText();
    }
};

TEST_F(SavedEditsTakenUp, ASecondClaimFilesNewFileTakingUpTheSavedEditsLeavesTheStoppedCarrierToThem) {
    stopBothCarriers();
    // A second claim file arrives; New File meets the saved edits, and the
    // user processes them first.
    ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", [] {
        const Interchanges b = renumbered("CB");
        return b.medicare + b.blueShield + b.rest;
    }()));
    EXPECT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
    expectEveryClaimOnce({"CH1001"});
    // Then the second claim file, and Last File takes up the rest of the first.
    EXPECT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
    EXPECT_EQ(searchAndRun("LAST"), batch::RunEnd::Completed) << diagnostics();
    expectEveryClaimOnce({"CH1001", "CH2001", "CH2002", "CH2003", "CB1001", "CB2001", "CB2002", "CB2003"});
    for (const char* carrier : {"MC", "BS"})
        for (const char* pattern : {"*.pef", "*.wrk", "*.done"})
            EXPECT_TRUE(folderFiles(carrier, pattern).empty()) << carrier << " " << pattern;
}

// The list of the rest of the claim file says so between the take-up and
// Last File, and the start's settling keeps it so.
TEST_F(SavedEditsTakenUp, TheRestsListCountsTheSavedEditsOnceTakenUpWhateverBecomesOfTheirFile) {
    stopBothCarriers();
    const stdfs::path folder = data_ / "carriers/MC";
    const stdfs::path rest = folder / folderFiles("MC", "*.wrk")[0];
    const stdfs::path saved = folder / folderFiles("MC", "*.pef")[0];
    ASSERT_EQ(intake::MadeCarriers(rest).size(), 1u);
    intake::MarkSavedEditsTakenUp(data_, saved);
    ASSERT_TRUE(fs::removeFile(saved));
    const auto made = intake::MadeCarriers(rest);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].carrierAbbr, "MC");
    EXPECT_TRUE(intake::IsSavedEdits(made[0]));
}

// A claim file whose run the progress window's Stop ended as Blue Shield's
// check began waits for Last File in Medicare's folder, under the name
// Medicare's saved edits take; then another claim file, from Blue Shield's
// input folder, has Medicare's check stopped with its edits saved. Neither
// the first file's Blue Shield claims nor the second's Medicare claims are
// lost: the saved edits never replace the other file, and its list of
// finished carriers stays with it.
TEST_F(SavedEditsTakenUp, SavedEditsNeverReplaceAnotherClaimFilesWorkingCopyOfTheirName) {
    ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", [] {
        const Interchanges b = renumbered("CB");
        return b.medicare + b.blueShield + b.rest;
    }()));
    prompter_.answers["Save Edits Thus Far?"] = dlg::UserReply::Yes;
    window_.carrier = 2;
    ASSERT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
    window_.carrier = 0;
    expectEveryClaimOnce({"CB1001"});
    ASSERT_EQ(folderFiles("MC", "*.pef").size(), 1u) << diagnostics();

    ASSERT_TRUE(fs::writeFile(data_ / "input/bs/BSELEX.UNC", [] {
        const Interchanges c = renumbered("CC");
        return c.medicare + c.blueShield + c.rest;
    }()));
    dialogs_.stopAt = "MC:V-2500-SBR09";
    EXPECT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
    EXPECT_EQ(searchAndRun("LAST"), batch::RunEnd::Completed) << diagnostics();
    expectEveryClaimOnce({"CB1001", "CB2001", "CB2002", "CB2003", "CC1001", "CC2001", "CC2002", "CC2003"});
    for (const char* carrier : {"MC", "BS"})
        for (const char* pattern : {"*.pef", "*.wrk", "*.done"})
            EXPECT_TRUE(folderFiles(carrier, pattern).empty()) << carrier << " " << pattern;
}

}  // namespace
}  // namespace qm::pipeline_testing
