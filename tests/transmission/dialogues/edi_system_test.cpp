// The EDI system dialogue (OW) against the simulated board: the gateway
// login from the settings, the user login with its one second attempt, the
// upload and the three report downloads by mode, and the failures.
//
// lrzsz flushes the pseudo-terminal as it exits, which can drop a transfer's
// last bytes; the boards repeat them ("OO" after sz, an ACK after an XModem
// or YModem rz); their ZModem rz, which waits long for a lost "OO", is
// stopped after 5 seconds (the file is complete by then).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "transmission/dialogue_support.h"

namespace qm::transmission::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

struct EdiSystem : DialogueOnLine {
    void setText(const char* name, const std::string& value) {
        settings().SetRegistryValue(name, value, reg::ValueType::String);
    }
};

const std::string kFileReceived = "***********************************\r\n"
                                  "******    File Was Received    ****\r\n"
                                  "***********************************\r\n";

TEST_F(EdiSystem, RunsEachModeFromTheGatewayLoginToTheLogOff) {
    struct Case {
        const char* mode;
        const char* transcript;
        std::string start;   // the bytes the board got first
        std::string finish;  // ... and last
        bool uploads;
        std::size_t reports;
        std::vector<std::string> statuses;
    };
    const std::vector<std::string> login{"Attempting to log onto the EDI system", "Waiting for password request",
                                         "Logged into EDI BBS", "Waiting for password request"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = login;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<Case> cases{
        {"S", "edi_system/send.json", "qorvt\rqorvt\r3\rJDOE\rs3cret\r3\r1\r", "\r8\r", true, 0,
         with({"Claim File Transferred Successfully!!!"})},
        {"R", "edi_system/receive.json", "qorvt\rqorvt\r3\rJDOE\rs3cret\r3\r2\r2\r", "\r\n3\r\r\n5\r", false, 2,
         with({"Downloading BCL File", "Downloading Message File", "No Message File", "Downloading 997 File"})},
        {"SR", "edi_system/alternate_password.json", "qorvt\rqorvt\r3\rJDOE\rs3cret\rJDOE\rnext1\r3\r1\r",
         "\r2\r2\r\r\n3\r\r\n5\r\r\n8\r", true, 0,
         with({"Claim File Transferred Successfully!!!", "Downloading BCL File", "No BCL File",
               "Downloading Message File", "No Message File", "Downloading 997 File", "No 997 File"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transcript);
        fresh();
        boardFile("bcl.txt", "BCL 1 ACCEPTED\r\n");
        boardFile("997.txt", "ISA*00*997\r\n");
        setNumber("Timeout", 10);  // Prompts may be slow to come under load; the time-outs are tested apart.
        shared.TroubleshooterLogOn = true;
        connect(transcript(c.transcript), c.mode);
        EXPECT_EQ(run("OW"), Ending::AllDone);
        EXPECT_THAT(sent(), StartsWith(c.start));
        EXPECT_THAT(sent(), HasSubstr(c.finish));
        EXPECT_EQ(stamped(), c.uploads);
        if (c.uploads) {
            EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00").substr(0, 3003),
                      testsupport::readBytes(sessionFile()));
        }
        EXPECT_EQ(onScreen(kFileReceived), c.uploads);
        EXPECT_FALSE(term->blnUploadFlag);
        EXPECT_EQ(filed(), c.reports);
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_TRUE(onScreen(kAllDoneLine));
        const std::string log = testsupport::readBytes(data / "Log.txt");
        EXPECT_THAT(log, HasSubstr("Scripting"));
        for (const char* secret : {"s3cret", "next1", "qorvt"}) {
            EXPECT_THAT(log, Not(HasSubstr(secret)));
            for (const std::string& text : statuses) EXPECT_THAT(text, Not(HasSubstr(secret)));
        }
    }
}

TEST_F(EdiSystem, FailuresNameTheirStep) {
    struct Case {
        const char* mode;
        const char* transcript;
        const char* words;
        bool gatewaySettings;  // the gateway login and password come from the settings
        bool removeClaimFile;
        std::size_t reports;
        const char* lastStatus;  // before "An Error Occurred"
    };
    for (const Case& c :
         {Case{"S", "edi_system/refused_twice.json", "Log In", true, false, 0, "Alternate Password Failed"},
          Case{"SR", "edi_system/stops_at_password.json", "Log In using your password", false, false, 0,
               "Waiting for password request"},
          Case{"R", "edi_system/message_not_closed.json", "download the Message file", false, false, 2,
               "Downloading Message File"},
          Case{"S", "edi_system/no_upload.json", "send the claim file", false, true, 0, "Waiting for password request"}}) {
        SCOPED_TRACE(c.transcript);
        fresh();
        boardFile("bcl.txt", "BCL 1 ACCEPTED\r\n");
        boardFile("message.txt", "NO MESSAGES\r\n");
        if (c.gatewaySettings) {
            setText("EDIGatewayLogin", "gw7");
            setText("EDIGatewayPassword", "gwpass9");
        } else {
            settings().DeleteValue("EDIGatewayLogin");
            settings().DeleteValue("EDIGatewayPassword");
        }
        shared.TroubleshooterLogOn = true;
        Terminal& t = connect(transcript(c.transcript), c.mode);
        if (c.removeClaimFile) std::filesystem::remove(sessionFile());
        // No alternate password: the second attempt sends the password again.
        if (c.gatewaySettings) t.BBSNewPassword.clear();
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("OW"), Ending::LostConnection);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_TRUE(failureBoxFor(0, c.words)) << boxes()[0];
        ASSERT_GE(statuses.size(), 2u);
        EXPECT_EQ(statuses[statuses.size() - 2], c.lastStatus);
        EXPECT_EQ(statuses.back(), "An Error Occurred");
        EXPECT_FALSE(stamped());
        EXPECT_EQ(filed(), c.reports);
        const std::string log = testsupport::readBytes(data / "Log.txt");
        for (const char* secret : {"s3cret", "gwpass9"}) EXPECT_THAT(log, Not(HasSubstr(secret)));
    }
}

}  // namespace
}  // namespace qm::transmission::test
