// A claim file for two carriers whose check is stopped by the progress
// window's Stop or at a missing segment, after the first carrier's file was
// made in the same run or at the first carrier itself: every claim is in
// one finished file (and in the history once) or offered again by Last
// File (which passes over a finished carrier and a carrier whose edits wait
// in a file of their own), never dropped; after Last File every claim is in
// the history once, with its finished file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "platform/fs/fs.h"
#include "stop_runs.h"
#include "x12_837_checks.h"

namespace qm::pipeline_testing {
namespace {

namespace stdfs = std::filesystem;

class StopAfterAFinishedCarrier : public StopRunFixture {
protected:
    StopAfterAFinishedCarrier() : StopRunFixture("qm_stop_after_finished") {}

    // Each claim of the claim file once in the history, with a finished file
    // (the excluded subscriber's claims not at all).
    void expectEveryClaimOnce(const std::vector<const char*>& claims) {
        const auto recorded = history();
        for (const char* claim : claims) EXPECT_EQ(recorded.count(claim), 1u) << claim << "\n" << historyText();
        for (const auto& [claim, file] : recorded) EXPECT_NE(file, "no file") << claim;
        EXPECT_EQ(recorded.size(), claims.size()) << historyText();
    }
};

// The progress window's Stop as Blue Shield's check begins, Medicare's file
// made just before.
TEST_F(StopAfterAFinishedCarrier, TheStopButtonLeavesTheStoppedCarriersClaimsForLastFile) {
    placeClaimFile(splitThreePayers());
    window_.carrier = 2;

    EXPECT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(found_, 1) << diagnostics();
    EXPECT_EQ(outboxCarriers(), (std::vector<std::string>{"MC Ready to Send!"})) << diagnostics();
    expectEveryClaimOnce({"CH1001"});
    // The claim file waits for Last File, its finished carrier listed.
    EXPECT_EQ(folderFiles("MC", "*.pef").size(), 1u) << diagnostics();
    EXPECT_TRUE(folderFiles("BS", "*.pef").empty()) << diagnostics();

    // Last File checks and finishes Blue Shield alone.
    window_.carrier = 0;
    outbox_.rows.clear();
    prompter_.shown.clear();
    dialogs_.shown.clear();
    EXPECT_EQ(searchAndRun("LAST"), batch::RunEnd::Completed) << diagnostics();
    EXPECT_EQ(found_, 1) << diagnostics();
    for (const std::string& shown : dialogs_.shown) EXPECT_NE(shown.rfind("MC:", 0), 0u) << shown;
    ASSERT_EQ(outboxCarriers(), (std::vector<std::string>{"BS Ready to Send!"})) << diagnostics();
    EXPECT_EQ(x12Problems(fs::readFile(outbox_.rows.rows()[0].field(4)).value_or("")), std::vector<std::string>{});
    expectEveryClaimOnce({"CH1001", "CH2001", "CH2002", "CH2003"});
    for (const char* carrier : {"MC", "BS"}) {
        EXPECT_TRUE(folderFiles(carrier, "*.pef").empty()) << carrier;
        EXPECT_TRUE(folderFiles(carrier, "*.wrk").empty()) << carrier;
        EXPECT_TRUE(folderFiles(carrier, "*.done").empty()) << carrier;
    }
    // Nothing is left to be offered again.
    outbox_.rows.clear();
    searchAndRun("LAST");
    EXPECT_EQ(found_, 0) << diagnostics();
    EXPECT_TRUE(outbox_.rows.rows().empty());
}

// Message boxes answered by title, a missing segment's ("SEVERE ERROR!!!
// Segment ...") with Cancel.
class CancelAtMissingSegment : public TitlePrompter {
public:
    dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons, dlg::Icon icon,
                              int help) override {
        const dlg::UserReply reply = TitlePrompter::messageBox(text, title, buttons, icon, help);
        return title.rfind("SEVERE ERROR!!! Segment ", 0) == 0 ? dlg::UserReply::Cancel : reply;
    }
};

// Blue Shield's check stopped at a missing segment after Medicare's file was
// made: Blue Shield's claims wait in its saved edits alone (the claim file's
// working copy has served), and Last File finishes them once.
TEST_F(StopAfterAFinishedCarrier, AMissingSegmentStopLeavesTheSavedEditsAlone) {
    Interchanges file = splitThreePayers();
    const std::size_t at = file.blueShield.find("N4*SPRINGFIELD*OH*45502~");
    ASSERT_NE(at, std::string::npos);
    file.blueShield.erase(at, std::string("N4*SPRINGFIELD*OH*45502~").size());
    placeClaimFile(file);
    CancelAtMissingSegment prompter;
    prompter.answers = prompter_.answers;
    const RunParts parts{shared_, store_, prompter, dialogs_, window_, outbox_, *reports_, mark_};

    EXPECT_EQ(pipeline_testing::searchAndRun(parts, "NEW", &found_), batch::RunEnd::Completed)
        << shownDialogsAndPrompts(dialogs_, prompter);
    ASSERT_EQ(found_, 1);
    std::string severe;
    for (const std::string& shown : prompter.shown)
        if (shown.rfind("SEVERE ERROR!!! Segment ", 0) == 0) severe += shown + "\n";
    ASSERT_FALSE(severe.empty()) << shownDialogsAndPrompts(dialogs_, prompter);
    EXPECT_EQ(outboxCarriers(), (std::vector<std::string>{"MC Ready to Send!"}))
        << shownDialogsAndPrompts(dialogs_, prompter);
    expectEveryClaimOnce({"CH1001"});
    EXPECT_TRUE(folderFiles("MC", "*.pef").empty()) << shownDialogsAndPrompts(dialogs_, prompter);
    EXPECT_EQ(folderFiles("BS", "*.pef").size(), 1u) << shownDialogsAndPrompts(dialogs_, prompter);

    // Last File: Blue Shield's saved edits, once (the missing segment put back).
    const auto pef = folderFiles("BS", "*.pef");
    ASSERT_EQ(pef.size(), 1u);
    const stdfs::path saved = data_ / "carriers/BS" / pef[0];
    std::string edits = fs::readFile(saved).value_or("");
    const std::size_t dmg = edits.find("DMG*D8*19600115*F~");
    ASSERT_NE(dmg, std::string::npos) << edits;
    edits.insert(dmg, "N4*SPRINGFIELD*OH*45502~\r\n");
    ASSERT_TRUE(fs::writeFile(saved, edits));
    outbox_.rows.clear();
    EXPECT_EQ(searchAndRun("LAST"), batch::RunEnd::Completed) << diagnostics();
    EXPECT_EQ(found_, 1) << diagnostics();
    ASSERT_EQ(outboxCarriers(), (std::vector<std::string>{"BS Ready to Send!"})) << diagnostics();
    EXPECT_EQ(x12Problems(fs::readFile(outbox_.rows.rows()[0].field(4)).value_or("")), std::vector<std::string>{});
    expectEveryClaimOnce({"CH1001", "CH2001", "CH2002", "CH2003"});
}

// Medicare's check (the first carrier's) stopped at a missing segment: its
// saved edits take the name of the claim file's working copy (the same two
// letters, the same day). Blue Shield's claims, whose check the stop ended
// too, wait in the rest of the claim file, moved apart; with Medicare's
// claims alone in the claim file, nothing is left beside its saved edits.
TEST_F(StopAfterAFinishedCarrier, AMissingSegmentStopOfTheFirstCarrierKeepsTheOthersClaims) {
    for (const bool withBlueShield : {true, false}) {
        SCOPED_TRACE(withBlueShield ? "two carriers" : "Medicare alone");
        Interchanges file = splitThreePayers();
        if (!withBlueShield) file.blueShield.clear();
        const std::string n4 = "N4*SPRINGFIELD*OH*45502~";
        const std::size_t at = file.medicare.find(n4);
        ASSERT_NE(at, std::string::npos);
        file.medicare.erase(at, n4.size());
        placeClaimFile(file);
        CancelAtMissingSegment prompter;
        prompter.answers = prompter_.answers;
        const RunParts parts{shared_, store_, prompter, dialogs_, window_, outbox_, *reports_, mark_};

        EXPECT_EQ(pipeline_testing::searchAndRun(parts, "NEW", &found_), batch::RunEnd::Completed);
        ASSERT_EQ(found_, 1);
        const std::string shown = shownDialogsAndPrompts(dialogs_, prompter);
        ASSERT_NE(shown.find("SEVERE ERROR!!! Segment "), std::string::npos) << shown;
        EXPECT_TRUE(outboxCarriers().empty()) << shown;
        EXPECT_EQ(historyText(), "") << shown;
        const auto pef = folderFiles("MC", "*.pef");
        ASSERT_EQ(pef.size(), 1u) << shown;
        EXPECT_EQ(folderFiles("MC", "*.wrk").size(), withBlueShield ? 1u : 0u) << shown;
        EXPECT_TRUE(folderFiles("BS", "*.pef").empty()) << shown;

        // Last File, the missing segment put back in the saved edits: each
        // carrier finished once.
        const stdfs::path saved = data_ / "carriers/MC" / pef[0];
        std::string edits = fs::readFile(saved).value_or("");
        EXPECT_EQ(edits.find("CH2001"), std::string::npos);
        const std::size_t dmg = edits.find("DMG*D8*19600115*F~");
        ASSERT_NE(dmg, std::string::npos) << edits;
        edits.insert(dmg, n4 + "\r\n");
        ASSERT_TRUE(fs::writeFile(saved, edits));
        EXPECT_EQ(searchAndRun("LAST"), batch::RunEnd::Completed) << diagnostics();
        EXPECT_EQ(found_, withBlueShield ? 2 : 1) << diagnostics();
        std::vector<std::string> expected{"MC Ready to Send!"};
        if (withBlueShield) expected.insert(expected.begin(), "BS Ready to Send!");
        EXPECT_EQ(outboxCarriers(), expected) << diagnostics();
        for (const auto& row : outbox_.rows.rows())
            EXPECT_EQ(x12Problems(fs::readFile(row.field(4)).value_or("")), std::vector<std::string>{}) << row.field(2);
        if (withBlueShield)
            expectEveryClaimOnce({"CH1001", "CH2001", "CH2002", "CH2003"});
        else
            expectEveryClaimOnce({"CH1001"});
        for (const char* carrier : {"MC", "BS"})
            for (const char* pattern : {"*.pef", "*.wrk", "*.done"})
                EXPECT_TRUE(folderFiles(carrier, pattern).empty()) << carrier << " " << pattern;

        // The next round starts afresh.
        outbox_.rows.clear();
        dialogs_.shown.clear();
        prompter_.shown.clear();
        db::Database(data_).dropTable("HISTORY");
    }
}

}  // namespace
}  // namespace qm::pipeline_testing
