// The Anthem dialogue against the simulated board: each mode's transcript,
// the password change, and the failures that matter.
#include <gtest/gtest.h>

#include "board_plans.h"

namespace qm::transmission::test {
namespace {

// Runs the Anthem dialogue procedure against plans the simulated board follows, then checks the
// ending, the stored passwords, the filed reports, the status texts and the boxes shown. A plan is
// joined from transcripts or written inline. It goes in through connect, which dials and opens the
// terminal, so session variables are set after it and before run. Replies to boxes are queued
// before run too, because the boxes open inside it. Tests that loop over password or failure cases
// call TearDown and SetUp for each one, and TearDown also expects the previous case's line to
// finish with "OK".
struct Anthem : PayerDialogue {
    void SetUp() override {
        PayerDialogue::SetUp();
        boardFile("report1.txt", "REPORT ONE\r\n");
        boardFile("era1.txt", "ISA*835\r\n");
        boardFile("activity.txt", "ACTIVITY\r\n");
    }
};

TEST_F(Anthem, EachModeSendsAndCollectsItsFiles) {
    // Shared by S and SR, whose rows differ in the mode alone: S plays the reports transcript too.
    // R and E expect none of the sending texts.
    const std::vector<std::string> sending{"Waiting for Anthem to answer...", "Telling Anthem we want to send",
                                           "Waiting 10 seconds", "Sending Claims", "Claims have been sent!",
                                           "Sending MAILIT command", "Logging off"};
    const ModeCase cases[] = {
        {"S", {"login", "send", "reports"}, true, 2, sending},
        {"SR", {"login", "send", "reports"}, true, 2, sending},
        {"R", {"login", "receive", "reports"}, false, 2, {"Waiting for Anthem to answer...", "Logging off"}},
        {"E", {"login", "payments"}, false, 2, {"Waiting for Anthem to answer...", "Logging off"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Terminal& t = runMode("anthem", "AN", c);
        EXPECT_EQ(comm->Protocol, 5);
        // Checked after the sending modes as well, so a finished upload has to leave the flag
        // down.
        EXPECT_FALSE(t.blnUploadFlag);
    }
}

TEST_F(Anthem, ANewPasswordIsSentTwiceAndStored) {
    struct Case {
        const char* code;
        const char* second;  // BBSPW2 at the start of the session
        const char* sent;
    };
    // With a second password at hand that one is sent: "next1" goes out as it is. With none, one
    // is made from the current password, so "s3cret" becomes "s3cret#0".
    for (const Case& c : {Case{"AN", "next1", "next1"}, Case{"BC", "", "s3cret#0"}}) {
        SCOPED_TRACE(c.sent);
        TearDown();
        SetUp();
        // NEWPW in the transcript is replaced by the password the case expects, so the plan is
        // written for exactly that one.
        Terminal& t = connect(joinPlans({replaced(transcript("anthem/new_password.json"), "NEWPW", c.sent),
                                         transcript("anthem/receive.json"), transcript("anthem/reports.json")}),
                              "R");
        t.BBSNewPassword = c.second;
        EXPECT_EQ(run(c.code), Ending::AllDone);
        // The new password moves into the board password's place and the second password is
        // emptied, so it is not taken for a further change on the next call. The third password
        // stays as it was.
        EXPECT_EQ(storedPasswords(data, "AB"), (std::vector<std::string>{c.sent, "", "PW1"}));
        // The terminal's own copies must follow the table, or the rest of the session would work
        // with the old password.
        EXPECT_EQ(t.row.BBSUSERPW.value_or(""), c.sent);
        EXPECT_EQ(t.BBSNewPassword, c.sent);
        EXPECT_EQ(statuses, (std::vector<std::string>{"Waiting for Anthem to answer...", "sending password",
                                                      "sending password again", "Logging off"}));
        EXPECT_TRUE(prompter.calls().empty());
        expectNotShown(*this, statuses, c.sent);
        expectNotShown(*this, statuses, "s3cret");
    }
}

TEST_F(Anthem, ANewPasswordThatCannotBeStoredIsOfferedMasked) {
    const std::string longPassword(45, 'x');  // wider than BBSUSERPW
    Terminal& t = connect(joinPlans({replaced(transcript("anthem/new_password.json"), "NEWPW", longPassword),
                                     transcript("anthem/receive.json"), transcript("anthem/reports.json")}),
                          "R");
    t.BBSNewPassword = longPassword;
    prompter.input("");
    // The board has already taken the new password, so failing to store it does not end the
    // session. The row keeps its old values, and the box is what tells the user the password the
    // board now has.
    EXPECT_EQ(run("AN"), Ending::AllDone);
    EXPECT_EQ(storedPasswords(data, "AB"), (std::vector<std::string>{"s3cret", "next1", "PW1"}));
    expectOfferedMasked(0, longPassword);
}

TEST_F(Anthem, FailuresNameTheirStep) {
    struct Case {
        const char* name;
        std::string plan;
        const char* mode;
        const char* words;
        // Rows expected in RPTS after the failure.
        std::size_t received;
    };
    // The first plan never sends START, so the failure is named after the step that waits for it.
    // In the second the report arrived whole and stays filed, hence 1, though SENT never follows.
    // The third stops after the first "next1", before the password is asked for again.
    const Case cases[] = {
        {"no start prompt", R"([["send", "\r\nlogin: "], ["expect", "JDOE\r"], ["send", "Password: "],
                                ["expect", "s3cret\r"], ["send", "Invalid login\r\n"]])",
         "R", "choose the send command", 0},
        {"no SENT after a report", joinPlans({transcript("anthem/login.json"), transcript("anthem/no_sent.json")}),
         "R", "log off after the file was sent", 1},
        {"new password not asked again",
         R"([["send", "\r\nlogin: "], ["expect", "JDOE\r"], ["send", "Password: "], ["expect", "s3cret\r"],
             ["send", "\r\nNew password: "], ["expect", "next1\r"]])",
         "R", "send a new password", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        setNumber("Timeout", 3);  // a prompt that is not coming
        connect(c.plan, c.mode);
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("AN"), Ending::LostConnection);
        // One failure gives one box, not a second from a later step.
        EXPECT_EQ(prompter.calls().size(), 1u);
        expectWarningNames(0, c.words);
        EXPECT_EQ(rowCount(data, "RPTS"), c.received);
        EXPECT_FALSE(comm->Online());
        expectNotShown(*this, statuses, "next1");
        expectNotShown(*this, statuses, "s3cret");
    }
}

