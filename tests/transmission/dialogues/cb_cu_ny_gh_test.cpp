// The bulletin board dialogue of the codes CB, CU, NY and GH against the
// simulated board with real ZModem transfers: each code's own steps by
// session mode, the receive loop with none, one and three reports, and the
// words each failing step names.
#include <gtest/gtest.h>

#include "transmission/dialogue_support.h"
#include "transmission/dialogues/dialogue_checks.h"

namespace qm::transmission::test {
namespace {

using namespace dialogues;

// Plays scripted calls on a terminal and compares what each leaves behind: status texts, bytes
// sent, the out-box row, the board's copy of the claim file and the filed reports. Two
// table-driven tests share the fixture, one for calls that end in AllDone and one for calls that
// lose the connection. SetUp prepares the board's report files, start connects with a transcript
// and sets the script code, and run plays the dialogue. Case-specific changes go between start and
// run. Since one test makes several calls, it rebuilds the fixture between cases.
struct CbCuNyGh : DialogueOnLine {
    void SetUp() override {
        // Cleared before the base SetUp, so a claim file the board got in an earlier case cannot
        // satisfy the check of a later one.
        freshLine(*this);
        DialogueOnLine::SetUp();
        // expectSecretHidden fails when Log.txt is missing, so the trace log has to be on before
        // the session runs.
        shared.TroubleshooterLogOn = true;
        boardFile("RPT1.TXT", "REPORT ONE\r\n");
        boardFile("RPT2.TXT", "REPORT TWO\r\n");
        boardFile("RPT3.TXT", "REPORT THREE\r\n");
    }
    Terminal& start(const std::string& code, const std::string& file, const std::string& mode) {
        Terminal& t = connect(boardPlan("cb_cu_ny_gh/" + file), mode);
        t.ScriptCode = code;
        return t;
    }
};

TEST_F(CbCuNyGh, EachCodeLogsOnSendsAndReceivesByMode) {
    const std::string logon = "Attempting to log onto the BBS";
    const std::string sending = "Transmitting Claim File";
    const std::string waiting = "waiting for '**' or 'Logoff'...";
    const std::string got = "Got ** response...";
    struct Case {
        const char* code;
        const char* mode;
        const char* transcript;
        const char* password;
        std::vector<std::string> statuses;
        bool sends;
        // In the sorted order filedReports returns, not the order of arrival: "REPORT THREE" comes
        // before "REPORT TWO".
        std::vector<std::string> reports;
    };
    const std::vector<std::string> receiving = {"Receiving Report Files", "Waiting for response..."};
    auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Each report adds one waiting and one got text, and a last wait precedes the log-off. Three
    // reports therefore give four waits and three gots; none gives a single wait.
    const Case cases[] = {
        {"CB", "S", "cb_send.json", "s3cret", {logon, sending}, true, {}},
        {"CU", "SR", "cu_send_receive.json", "", then(then({logon, sending}, receiving),
                                                       {waiting, got, waiting, "...Logging Off..."}),
         true, {"REPORT ONE\r\n"}},
        {"CU", "R", "cu_receive_three.json", "s3cret",
         then(then({logon}, receiving), {waiting, got, waiting, got, waiting, got, waiting, "...Logging Off..."}),
         false, {"REPORT ONE\r\n", "REPORT THREE\r\n", "REPORT TWO\r\n"}},
        {"NY", "SR", "ny_send_receive.json", "s3cret",
         then(then({logon, sending}, receiving), {waiting, got, waiting, "...Logging Off..."}), true,
         {"REPORT ONE\r\n"}},
        {"GH", "R", "gh_receive_none.json", "s3cret", then(then({logon}, receiving), {waiting, "...Logging Off..."}),
         false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.mode);
        // The framework has already run SetUp for the first case, so just the later ones rebuild
        // the fixture.
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        Terminal& t = start(c.code, c.transcript, c.mode);
        t.BBSPassword = c.password;
        EXPECT_EQ(run(c.code), Ending::AllDone);
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_TRUE(onScreen(kAllDoneLine));
        EXPECT_FALSE(comm->Online());
        EXPECT_FALSE(t.blnUploadFlag);
        EXPECT_EQ(outBoxStamped(data), c.sends);
        EXPECT_EQ(std::filesystem::exists(boardFiles() / "AB050103.F00"), c.sends);
        EXPECT_EQ(filedReports(data), c.reports);
        // "LO" leaves without a line end; CB alone opens with "+".
        std::string bytes = sent();
        EXPECT_NE(bytes.find("LO"), std::string::npos);
        EXPECT_EQ(bytes.find("LO\r"), std::string::npos);
        // rfind from position 0 matches a prefix alone. Comparing the two booleans also fails a
        // code other than CB that opens with "+".
        EXPECT_EQ(bytes.rfind("+\r", 0) == 0, std::string(c.code) == "CB");
        // An empty string is found in every text, so the check makes sense for a real password
        // alone.
        if (std::string(c.password) != "") expectSecretHidden(*this, c.password);
    }
}

TEST_F(CbCuNyGh, AFailingStepNamesItsWords) {
    struct Case {
        const char* code;
        const char* mode;
        const char* transcript;
        bool withClaimFile;
        const char* words;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"CB", "SR", "cb_no_selection.json", true, "Log In", {}},
        {"CU", "SR", "cu_refused.json", true, "Log In", {}},
        {"CU", "S", "cu_no_claim_prompt.json", false, "transmit the file", {}},
        {"CU", "S", "cu_no_continue.json", true, "finish transmitting the file", {}},
        // The report that came before the line dropped stays filed.
        {"CU", "R", "cu_dropped_after_report.json", true, "receive report file(s)", {"REPORT ONE\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transcript);
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        Terminal& t = start(c.code, c.transcript, c.mode);
        // A stale value that the run must replace; if it survived, the box would name the wrong
        // step.
        t.FailedStep = "an earlier step";
        // Removed after start and before run, so the call is already connected when the file goes
        // missing.
        if (!c.withClaimFile) std::filesystem::remove(sessionFile());
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run(c.code), Ending::LostConnection);
        // Asserted rather than expected, because the next line reads the first box.
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_TRUE(failureBoxFor(0, c.words)) << boxes()[0];
        EXPECT_EQ(t.panels[2], "An Error Occurred");
        EXPECT_FALSE(comm->Online());
        EXPECT_EQ(filedReports(data), c.reports);
        expectSecretHidden(*this, "s3cret");
    }
}

}  // namespace
}  // namespace qm::transmission::test
