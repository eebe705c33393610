// The Blue Cross of Louisiana dialogue (BL) against the simulated board, with
// real ZModem transfers, by session mode; its failures; and a whole session
// started from the terminal's own Connect and Auto-Send command.
#include <gtest/gtest.h>

#include "transmission/dialogue_support.h"
#include "transmission/dialogues/payer_scripting.h"
#include "transmission/dialogues/dialogue_checks.h"

namespace qm::transmission::test {
namespace {

using namespace dialogues;

const char* const kLostConnection = "Warning: Loss of connection detected: We have lost the connection to the "
                                    "carrier while attempting to ";
const char* const kRefused =
    ": Your login ID and password were not accepted by Blue Cross of Louisiana. Please check the number in your "
    "carrier setup screen and try again";

// The tests run script BL against a board that already holds two reports, and compare statuses,
// bytes sent, files on the board and the out-box row. Two of them connect the terminal through the
// fixture and call run() themselves. The last builds its own line and terminal, and lets dial()
// start the dialogue from the carrier's stored script code.
struct BlueCrossLouisiana : DialogueOnLine {
    PayerScripting payer;

    void SetUp() override {
        freshLine(*this);
        DialogueOnLine::SetUp();
        shared.TroubleshooterLogOn = true;
        // Both reports are on the board in every test, even when the session must not fetch them.
        // Their exact contents are compared again once they are filed.
        boardFile("BCTA1.out", "ISA*00*TA1 ACK~\r\n");
        boardFile("BCCLREDI.html", "<html>2 accepted, 0 rejected</html>\r\n");
    }
    static std::string warning(const std::string& words) {
        return kLostConnection + words + ". This";
    }
};

// One table covers all modes: the three flags of a case decide which commands, files and stamps
// must be present and which must be absent.
TEST_F(BlueCrossLouisiana, SendsAndFetchesTheReportsByMode) {
    const std::vector<std::string> login = {"Waiting for Blue Cross of LA to answer...",
                                            "Sending Logon ID (Submitter Number)", "Sending Password",
                                            "Waiting for command prompt"};
    const std::vector<std::string> upload = {"Choosing to Upload Claims", "Selecting ZModem Protocol", "Sending Claims",
                                             "Claims have been sent!"};
    const std::vector<std::string> downloads = {"Downloading Acknowledgement", "Downloading Accept\\Reject Report",
                                                "Logging off"};
    // Appends the lists in the order given. The order matters, because the statuses are compared
    // as one whole sequence.
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* mode;
        const char* transcript;
        std::vector<std::string> statuses;
        bool sends;
        bool fetches;
        bool exitSent;
    };
    // E shares its transcript and all its expectations with SR. The two R rows differ in the
    // log-off alone: without a prompt no "exit" is sent, yet the statuses and the filed reports
    // are the same.
    const Case cases[] = {
        {"S", "send.json", join({login, upload}), true, false, false},
        {"SR", "send_receive.json", join({login, upload, downloads}), true, true, true},
        {"E", "send_receive.json", join({login, upload, downloads}), true, true, true},
        {"R", "receive.json", join({login, downloads}), false, true, true},
        // No prompt after the last report: the session still completes.
        {"R", "receive_silent_logoff.json", join({login, downloads}), false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.transcript);
        // The framework has already called SetUp for the first case, so just the later ones
        // rebuild the fixture. The address comparison works because c is a reference into the
        // array; with a copy it would never match.
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        Terminal& t = connect(boardPlan(std::string("blue_cross_louisiana/") + c.transcript), c.mode);
        EXPECT_EQ(t.BBSLoginID, "JDOE");
        EXPECT_EQ(run("BL"), Ending::AllDone);
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_TRUE(onScreen(kAllDoneLine));
        EXPECT_FALSE(comm->Online());
        // Mode S leaves the upload flag as the upload set it.
        EXPECT_EQ(t.blnUploadFlag, c.sends && !c.fetches);
        EXPECT_EQ(comm->Protocol, 5);
        std::string got = sent();
        // Each command is looked for in everything sent, and its absence is checked as strictly as
        // its presence: S must not contain a request, and R must not contain an add.
        EXPECT_EQ(got.find("$$ADD") != std::string::npos, c.sends);
        EXPECT_EQ(got.find("$$REQ") != std::string::npos, c.fetches);
        EXPECT_EQ(got.find("exit\r") != std::string::npos, c.exitSent);
        EXPECT_EQ(std::filesystem::exists(boardFiles() / "AB050103.F00"), c.sends);
        EXPECT_EQ(outBoxStamped(data), c.sends);
        const std::vector<std::string> reports = {"<html>2 accepted, 0 rejected</html>\r\n", "ISA*00*TA1 ACK~\r\n"};
        EXPECT_EQ(filedReports(data), c.fetches ? reports : std::vector<std::string>{});
        expectSecretHidden(*this, "s3cret");
    }
}

// Each failure ends in the warning naming the step; a refused login shows the
// payer's box first. Words stored by an earlier session of the same window
// are named where the failing step stores none.
TEST_F(BlueCrossLouisiana, FailuresNameTheirStep) {
    // storedBefore is the step name left in the terminal before the run, and words is the step
    // that the final warning must name.
    struct Case {
        const char* transcript;
        const char* storedBefore;
        bool withClaimFile;
        const char* words;
        bool refusedBox;
        const char* lastStatus;
    };
    // The first two rows replay the same refusal. With nothing stored the warning says "transmit";
    // with "log in" stored beforehand it says "log in", because this failure stores no step of its
    // own.
    const Case cases[] = {
        {"refused.json", "", true, "transmit", true, "An Error Occurred"},
        {"refused.json", "log in", true, "log in", true, "An Error Occurred"},
        {"no_answer.json", "", true, "log in", false, "An Error Occurred"},
        {"no_upload_prompt.json", "", true, "Send your claims", false, "An Error Occurred"},
        {"upload_prompt_no_claim.json", "", false, "Send your claims", false, "An Error Occurred"},
        {"dropped_after_password.json", "", true, "transmit", false, "An Error Occurred"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transcript);
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        Terminal& t = connect(boardPlan(std::string("blue_cross_louisiana/") + c.transcript), "S");
        // Set after connecting and before run(), so the dialogue starts with the words an earlier
        // session would have left.
        t.FailedStep = c.storedBefore;
        if (!c.withClaimFile) std::filesystem::remove(sessionFile());
        // Replies are queued in the order the boxes appear. A refused login needs two, one for the
        // payer's box and one for the warning that follows.
        if (c.refusedBox) prompter.reply(dlg::UserReply::OK);
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("BL"), Ending::LostConnection);
        auto shown = boxes();
        ASSERT_EQ(shown.size(), c.refusedBox ? 2u : 1u);
        if (c.refusedBox) {
            EXPECT_EQ(shown[0], kRefused);
        }
        // The warning is the last box whether or not the payer's box came before it, so back()
        // fits both kinds of case.
        EXPECT_TRUE(failureBoxFor(prompter.calls().back().title, prompter.calls().back().text, c.words))
            << shown.back();
        EXPECT_EQ(t.panels[2], c.lastStatus);
        EXPECT_FALSE(comm->Online());
        // A failed session must leave the claim file waiting to be sent, including the row where
        // the file itself is missing.
        EXPECT_EQ(outBoxStatus(data), "Waiting");
        EXPECT_FALSE(std::filesystem::exists(boardFiles() / "AB050103.F00"));
        // Nothing is written to the carrier's settings.
        auto row = db::Database(data).queryAll("SELECT BBSUSERID, BBSUSERPW FROM CARRIER WHERE CAR_ABBR = 'AB'");
        EXPECT_EQ(std::get<std::string>(row.rows[0][1]), "s3cret");
        expectSecretHidden(*this, "s3cret");
    }
}