// A new password the board does not confirm is not stored: the next call
// logs in with the one the board has.
TEST_F(Anthem, ANewPasswordTheBoardRefusesIsNotStored) {
    Terminal& t = connect(R"([["send", "\r\nlogin: "], ["expect", "JDOE\r"], ["send", "Password: "],
        ["expect", "s3cret\r"], ["send", "\r\nNew password: "], ["expect", "next1\r"], ["send", "Enter it again: "],
        ["expect", "next1\r"], ["send", "\r\nPassword rejected\r\n"]])",
                          "R");
    t.BBSNewPassword = "next1";
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(run("AN"), Ending::LostConnection);
    expectWarningNames(0, "wait for the START prompt");
    // "s3cret" remains the password to log in with, while "next1" is kept only as the second
    // password.
    EXPECT_EQ(storedPasswords(data, "AB"), (std::vector<std::string>{"s3cret", "next1", "PW1"}));
}

// A report cut off mid-way is neither filed nor acknowledged: the board
// offers it again on the next call.
TEST_F(Anthem, AReportThatDidNotArriveIsNotAcknowledged) {
    boardFile("big.dat", "");
    // The file is created empty first because resize_file needs an existing one.
    std::filesystem::resize_file(boardFiles() / "big.dat", 1ull << 30);  // sparse: more than can go in time
    // The sender is killed after half a second, in the middle of the file, yet the board still
    // sends SENT. That text alone must not make the dialogue take the report as received.
    connect(joinPlans({transcript("anthem/login.json"),
                       R"([["expect", "@rcvzmode2\r"], ["send", "SENDING REPORT\r\n"],
                           ["await", "B0100000023be50\r\u008a\u0011"],
                           ["run", "timeout", "-s", "KILL", "0.5", "sz", "-q", "-b", "big.dat"],
                           ["pause", 0.3], ["send", "\r\nSENT\r\n"]])"}),
            "R");
    // Shortens the wait on a transfer that has gone quiet, since the killed sender never closes
    // it.
    comm->stallLimit = std::chrono::seconds(2);
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(run("AN"), Ending::LostConnection);
    // An assertion that stops the test, because the next line reads the first box.
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Report not received");
    EXPECT_EQ(sent().find("GOTREPORT"), std::string::npos);
    EXPECT_EQ(rowCount(data, "RPTS"), 0u);
    EXPECT_FALSE(comm->Online());
}

TEST_F(Anthem, AMissingClaimFileIsNotSent) {
    // The plan ends with the board's OK to the send command and has no transfer step, so nothing
    // on the board's side would receive a file.
    expectNoClaimFileSent(joinPlans({transcript("anthem/login.json"),
                                     R"([["expect", "@sndzmode2\r"], ["send", "OK\r\n"]])"}),
                          "AN");
}

}  // namespace
}  // namespace qm::transmission::test
