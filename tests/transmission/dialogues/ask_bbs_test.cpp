// The ASK BBS dialogue (UW) against the simulated board: the system login,
// the user login, the upload and the report loop by mode with real ZModem
// transfers, and the ways it fails.
#include <gtest/gtest.h>

#include "transmission/dialogues/board_checks.h"

namespace qm::transmission::test {
namespace {

// Each test runs script UW from a table of cases, where a case names the board's transcript and
// the session mode. The first test compares the full list of statuses with the uploads on the
// board and the reports filed. The second ends in a lost connection and checks the step named in
// the warning.
struct AskBbs : BoardDialogue {};

const char* const kAttempt = "Attempting to log onto the ASK BBS";
const char* const kTransmitting = "Transmitting Claim File";
const char* const kReceiving = "Receiving Report Files";
const char* const kWaiting = "Waiting for response...";
const char* const kLoop = "waiting for '**' or 'Logoff'...";
const char* const kGot = "Got ** response...";
const char* const kLoggingOff = "...Logging Off...";

TEST_F(AskBbs, UploadsAndReceivesEveryReportByMode) {
    struct Case {
        const char* transcript;
        const char* mode;
        std::vector<std::string> statuses;
        int uploads;
        std::size_t reports;
    };
    // In the SR row each report gives one kLoop and one kGot, so three pairs stand for three
    // reports. The fourth kLoop has no kGot after it and leads to logging off. Mode S ends after
    // the upload and never enters the loop.
    const Case cases[] = {
        {"ask_bbs/sr_three_reports.json", "SR",
         {kAttempt, kTransmitting, kReceiving, kWaiting, kLoop, kGot, kLoop, kGot, kLoop, kGot, kLoop, kLoggingOff},
         1, 3},
        {"ask_bbs/s.json", "S", {kAttempt, kTransmitting}, 1, 0},
        {"ask_bbs/r_none.json", "R", {kAttempt, kReceiving, kWaiting, kLoop, kLoggingOff}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.mode);
        nextCase();
        allowForTransfers();
        Terminal& t = dialBoard(c.transcript, c.mode);
        comm->Protocol = 5;  // ZModem: the board's lrzsz runs through the relay
        // These files are put on the board for each case, including S and r_none, so a count of 0
        // shows that nothing was fetched, not that nothing was there.
        boardFile("report2.txt", "277 STATUS\r\n");
        boardFile("report3.txt", "835 REMITTANCE\r\n");
        EXPECT_EQ(runWithoutBoxes("UW"), Ending::AllDone);
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(claimFilesOnBoard(), c.uploads);
        EXPECT_EQ(claimFileStamped(), c.uploads > 0);
        EXPECT_EQ(reportsFiled(), c.reports);
        EXPECT_FALSE(t.blnUploadFlag);
        expectCompleted();
    }
}

TEST_F(AskBbs, FailsNamingTheStepWordsKeepingWhatWasFiled) {
    struct Case {
        const char* transcript;
        const char* mode;
        const char* words;
        std::size_t reports;
    };
    const Case cases[] = {
        {"ask_bbs/silent.json", "SR", "Log In", 0},
        // A refused user login: the main menu never comes.
        {"ask_bbs/refused.json", "R", "navigate to receive report files", 0},
        {"ask_bbs/cut_after_a_report.json", "R", "receive report file(s)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transcript);
        nextCase();
        dialBoard(c.transcript, c.mode);
        // The reply is queued before the run, because the warning box comes up while run() is
        // still working.
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("UW"), Ending::LostConnection);
        expectLostWhile(c.words);
        // A report filed before the line was cut stays filed: the last case expects 1 here
        // although the session failed.
        EXPECT_EQ(reportsFiled(), c.reports);
        expectPasswordHidden();
    }
}

}  // namespace
}  // namespace qm::transmission::test
