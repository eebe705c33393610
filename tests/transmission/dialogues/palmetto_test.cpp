// The Palmetto dialogue (CA CN TC TM TH OH WV RR) against the simulated
// board: its transcripts by mode and protocol with real transfers, the
// refused login, several claim files in one call, and its failures.
#include <gtest/gtest.h>

#include "transmission/dialogues/board_checks.h"

namespace qm::transmission::test {
namespace {

struct Palmetto : BoardDialogue {};

const char* const kAttempt = "Attempting to log onto the remote system";
const char* const kLogon = "Logon has been sent, waiting for password request";
const char* const kCompleted = "**** Transfer Completed Successfully ****";

TEST_F(Palmetto, UploadsAndFetchesTheMailboxByModeAndProtocol) {
    struct Case {
        const char* transcript;
        const char* mode;
        const char* code;
        const char* login;
        int protocol;
        int uploads;
        std::size_t reports;
    };
    const Case cases[] = {
        {"palmetto/sr.json", "SR", "CA", "JDOE", 5, 1, 1},
        {"palmetto/s.json", "S", "WV", "JDOE", 5, 1, 0},
        {"palmetto/r.json", "R", "TC", "A12345", 3, 0, 1},
        {"palmetto/e.json", "E", "RR", "A12345", 3, 0, 1},  // the ERA login: first letter made "E"
        {"palmetto/kermit.json", "R", "OH", "JDOE", 6, 0, 1},
        // The line loses the board's first Send-Init (it came while the
        // terminal still read the line): the board repeats it, and the
        // report still comes, packet by acknowledged packet.
        {"palmetto/kermit_send_init_lost.json", "R", "OH", "JDOE", 6, 0, 1},
        {"palmetto/ymodem_g.json", "R", "TM", "JDOE", 4, 0, 1},  // no protocol letter at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.mode);
        nextCase();
        allowForTransfers();
        dialBoard(c.transcript, c.mode, c.login);
        comm->Protocol = c.protocol;
        EXPECT_EQ(runWithoutBoxes(c.code), Ending::AllDone);
        std::vector<std::string> expected = {kAttempt, kLogon};
        if (c.uploads) expected.push_back(kCompleted);
        EXPECT_EQ(statuses, expected);
        EXPECT_EQ(claimFilesOnBoard(), c.uploads);
        EXPECT_EQ(claimFileStamped(), c.uploads > 0);
        EXPECT_EQ(reportsFiled(), c.reports);
        EXPECT_EQ(lostKermitSendInit(), std::string(c.transcript).find("send_init_lost") != std::string::npos);
        expectCompleted();
    }
}

// A renewed "Please Login" after the password: the box, then the banner.
TEST_F(Palmetto, ARefusedLoginShowsItsBoxAndCompletes) {
    dialBoard("palmetto/refused.json", "SR");
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(run("CN"), Ending::AllDone);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Login incorrect received: Your password was not accepted by this "
                                                 "carrier. Please check your User ID and password and try again"}));
    EXPECT_EQ(prompter.calls()[0].icon, dlg::Icon::None);
    EXPECT_TRUE(onScreen(kAllDoneLine));
    EXPECT_EQ(claimFilesOnBoard(), 0);
    expectPasswordHidden();
}

// With a second pending file the upload menu is worked once more for it
// when several files may go in one call; otherwise one file per call.
TEST_F(Palmetto, SendsEachPendingFileWhenSeveralMayGoInOneCall) {
    struct Case {
        int disableMultiple;
        const char* transcript;
        bool secondSent;
    };
    for (const Case& c : {Case{0, "palmetto/two_files.json", true}, Case{1, "palmetto/s.json", false}}) {
        SCOPED_TRACE(c.disableMultiple);
        nextCase();
        setNumber("DisableMultipleFileSending", c.disableMultiple);
        testsupport::writeBytes(carrierFolder("AB") / "AB050104.F00", "SECOND CLAIM FILE");
        db::Database(data).exec("INSERT INTO STATUS (FILE, ABBR, PAYER, STATUS, SENT) "
                                "VALUES ('AB050104.F00', 'AB', 'Anthem Test', 'Waiting', '')",
                                {});
        allowForTransfers();
        dialBoard(c.transcript, "S");
        comm->Protocol = 5;  // ZModem: the board's lrzsz runs through the relay
        EXPECT_EQ(runWithoutBoxes("TH"), Ending::AllDone);
        EXPECT_EQ(claimFilesOnBoard(), 1);
        EXPECT_TRUE(claimFileStamped());
        EXPECT_EQ(std::filesystem::exists(boardFiles() / "AB050104.F00"), c.secondSent);
        auto second = db::Database(data).queryAll("SELECT STATUS FROM STATUS WHERE FILE = 'AB050104.F00'");
        EXPECT_EQ(std::get<std::string>(second.rows[0][0]).rfind("SENT ", 0) == 0, c.secondSent);
    }
}

TEST_F(Palmetto, FailsNamingTheStepWords) {
    struct Case {
        const char* transcript;
        const char* words;
    };
    const Case cases[] = {
        {"palmetto/silent.json", "Log In"},
        {"palmetto/no_protocol_menu.json", "select a transfer protocol"},
        {"palmetto/no_completion.json", "send the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transcript);
        nextCase();
        dialBoard(c.transcript, "SR");
        comm->Protocol = 5;  // ZModem: the board's lrzsz runs through the relay
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("CA"), Ending::LostConnection);
        expectLostWhile(c.words);
        expectPasswordHidden();
    }
}

}  // namespace
}  // namespace qm::transmission::test
