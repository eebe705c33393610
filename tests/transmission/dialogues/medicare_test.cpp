// The Medicare board (TB) over the pseudo-terminal, with the real ZModem
// programs on the board's side.
#include <gtest/gtest.h>

#include "transmission/dialogues/payer_scripting.h"
#include "transmission/dialogues/transcript_checks.h"

namespace qm::transmission::test {
namespace {

struct Medicare : PayerDialogue {};

const char* const kLogIn1 = "Attempting to log onto the Medicare system";
const char* const kLogIn2 = "Waiting for password request";
const char* const kLogIn3 = "Password has been sent";

// Each report present (SR), each absent with a board that goes silent at
// log-off (R), and an upload alone (S).
TEST_F(Medicare, RunsItsTranscriptsByMode) {
    offered = {{"ack997.txt", "997 ACK\r\n"}, {"analysis.txt", "ANALYSIS\r\n"}, {"era835.txt", "ERA 835\r\n"}};
    runModeCases(
        "TB",
        {
            {"medicare/send_and_receive.json", "SR",
             {"JDOE\r", "s3cret\r", "s\r", "Y\r", "G\r", "Y\r", "a\r", "y\r", "r\r\r\n", "Y\r", "l\r", "y\r"},
             {kLogIn1, kLogIn2, kLogIn3, "Choosing to Transmit Claims", "Yes, we are ready to Transmit",
              "Sending your claim file!", "Downloading Acknowledgement Report", "Waiting for start indicator",
              "Downloading Confirmation Report", "Downloading Submission Analysis Report",
              "Waiting for start indicator", "Downloading Submission Analysis Reports",
              "Attempting to get reconciliation reports", "Waiting for YES/NO Prompt", "Downloading ERA Files",
              "Logging Off", "Completing Log Off"},
             {},
             {"997 ACK\r\n", "ANALYSIS\r\n", "ERA 835\r\n"},
             true,
             false},
            {"medicare/receive_none_silent_logoff.json", "R",
             {"JDOE\r", "s3cret\r", "G\r", "Y\r", "\r\n", "a\r", "y\r", "r\r\r\n", "Y\r"},
             {kLogIn1, kLogIn2, kLogIn3, "Choosing to Download Files", "Downloading Acknowledgement Report",
              "Waiting for start indicator", "No Reports Available at this time",
              "Downloading Submission Analysis Report", "Waiting for start indicator",
              "No Submission Analysis Report Available at this time", "Attempting to get reconciliation reports",
              "Waiting for YES/NO Prompt", "No New ERA Files", "Logging Off", "Completing Log Off"},
             {"\r\n\r\n\r\n**************************************************************************",
              "**                    No Reports!                                       **",
              "**      The Carrier has indicated to us that there are no 997 Reports   **",
              "** mail ONLY in about an hour so that you will get this report.         **",
              // 87 characters: wider than the frame around it.
              "**              No Submission Analysis report at this time!                          **",
              "**              No ERA Files at this time!                              **"},
             {},
             false,
             false},
            {"medicare/send_only.json", "S",
             {"JDOE\r", "s3cret\r", "s\r", "Y\r", "l\r", "y\r"},
             {kLogIn1, kLogIn2, kLogIn3, "Choosing to Transmit Claims", "Yes, we are ready to Transmit",
              "Sending your claim file!", "Logging Off", "Completing Log Off"},
             {},
             {},
             true,
             true},
        });
}

// From the terminal's own command: a carrier whose script is TB dials,
// sends and receives; the out-box row is stamped and the reports are filed.
TEST_F(Medicare, TheTerminalsSendAndReceiveCommandRunsTheDialogue) {
    offered = {{"ack997.txt", "997 ACK\r\n"}, {"analysis.txt", "ANALYSIS\r\n"}, {"era835.txt", "ERA 835\r\n"}};
    for (const auto& [name, bytes] : offered) boardFile(name, bytes);
    line = std::make_unique<testsupport::SimulatedLine>(
        folder / "line", R"({"numbers": {"5551234": "CONNECT 33600"}, "run_may_fail": true, "session": )" +
                             transcript("medicare/send_and_receive.json") + "}");
    db::Database(data).exec("UPDATE CARRIER SET SCRIPT = 'TB', MODEM_NAME = ? WHERE CAR_ABBR = 'AB'",
                            {line->linePath().string()});
    testsupport::writeBytes(sessionFile(), std::string(3000, 'C') + "END");
    static dialogues::PayerScripting payer;  // outlives the terminal the fixture keeps
    shared.TermCarrierAbbr = "AB";
    term = std::make_unique<Terminal>(shared, store, *comm, prompter, host, payer, *loop);
    term->load();
    loop->runOnce(std::chrono::milliseconds(20));  // the session is prepared once the window has loaded
    term->secondLength = std::chrono::milliseconds(50);
    ASSERT_EQ(term->ScriptCode, "TB");
    statuses.clear();
    term->dial(Terminal::Dial::SendReceive);
    EXPECT_EQ(term->SessionMode, "SR");
    EXPECT_TRUE(claimFileStamped());
    EXPECT_EQ(filedReports(), (std::vector<std::string>{"997 ACK\r\n", "ANALYSIS\r\n", "ERA 835\r\n"}));
    EXPECT_EQ(statuses.back(), "Completing Log Off");
    EXPECT_TRUE(onScreen(kAllDoneLine));
    EXPECT_FALSE(comm->Online());
    EXPECT_TRUE(prompter.calls().empty());
}

// A prompt that does not come, a dropped line or a claim file that cannot go
// up ends in the warning naming the step.
TEST_F(Medicare, FailuresNameTheirStep) {
    runFailureCases("TB", {
                              {"medicare/refused_login.json", "SR", "Log In"},
                              {"medicare/no_analysis_question.json", "R", "get the claims report"},
                              {"medicare/no_analysis_answer.json", "R", "get the Submission Analysiss report"},
                              {"medicare/no_era_question.json", "R", "get the acknowledgement report"},
                              {"medicare/drop_at_acknowledgement.json", "R", "get the acknowledgement report"},
                              {"medicare/claim_file_missing.json", "S", "send the claim file", true, {},
                               "Sending your claim file!"},
                          });
}

// The user's Disconnect while the dialogue logs off ends the run the
// user's way: "User disconnected", no completion banner, no box. The same
// for both dialogues that log off this way.
TEST_F(Medicare, ADisconnectWhileLoggingOffTakesTheUserDisconnectedEnding) {
    struct Case {
        const char* code;
        const char* transcript;
    };
    for (const Case& c : {Case{"TB", "medicare/send_only.json"}, Case{"PN", "medicare_system/send.json"}}) {
        SCOPED_TRACE(c.code);
        if (c.code != std::string("TB")) restart();
        Terminal& t = connectTo(c.transcript, "S");
        ASSERT_TRUE(comm->Online());
        // The Disconnect comes from the loop, as a click does, once the log-off has begun.
        bool asked = false;
        host.onRefresh = [&] {
            if (statuses.empty() || statuses.back() != t.panels[2]) statuses.push_back(t.panels[2]);
            if (!asked && t.panels[2] == "Logging Off") {
                asked = true;
                loop->post([&t] { t.disconnect(); });
            }
        };
        EXPECT_EQ(run(c.code), Ending::UserDisconnected);
        EXPECT_TRUE(asked);
        EXPECT_EQ(t.panels[2], "User disconnected");
        EXPECT_FALSE(onScreen(kAllDoneLine));
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_TRUE(claimFileStamped());  // the claim file went up before the log-off
        EXPECT_TRUE(loop->runUntil([&] { return !comm->Online(); }, kEventBound));
    }
}

}  // namespace
}  // namespace qm::transmission::test