// The whole road from the terminal: Connect and Auto-Send on a carrier whose
// script code is BL dials, runs the dialogue and stamps the out-box row.
TEST_F(BlueCrossLouisiana, ConnectAndAutoSendFromTheTerminalRunsTheDialogue) {
    // The number answers with CONNECT, and the board's plan is embedded as the value of "session".
    // The text added at the end closes the outer JSON object.
    line = std::make_unique<testsupport::SimulatedLine>(
        folder / "line", R"({"numbers": {"5551234": "CONNECT 33600"}, "run_may_fail": true, "session": )" +
                             boardPlan("blue_cross_louisiana/send.json") + "}");
    // The carrier's row must be changed before load(), which is where the terminal picks up the
    // script code checked below.
    db::Database(data).exec("UPDATE CARRIER SET MODEM_NAME = ?, SCRIPT = ? WHERE CAR_ABBR = 'AB'",
                            {line->linePath().string(), std::string("BL")});
    // 3000 characters plus "END" make 3003 bytes, the length compared on the board at the end.
    // Cutting there ignores anything the transfer may have added after the file.
    testsupport::writeBytes(sessionFile(), std::string(3000, 'C') + "END");
    shared.TermCarrierAbbr = "AB";
    term = std::make_unique<Terminal>(shared, store, *comm, prompter, host, payer, *loop);
    term->load();
    loop->runOnce(std::chrono::milliseconds(20));
    Terminal& t = *term;
    t.secondLength = std::chrono::milliseconds(50);
    // These two are assertions, since dialing would prove nothing if the carrier's script were not
    // loaded or the command were not available.
    ASSERT_EQ(t.ScriptCode, "BL");
    ASSERT_TRUE(t.controls["mnuConnectAutoSend"].enabled);
    // Drops the statuses gathered while loading, so that the last one checked below comes from
    // this session.
    statuses.clear();
    // The whole session runs inside this call. When it returns, the dialogue is over, the line is
    // down and the out-box row is stamped, so the checks need no further turn of the loop.
    t.dial(Terminal::Dial::Send);
    EXPECT_EQ(t.SessionMode, "S");
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(statuses.back(), "Claims have been sent!");
    EXPECT_TRUE(outBoxStamped(data));
    EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00").substr(0, 3003),
              testsupport::readBytes(sessionFile()));
    EXPECT_TRUE(onScreen(kAllDoneLine));
    EXPECT_FALSE(comm->Online());
    EXPECT_FALSE(t.controls["mnuTransfer"].enabled);
}

}  // namespace
}  // namespace qm::transmission::test
