// The Pinnacle board (AB) over the pseudo-terminal, with the real ZModem and
// Kermit programs on the board's side.
#include <gtest/gtest.h>

#include "transmission/dialogues/transcript_checks.h"

namespace qm::transmission::test {
namespace {

struct Pinnacle : PayerDialogue {};

const char* const kAnswer = "Waiting for Pinnacle to answer...";
const std::vector<std::string> kLogIn{"\r\n", "JDOE\r", "s3cret\r", "\r\n"};

TEST_F(Pinnacle, RunsItsTranscriptsByMode) {
    offered = {{"report.txt", "PINNACLE REPORT\r\n"}};
    runModeCases("AB", {
        // Both menus, answering with the carrier's protocol (ZModem).
        {"pinnacle/both_menus.json", "SR", concat(kLogIn, {"1\r", "1\r", "Z\r", "\r\n", "2\r", "274271", "Z\r", "27q", "lo\r"}),
         {kAnswer, "Choosing Upload Menu", "Choosing Z Modem", "Claims have been sent!", "Choosing Download Menu",
          "Choosing Z Modem"},
         {},
         {"PINNACLE REPORT\r\n"},
         true,
         false},
        // Kermit, after an earlier receive left the upload flag cleared: the
        // flag is set for the upload all the same.
        {"pinnacle/upload_menu_kermit.json", "S", concat(kLogIn, {"1\r", "1\r", "K\r", "\r\n", "lo\r"}),
         {kAnswer, "Choosing Upload Menu", "Choosing Kermit", "Claims have been sent!", "Choosing to Logoff"},
         {},
         {},
         true,
         true,
         [](Terminal& t) {
             t.ProtocolName = "KERMIT";
             t.comm().Protocol = 6;
             t.blnUploadFlag = false;
         }},
        {"pinnacle/download_menu.json", "R", concat(kLogIn, {"2\r", "274271", "Z\r", "27q", "lo\r"}),
         {kAnswer, "Choosing Download Menu", "Choosing Z Modem"},
         {},
         {"PINNACLE REPORT\r\n"},
         false,
         false},
        // A protocol name outside the four: nothing answers the question.
        {"pinnacle/download_menu_unknown_protocol.json", "R", concat(kLogIn, {"2\r", "274271", "27q", "lo\r"}),
         {kAnswer, "Choosing Download Menu"},
         {},
         {"PINNACLE REPORT\r\n"},
         false,
         false,
         [](Terminal& t) { t.ProtocolName = "SEALINK"; }},
    });
}

TEST_F(Pinnacle, FailuresNameTheirStep) {
    offered = {{"report.txt", "PINNACLE REPORT\r\n"}};
    runFailureCases("AB", {
                              {"pinnacle/refused_login.json", "SR", "send a password"},
                              {"pinnacle/no_main_menu.json", "SR", "Navigate the Main Menu"},
                              // The upload cannot start: no "Claims have been sent!".
                              {"pinnacle/claim_file_missing.json", "S", "Choose Upload", true, {},
                               "Choosing Z Modem"},
                              {"pinnacle/no_report_offer.json", "R", "Download Reports"},
                              {"pinnacle/silent_at_log_off.json", "R", "log off", false, {"PINNACLE REPORT\r\n"}},
                          });
}

// A Disconnect while the claim file goes up cuts the transfer: the session
// ends as the user's, without the warning, and nothing is stamped.
TEST_F(Pinnacle, ADisconnectDuringTheUploadTakesTheUserDisconnectedEnding) {
    Terminal& t = connectTo("pinnacle/upload_cut.json", "S");
    testsupport::writeBytes(sessionFile(), std::string(40 * 1024 * 1024, 'C'));
    int timer = loop->addTimer(std::chrono::milliseconds(10), true, [&] {
        if (comm->TransferBusy() && !t.UserDisconnected) t.disconnect();
    });
    EXPECT_EQ(run("AB"), Ending::UserDisconnected);
    loop->removeTimer(timer);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(statuses.back(), "User disconnected");
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Claims have been sent!"), 0);
    EXPECT_TRUE(loop->runUntil([&] { return !comm->Online(); }, kEventBound));
    EXPECT_FALSE(claimFileStamped());
    expectNoPassword();
}

}  // namespace
}  // namespace qm::transmission::test
