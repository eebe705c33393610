// The WPS BBS dialogue (WP) against the simulated board: its transcripts by
// mode, test or production and protocol with real transfers, and the ways
// it fails.
#include <gtest/gtest.h>

#include "transmission/dialogues/board_checks.h"

namespace qm::transmission::test {
namespace {

struct WpsBbs : BoardDialogue {};

const char* const kAttempt = "Attempting to log onto the WPS BBS";

TEST_F(WpsBbs, UploadsAndDownloadsByModeTestFlagAndProtocol) {
    struct Case {
        const char* transcript;
        const char* mode;
        const char* testProd;
        int protocol;
        std::vector<std::string> statuses;
        int uploads;
        std::size_t reports;
        int protocolAfter;
    };
    const Case cases[] = {
        {"wps_bbs/sr.json", "SR", "PROD", 5,
         {kAttempt, "Choosing Production Mode", "Choosing ZModem FTP...", "choosing ZModem"}, 1, 1, 5},
        // Mode "S": the letter carries "!" and the session completes once the file is up.
        {"wps_bbs/s.json", "S", "TEST", 5, {kAttempt, "Choosing TEST MODE!", "Choosing ZModem FTP..."}, 1, 0, 5},
        {"wps_bbs/r.json", "R", "TEST", 5, {kAttempt, "choosing ZModem"}, 0, 1, 5},
        // "test" is not "TEST"; the download menu has no XModem and switches to ZModem.
        {"wps_bbs/sr_xmodem_1k.json", "SR", "test", 2,
         {kAttempt, "Choosing Production Mode", "Choosing XModem1K FTP...",
          "Xfer Protocol is invalid, switching to ZModem"},
         1, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.mode);
        nextCase();
        allowForTransfers();
        Terminal& t = dialBoard(c.transcript, c.mode);
        t.TestProdFlag = c.testProd;
        comm->Protocol = c.protocol;
        EXPECT_EQ(runWithoutBoxes("WP"), Ending::AllDone);
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(claimFilesOnBoard(), c.uploads);
        EXPECT_EQ(claimFileStamped(), c.uploads > 0);
        EXPECT_EQ(reportsFiled(), c.reports);
        EXPECT_FALSE(t.blnUploadFlag);
        EXPECT_EQ(comm->Protocol, c.protocolAfter);
        expectCompleted();
    }
}

// The file count may come as a question ("Continue?") instead of the mail
// menu: a wait on several alternatives goes on whichever of them comes.
TEST_F(WpsBbs, TheFileCountQuestionLeadsToTheDownload) {
    allowForTransfers();
    Terminal& t = dialBoard("wps_bbs/r_continue.json", "R");
    t.TestProdFlag = "TEST";
    comm->Protocol = 5;
    EXPECT_EQ(runWithoutBoxes("WP"), Ending::AllDone);
    EXPECT_EQ(statuses, (std::vector<std::string>{kAttempt, "choosing ZModem"}));
    EXPECT_EQ(reportsFiled(), 1u);
    EXPECT_TRUE(onScreen(kAllDoneLine));
}

TEST_F(WpsBbs, FailsNamingTheStepWords) {
    struct Case {
        const char* transcript;
        const char* mode;
        const char* words;
    };
    const Case cases[] = {
        {"wps_bbs/silent.json", "SR", "Log In"},
        {"wps_bbs/no_test_menu.json", "S", "Choose Test or Production"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transcript);
        nextCase();
        dialBoard(c.transcript, c.mode);
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("WP"), Ending::LostConnection);
        expectLostWhile(c.words);
        expectPasswordHidden();
    }
}

}  // namespace
}  // namespace qm::transmission::test
