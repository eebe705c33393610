// The Riverbend dialogue (TR) against the simulated board: its transcripts
// by mode with real ZModem transfers, and the ways it fails.
#include <gtest/gtest.h>

#include "transmission/dialogues/board_checks.h"

namespace qm::transmission::test {
namespace {

struct Riverbend : BoardDialogue {};

const std::vector<std::string> kLoggedIn = {"Attempting to log onto the Riverbend system",
                                            "Logon has been sent, waiting for password request"};

// The claim file goes up once per call, and only in the modes that send
// claims; the "G" menu choice is never needed for it.
TEST_F(Riverbend, UploadsOnceAndDownloadsByMode) {
    struct Case {
        const char* transcript;
        const char* mode;
        int uploads;
        std::size_t reports;
    };
    const Case cases[] = {
        {"riverbend/sr.json", "SR", 1, 1},
        {"riverbend/s.json", "S", 1, 0},
        {"riverbend/r.json", "R", 0, 1},
        {"riverbend/no_files.json", "SR", 1, 0},
        {"riverbend/sr.json", "E", 1, 1},  // any other mode works as "SR"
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
        EXPECT_EQ(claimFileStamped(), c.uploads > 0);
        EXPECT_EQ(reportsFiled(), c.reports);
        EXPECT_EQ(t.FailedStep, "log in to Riverbend");
        EXPECT_EQ(sent().find("G\r"), std::string::npos);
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

// A mail-only session collects its mail and sends no claim file.
TEST_F(Riverbend, AMailOnlySessionSendsNoClaimFile) {
    dialBoard("riverbend/mail_only.json", "R");
    shared.MailOnlySession = true;
    EXPECT_EQ(runWithoutBoxes("TR"), Ending::AllDone);
    EXPECT_EQ(claimFilesOnBoard(), 0);
    EXPECT_FALSE(claimFileStamped());
    expectCompleted();
}

}  // namespace
}  // namespace qm::transmission::test
