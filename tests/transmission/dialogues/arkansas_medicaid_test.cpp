// The Arkansas Medicaid dialogue (script code AD) against the simulated
// board: sending and receiving by mode with the upload flag set for each
// transfer, the board's "No Files", and the time-out words of each step.
#include <gtest/gtest.h>

#include "transmission/dialogues/scripting2_test_support.h"

namespace qm::transmission::test {
namespace {

const std::string kWaiting = "Waiting for Arkansas Mediciad to answer...";
const std::string kLogin = "ADUSER\radpass\r";

struct ArkansasMedicaid : Scripting2Dialogue {
    Terminal& start(const std::string& transcriptName, const std::string& mode) {
        boardFile("RA0101.TXT", "REMITTANCE ONE\r\n");
        boardFile("RA0102.TXT", "REMITTANCE TWO\r\n");
        Terminal& t = dialWith("arkansas_medicaid/" + transcriptName, mode);
        t.BBSLoginID = "ADUSER";
        t.BBSPassword = "adpass";
        return t;
    }
};

TEST_F(ArkansasMedicaid, TranscriptsByMode) {
    struct Case {
        const char* transcript;
        const char* mode;
        bool flagBefore;  // the upload flag as the session started
        std::string bytes;
        std::vector<std::string> statuses;
        bool sent;
        bool filed;  // the board's files were received and filed
    };
    const Case cases[] = {
        // The flag is set for the upload and cleared for the download whatever
        // it was: the claim file is stamped and the reports are filed.
        {"board.json", "SR", false, kLogin + "s\r", {kWaiting, "Sending Claims", "Claims have been sent!"}, true, true},
        {"board.json", "S", false, kLogin + "s\r", {kWaiting, "Sending Claims", "Claims have been sent!"}, true, false},
        {"board.json", "R", true, kLogin + "r\r", {kWaiting}, false, true},
        {"no_files.json", "R", true, kLogin + "r\rg\ry\r", {kWaiting, "No reports found to download"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.mode);
        TearDown();
        SetUp();
        completing();
        Terminal& t = start(c.transcript, c.mode);
        t.blnUploadFlag = c.flagBefore;
        // The upload sets ZModem; a receive-only session keeps the line's protocol.
        comm->Protocol = c.sent ? 1 : 5;

        EXPECT_EQ(run("AD"), Ending::AllDone);
        const std::string got = beforeHangUp();
        EXPECT_EQ(got.substr(0, c.bytes.size()), c.bytes);
        EXPECT_EQ(got.substr(got.size() - 4), "g\ry\r");
        EXPECT_EQ(got.find("r\r", kLogin.size()) != std::string::npos, std::string(c.mode) != "S");
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(claimFileStamped(), c.sent);
        if (c.sent) {
            EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00").substr(0, 3003),
                                  testsupport::readBytes(sessionFile()));
        }
        const std::vector<std::string> reports = {"REMITTANCE ONE\r\n", "REMITTANCE TWO\r\n"};
        EXPECT_EQ(filedReports(data), c.filed ? reports : std::vector<std::string>{});
        EXPECT_EQ(onScreen("Carrier says no reports"), std::string(c.transcript) == "no_files.json");
        EXPECT_EQ(comm->Protocol, 5);
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_TRUE(onScreen(kAllDoneLine));
        EXPECT_FALSE(comm->Online());
        EXPECT_FALSE(t.controls["mnuTransfer"].enabled);
        expectSecretsKept(t, {"adpass"});
    }
}

TEST_F(ArkansasMedicaid, AMissingPromptOrClaimFileNamesItsStep) {
    struct Case {
        const char* transcript;
        const char* mode;
        const char* words;
        std::vector<std::string> statuses;
    };
    const Case cases[] = {
        {"silent.json", "SR", "log in", {kWaiting, "An Error Occurred"}},
        {"no_password_prompt.json", "SR", "send a password", {kWaiting, "An Error Occurred"}},
        {"no_command_prompt.json", "SR", "choose the send command", {kWaiting, "An Error Occurred"}},
        {"no_command_prompt.json", "R", "recieve reports", {kWaiting, "An Error Occurred"}},
        {"no_list.json", "R", "Download Reports", {kWaiting, "An Error Occurred"}},
        {"no_prompt_after_upload.json", "S", "log off after the file was sent",
         {kWaiting, "Sending Claims", "Claims have been sent!", "An Error Occurred"}},
        // No claim file: the upload is refused, nothing is reported sent.
        {"send_refused.json", "S", "choose the send command", {kWaiting, "Sending Claims", "An Error Occurred"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.mode);
        TearDown();
        SetUp();
        Terminal& t = start(c.transcript, c.mode);
        if (std::string(c.transcript) == "send_refused.json") std::filesystem::remove(sessionFile());
        prompter.reply(dlg::UserReply::OK);

        EXPECT_EQ(run("AD"), Ending::LostConnection);
        EXPECT_EQ(statuses, c.statuses);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_TRUE(failureBoxFor(0, c.words)) << boxes()[0];
        EXPECT_FALSE(comm->Online());
        expectSecretsKept(t, {"adpass"});
    }
}

}  // namespace
}  // namespace qm::transmission::test
