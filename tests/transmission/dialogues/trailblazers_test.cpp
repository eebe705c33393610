// The Trailblazers dialogue (MT) against the simulated board: every session
// uploads and then fetches one mailbox file whatever its mode, with real
// ZModem transfers, answering the protocol prompts with the protocol's letter
// (none for YModem-G).
#include <gtest/gtest.h>

#include "transmission/dialogue_support.h"
#include "transmission/dialogues/dialogue_checks.h"

namespace qm::transmission::test {
namespace {

using namespace dialogues;

struct Trailblazers : DialogueOnLine {
    void SetUp() override {
        freshLine(*this);
        DialogueOnLine::SetUp();
        shared.TroubleshooterLogOn = true;
        boardFile("TBMAIL.TXT", "MAILBOX REPORT\r\n");
    }
};

// ZModem, as the carrier row sets it: the mode is not looked at.
TEST_F(Trailblazers, UploadsThenFetchesOneFileInEveryMode) {
    for (const char* mode : {"R", "S", "SR"}) {
        SCOPED_TRACE(mode);
        if (std::string(mode) != "R") {
            TearDown();
            SetUp();
        }
        Terminal& t = connect(boardPlan("trailblazers/zmodem.json"), mode);
        EXPECT_EQ(run("MT"), Ending::AllDone);
        EXPECT_EQ(statuses, (std::vector<std::string>{"Attempting to log onto the Trailblazers system",
                                                      "Logon has been sent, waiting for password request"}));
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_TRUE(onScreen(kAllDoneLine));
        EXPECT_FALSE(comm->Online());
        EXPECT_FALSE(t.blnUploadFlag);
        EXPECT_EQ(comm->Protocol, 5);
        EXPECT_TRUE(outBoxStamped(data));
        EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00").substr(0, 3003),
                  testsupport::readBytes(sessionFile()));
        auto reports = filedReports(data);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].substr(0, 16), "MAILBOX REPORT\r\n");
        expectSecretHidden(*this, "s3cret");
    }
}

// The answer to the protocol prompt by the line's protocol: a letter, or
// nothing at all. The board drops the line once the answer's line end has
// come, or the hang-up's escape when the dialogue, having sent nothing, gives
// up waiting for the transfer.
TEST_F(Trailblazers, AnswersTheProtocolPromptWithTheProtocolLetter) {
    struct Case {
        int protocol;
        const char* answer;
    };
    for (const Case& c : {Case{0, "x\r"}, Case{-1, "x\r"}, Case{3, "y\r"}, Case{4, ""},
                          Case{6, "k\r"}, Case{7, ""}}) {
        SCOPED_TRACE(c.protocol);
        TearDown();
        SetUp();
        connect(boardPlan("trailblazers/protocol_prompt_then_drop.json"), "S");
        comm->Protocol = c.protocol;
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("MT"), Ending::LostConnection);
        std::string bytes = sent();
        auto at = bytes.find("U\r");
        ASSERT_NE(at, std::string::npos);
        std::string after = bytes.substr(at + 2);
        EXPECT_EQ(after.substr(0, after.find("+++")), c.answer);
        EXPECT_EQ(comm->Protocol, c.protocol);
    }
}

// Time-outs and a dropped line keep the words stored before ("transmit" when
// there are none); a session without a claim file of its own sends nothing.
TEST_F(Trailblazers, FailuresKeepTheStoredWords) {
    struct Case {
        const char* transcript;
        int protocol;
        bool mailOnly;
        const char* storedBefore;
        const char* words;
        bool stamped;
    };
    const Case cases[] = {
        {"no_mail_offered.json", 5, false, "", "transmit", true},
        {"no_mail_offered.json", 5, false, "log in", "log in", true},
        {"upload_offered.json", 5, true, "log in", "transmit", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.storedBefore);
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        Terminal& t = connect(boardPlan(std::string("trailblazers/") + c.transcript), "R");
        shared.MailOnlySession = c.mailOnly;
        comm->Protocol = c.protocol;
        t.FailedStep = c.storedBefore;
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("MT"), Ending::LostConnection);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_TRUE(failureBoxFor(0, c.words)) << boxes()[0];
        EXPECT_EQ(t.panels[2], "An Error Occurred");
        EXPECT_FALSE(comm->Online());
        EXPECT_EQ(outBoxStamped(data), c.stamped);
        EXPECT_EQ(std::filesystem::exists(boardFiles() / "AB050103.F00"), c.stamped);
        shared.MailOnlySession = false;
    }
}

}  // namespace
}  // namespace qm::transmission::test
