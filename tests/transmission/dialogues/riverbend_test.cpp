// The Riverbend dialogue (TR) against the simulated board: its transcripts
// by mode with real ZModem transfers, and the ways it fails.
#include <gtest/gtest.h>

#include "transmission/dialogues/board_checks.h"

namespace qm::transmission::test {
namespace {

struct Riverbend : BoardDialogue {};

const std::vector<std::string> kLoggedIn = {"Attempting to log onto the Riverbend system",
                                            "Logon has been sent, waiting for password request"};

TEST_F(Riverbend, UploadsAndDownloadsByModeThenUploadsAtTheLastMenu) {
    struct Case {
        const char* transcript;
        const char* mode;
        int uploads;
        std::size_t reports;
    };
    const Case cases[] = {
        {"riverbend/sr.json", "SR", 2, 1},
        {"riverbend/s.json", "S", 2, 0},
        {"riverbend/r.json", "R", 1, 1},
        {"riverbend/no_files.json", "SR", 2, 0},
        {"riverbend/sr.json", "E", 2, 1},  // any other mode works as "SR"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.mode);
        nextCase();
        allowForTransfers();
        Terminal& t = dialBoard(c.transcript, c.mode);
        comm->Protocol = 5;  // ZModem: the board's lrzsz runs through the relay
        EXPECT_EQ(runWithoutBoxes("TR"), Ending::AllDone);
        EXPECT_EQ(statuses, kLoggedIn);
        EXPECT_EQ(claimFilesOnBoard(), c.uploads);
        EXPECT_TRUE(claimFileStamped());
        EXPECT_EQ(reportsFiled(), c.reports);
        EXPECT_EQ(t.FailedStep, "send the file");
        expectCompleted();
    }
}

TEST_F(Riverbend, FailsNamingTheStepWords) {
    struct Case {
        const char* transcript;
        const char* mode;
        const char* words;
    };
    const Case cases[] = {
        {"riverbend/silent.json", "SR", "Log In"},
        {"riverbend/refused.json", "SR", "log in to Riverbend"},  // no "Select:" after the password
        {"riverbend/drop.json", "S", "log in to Riverbend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transcript);
        nextCase();
        dialBoard(c.transcript, c.mode);
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("TR"), Ending::LostConnection);
        expectLostWhile(c.words);
        EXPECT_EQ(statuses.back(), "An Error Occurred");
        EXPECT_EQ(claimFilesOnBoard(), 0);
        expectPasswordHidden();
    }
}

// A mail-only session has no claim file of its own: the last menu's upload
// is not started, nothing is stamped, and the failure names the upload.
TEST_F(Riverbend, AMailOnlySessionSendsNoFileAtTheLastMenu) {
    dialBoard("riverbend/mail_only.json", "R");
    shared.MailOnlySession = true;
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(run("TR"), Ending::LostConnection);
    expectLostWhile("send the file");
    EXPECT_EQ(claimFilesOnBoard(), 0);
    EXPECT_FALSE(claimFileStamped());
}

}  // namespace
}  // namespace qm::transmission::test
