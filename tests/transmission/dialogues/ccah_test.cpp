// The CCAH dialogue (CC) against the simulated board: the same steps in
// every mode, the protocol letter by the carrier's protocol, a real upload,
// and its failures.
#include "transmission/dialogues/payer_call.h"

namespace qm::transmission::test {
namespace {

struct Ccah : PayerCall {
    // A submitter logging in by name.
    Terminal& call(const std::string& name, const std::string& mode, int protocol = 5) {
        return PayerCall::call("ccah", name, mode, protocol, "AB CD EF");
    }
};

TEST_F(Ccah, UploadsTheClaimFileInEveryModeWithTheCarriersProtocolLetter) {
    struct Case {
        const char* transcript;
        const char* mode;
        int protocol;
        const char* protocolStatus;  // nullptr: no letter, no status of its own
    };
    const Case cases[] = {
        {"zmodem", "SR", 5, "Selecting ZModem"},
        {"zmodem", "S", 5, "Selecting ZModem"},
        {"zmodem", "R", 5, "Selecting ZModem"},
        {"xmodem_1k", "SR", 2, "Selecting XModem"},
        {"ymodem_g", "S", 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.mode);
        nextCase();
        waitLongerAfterUploads();
        call(c.transcript, c.mode, c.protocol);
        EXPECT_EQ(run("CC"), Ending::AllDone);
        std::vector<std::string> expected{"Waiting for CCAH to answer...", "entering first name",
                                          "entering last name",            "entering password",
                                          "logon accepted",                "Choosing the File menu",
                                          "Choosing the Upload menu"};
        if (c.protocolStatus) expected.push_back(c.protocolStatus);
        expected.push_back("Transmitting Claim File");
        EXPECT_EQ(statuses, expected);
        EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00").substr(0, 3003),
                  testsupport::readBytes(sessionFile()));
        EXPECT_EQ(sessionRowStatus().substr(0, 5), "SENT ");
        EXPECT_NE(sent().find("N\rc\rg\r"), std::string::npos);
        EXPECT_TRUE(bannerShown());
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_FALSE(comm->Online());
        expectPasswordKeptOut();
    }
}

// A refused login, a dropped line and a missing claim file each end in the
// loss-of-connection warning naming the step; nothing is stamped.
TEST_F(Ccah, FailuresEndInTheWarningNamingTheStep) {
    struct Case {
        const char* transcript;
        bool removeClaimFile;
        const char* words;
    };
    const Case cases[] = {
        {"refused", false, "Log on"},
        {"dropped", false, "Log on"},
        {"no_claim_file", true, "send the claim file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transcript);
        nextCase();
        call(c.transcript, "S");
        if (c.removeClaimFile) std::filesystem::remove(sessionFile());
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("CC"), Ending::LostConnection);
        expectWarningNaming(c.words);
        EXPECT_EQ(sessionRowStatus(), "Waiting");
        expectPasswordKeptOut();
    }
}

// A login ID without two names is refused before anything is sent; the line stays up.
TEST_F(Ccah, ALoginIdWithoutTwoNamesEndsEarlyWithTheLineUp) {
    for (const char* id : {"", "ABCD", "  ABCD  "}) {
        SCOPED_TRACE(std::string("[") + id + "]");
        nextCase();
        Terminal& t = connect("[]", "SR");
        t.BBSLoginID = id;
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("CC"), Ending::LeftUp);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, "You have an incorrect BBS Login ID");
        EXPECT_EQ(prompter.calls()[0].buttons, dlg::Buttons::OKOnly);
        EXPECT_EQ(prompter.calls()[0].icon, dlg::Icon::None);
        EXPECT_NE(prompter.calls()[0].text.find("you would type 'Ned Quarrow' with the first and last name"),
                  std::string::npos);
        EXPECT_TRUE(sent().empty()) << sent();
        EXPECT_TRUE(comm->Online());
        EXPECT_EQ(comm->UserControlMode, 15);
        EXPECT_TRUE(statuses.empty());
    }
}

}  // namespace
}  // namespace qm::transmission::test
