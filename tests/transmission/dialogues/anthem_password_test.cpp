// The Anthem dialogue's new password across a call cut off while the board
// is given it: the password is in the carrier's row before it is sent, and
// the next call logs in with it when the board refuses the one before.
#include <gtest/gtest.h>

#include "board_plans.h"

namespace qm::transmission::test {
namespace {

struct AnthemPassword : PayerDialogue {
    void SetUp() override {
        PayerDialogue::SetUp();
        boardFile("report1.txt", "REPORT ONE\r\n");
        boardFile("activity.txt", "ACTIVITY\r\n");
    }
    // The carrier's stored board password and second password.
    void storePasswords(const std::string& board, const std::string& second) {
        db::Database(data).exec("UPDATE CARRIER SET BBSUSERPW = ?, BBSPW2 = ? WHERE CAR_ABBR = 'AB'",
                                {board, second});
    }
    Terminal& session(const std::string& plan) {
        Terminal& t = connect(plan, "R");
        t.reloadSessionRow();
        t.BBSPassword = t.row.BBSUSERPW.value_or("");
        t.BBSNewPassword = t.row.BBSPW2.value_or("");
        return t;
    }
};

// The board is given the rotated password twice, then the line drops before
// its START prompt: the board may have taken it, so it is in the row.
TEST_F(AnthemPassword, ARotatedPasswordIsInTheRowBeforeTheBoardIsGivenIt) {
    storePasswords("s3cret", "");
    setNumber("Timeout", 3);
    session(R"([["send", "\r\nlogin: "], ["expect", "JDOE\r"], ["send", "Password: "], ["expect", "s3cret\r"],
                ["send", "\r\nNew password: "], ["expect", "s3cret#0\r"], ["send", "Enter it again: "],
                ["expect", "s3cret#0\r"]])");
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(run("BC"), Ending::LostConnection);
    expectWarningNames(0, "wait for the START prompt");
    // The board password stays the one the board had; the new one waits as
    // the second password.
    EXPECT_EQ(storedPasswords(data, "AB"), (std::vector<std::string>{"s3cret", "s3cret#0", "PW1"}));
    expectNotShown(*this, statuses, "s3cret");
}

// The next call after such a cut: the board took the new password, refuses
// the stored one and asks for the login again; the second password logs in
// and becomes the stored board password.
TEST_F(AnthemPassword, ARefusedLoginTriesTheSecondPasswordAndStoresItWhenTaken) {
    storePasswords("s3cret", "s3cret#0");
    Terminal& t = session(joinPlans({R"([["send", "\r\nlogin: "], ["expect", "JDOE\r"], ["send", "Password: "],
                                         ["expect", "s3cret\r"], ["send", "\r\nLogin incorrect\r\nlogin: "],
                                         ["expect", "JDOE\r"], ["send", "Password: "], ["expect", "s3cret#0\r"],
                                         ["send", "\r\nAECN: START\r\n"]])",
                                      transcript("anthem/receive.json"), transcript("anthem/reports.json")}));
    EXPECT_EQ(run("AN"), Ending::AllDone);
    EXPECT_EQ(storedPasswords(data, "AB"), (std::vector<std::string>{"s3cret#0", "", "PW1"}));
    EXPECT_EQ(t.row.BBSUSERPW.value_or(""), "s3cret#0");
    EXPECT_TRUE(prompter.calls().empty());
    expectNotShown(*this, statuses, "s3cret");
}

// A banner naming the last login before the START prompt is no refusal:
// the stored password logs in and nothing stored changes.
TEST_F(AnthemPassword, ABannerNamingTheLastLoginIsNoRefusal) {
    storePasswords("s3cret", "s3cret#0");
    session(joinPlans({R"([["send", "\r\nlogin: "], ["expect", "JDOE\r"], ["send", "Password: "],
                           ["expect", "s3cret\r"], ["send", "\r\nLast login: Mon Dec 14 09:12\r\nAECN: START\r\n"]])",
                       transcript("anthem/receive.json"), transcript("anthem/reports.json")}));
    EXPECT_EQ(run("AN"), Ending::AllDone);
    EXPECT_EQ(storedPasswords(data, "AB"), (std::vector<std::string>{"s3cret", "s3cret#0", "PW1"}));
    EXPECT_TRUE(prompter.calls().empty());
}

// A refusal with no second password to try, or of the second password too,
// fails the login naming it, and changes nothing stored.
TEST_F(AnthemPassword, ARefusedLoginWithNothingElseToTryFailsAndKeepsThePasswords) {
    const std::string refusedOnce = R"([["send", "\r\nlogin: "], ["expect", "JDOE\r"], ["send", "Password: "],
        ["expect", "s3cret\r"], ["send", "\r\nLogin incorrect\r\nlogin: "]])";
    struct Case {
        const char* name;
        const char* second;
        std::string plan;
    };
    const Case cases[] = {
        {"no second password", "", refusedOnce},
        {"the second refused too", "other#1",
         joinPlans({refusedOnce, R"([["expect", "JDOE\r"], ["send", "Password: "], ["expect", "other#1\r"],
                                      ["send", "\r\nLogin incorrect\r\nlogin: "]])"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        storePasswords("s3cret", c.second);
        setNumber("Timeout", 3);
        session(c.plan);
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("AN"), Ending::LostConnection);
        EXPECT_EQ(prompter.calls().size(), 1u);
        expectWarningNames(0, "log in");
        EXPECT_EQ(storedPasswords(data, "AB"), (std::vector<std::string>{"s3cret", c.second, "PW1"}));
        EXPECT_FALSE(comm->Online());
        expectNotShown(*this, statuses, "s3cret");
        expectNotShown(*this, statuses, "other#1");
    }
}

}  // namespace
}  // namespace qm::transmission::test
