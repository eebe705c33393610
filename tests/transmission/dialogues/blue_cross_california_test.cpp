// The Blue Cross of California dialogue (script code B3) against the
// simulated board: the batch ID by format and test/production, the upload
// and the request for acknowledgements or remittance files by mode, the
// board's "ERROR" and its silence, and the time-out words of each step.
#include <gtest/gtest.h>

#include <optional>

#include "transmission/dialogues/scripting2_test_support.h"

namespace qm::transmission::test {
namespace {

const std::string kAnsi107 = "ISA" + std::string(104, '*');
const std::string kAnsi106 = "ISA" + std::string(103, '*');

const std::string kWaiting = "Waiting for Blue Cross of CA to answer...";
const std::string kIdSent = "Sending Logon ID (Mailbox Number)";
const std::string kPasswordSent = "Sending Password";
const std::string kLogin = "\r\nB3USER\rb3pass\r";
const std::vector<std::string> kLoggedIn = {kWaiting, kIdSent, kPasswordSent};

std::vector<std::string> loggedInThen(std::vector<std::string> more) {
    std::vector<std::string> all = kLoggedIn;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

std::vector<std::string> sentThen(const char* testOrProduction) {
    return loggedInThen({testOrProduction, "Selecting ZModem Protocol", "Sending Claims", "Claims have been sent!"});
}

struct BlueCrossCalifornia : Scripting2Dialogue {
    // Dials with the transcript (its "{BID}" filled in), the claim file's
    // bytes (nullopt: the default file; "" no file at all) and the session's
    // test/production setting; the login goes in mixed case.
    Terminal& start(const std::string& transcriptName, const std::string& batchId, const std::string& mode,
                    const std::optional<std::string>& claimFile, const std::string& testProd) {
        Terminal& t = dialWith("blue_cross_california/" + transcriptName, mode, {{"BID", batchId}});
        if (claimFile && claimFile->empty())
            std::filesystem::remove(sessionFile());
        else if (claimFile)
            testsupport::writeBytes(sessionFile(), *claimFile);
        t.BBSLoginID = "b3User";
        t.BBSPassword = "B3Pass";
        t.TestProdFlag = testProd;
        return t;
    }
    void expectCommon(Terminal& t) {
        // The case changes stay in the terminal's variables.
        EXPECT_EQ(t.BBSLoginID, "B3USER");
        EXPECT_EQ(t.BBSPassword, "b3pass");
        EXPECT_FALSE(comm->Online());
        EXPECT_FALSE(t.controls["mnuTransfer"].enabled);
        expectSecretsKept(t, {"B3Pass", "b3pass"});
    }
};

TEST_F(BlueCrossCalifornia, TheBatchIdFollowsTheFormatAndTheTestSetting) {
    struct Case {
        std::optional<std::string> claimFile;
        const char* outBoxFormat;  // what the out-box set
        const char* testProd;
        const char* batchId;
        const char* modeStatus;
    };
    const Case cases[] = {
        {kAnsi107, "", "TEST", "PCBC4ANT", "Selecting Test Mode"},
        {kAnsi107, "", "P", "PCBC4ANP", "Selecting Production Mode"},
        // "ISA" but only 106 bytes: NSF.
        {kAnsi106, "", "TEST", "PROFNSFT", "Selecting Test Mode"},
        {kAnsi106, "", "test", "PROFNSFP", "Selecting Production Mode"},
        {std::nullopt, "", "", "PROFNSFP", "Selecting Production Mode"},
        // The out-box's format holds; the file is not looked at.
        {kAnsi107, "NSF", "TEST", "PROFNSFT", "Selecting Test Mode"},
        {std::string(200, 'C'), "ANSI", "P", "PCBC4ANP", "Selecting Production Mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batchId + std::string(" from ") + c.outBoxFormat + "/" + c.testProd);
        TearDown();
        SetUp();
        shared.CarrierFileFormat = c.outBoxFormat;
        completing();
        Terminal& t = start("send.json", c.batchId, "S", c.claimFile, c.testProd);
        const std::string claim = testsupport::readBytes(sessionFile());

        EXPECT_EQ(run("B3"), Ending::AllDone);
        const std::string announced = kLogin + "$$ADD ID=B3USER BID='" + c.batchId + "'\r";
        EXPECT_EQ(beforeHangUp().substr(0, announced.size()), announced);
        EXPECT_EQ(statuses, sentThen(c.modeStatus));
        EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00").substr(0, claim.size()), claim);
        EXPECT_TRUE(claimFileStamped());
        EXPECT_TRUE(prompter.calls().empty());
        // The format read from the file served this session only.
        EXPECT_EQ(shared.CarrierFileFormat, c.outBoxFormat);
        expectCommon(t);
    }
}

TEST_F(BlueCrossCalifornia, TranscriptsByMode) {
    const std::string kNoAcks = "** No New Acknowledgement Files to Download                        **";
    const std::string kNoEras = "** No New Remittance Advice Files to Download                      **";
    const std::string kStars = "*********************************************************************";
    struct Case {
        const char* transcript;
        const char* batchId;
        const char* mode;
        std::string bytes;  // what the board got before the hang-up (a transfer may add a little)
        std::vector<std::string> statuses;
        std::string screenLine;  // "" = no "No New" lines
        bool filed;  // the board's files were received and filed
        bool sent;
    };
    const std::string kAcks = "$$REQ ID=B3USER BID='ACKRPTS' ONEBATCH=N\r";
    const std::string kEras = "$$REQ ID=B3USER BID='ERABLUEX' ONEBATCH=N\r";
    const Case cases[] = {
        {"request_error.json", "ACKRPTS", "R", kLogin + kAcks,
         loggedInThen({"Downloading Files...", "No New Acknowledgements", "Logging off"}), kNoAcks, false, false},
        {"request_error.json", "ERABLUEX", "E", kLogin + kEras,
         loggedInThen({"Downloading Files...", "No New ERA Files", "Logging off"}), kNoEras, false, false},
        // Silence for ten seconds: the board is sending.
        {"request_silence.json", "ERABLUEX", "E", kLogin + kEras,
         loggedInThen({"Downloading Files...", "Downloading ERA Files", "Logging off"}), "", true, false},
        // Sends, then asks for the acknowledgements; "ERROR" comes split.
        {"send_then_error.json", "", "SR", kLogin + "$$ADD ID=B3USER BID='PROFNSFP'\r",
         loggedInThen({"Selecting Production Mode", "Selecting ZModem Protocol", "Sending Claims",
                       "Claims have been sent!", "Downloading Files...", "No New Acknowledgements", "Logging off"}),
         kNoAcks, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.mode);
        TearDown();
        SetUp();
        boardFile("ERA0101.835", "ISA*00*REMITTANCE~\r\n");
        completing();
        Terminal& t = start(c.transcript, c.batchId, c.mode, std::nullopt, "P");

        EXPECT_EQ(run("B3"), Ending::AllDone);
        if (c.sent || c.filed)
            EXPECT_EQ(beforeHangUp().substr(0, c.bytes.size()), c.bytes);
        else
            EXPECT_EQ(beforeHangUp(), c.bytes);
        EXPECT_EQ(statuses, c.statuses);
        if (!c.screenLine.empty()) {
            EXPECT_TRUE(onScreen(kStars + "\r\n" + c.screenLine + "\r\n" + kStars)) << screen;
        } else {
            EXPECT_FALSE(onScreen("No New"));
        }
        const std::vector<std::string> reports = {"ISA*00*REMITTANCE~\r\n"};
        EXPECT_EQ(filedReports(data), c.filed ? reports : std::vector<std::string>{});
        EXPECT_EQ(claimFileStamped(), c.sent);
        EXPECT_EQ(comm->Protocol, 5);
        EXPECT_FALSE(t.blnUploadFlag);
        EXPECT_TRUE(prompter.calls().empty());
        expectCommon(t);
    }
}

TEST_F(BlueCrossCalifornia, AMissingPromptOrClaimFileNamesItsStep) {
    struct Case {
        const char* transcript;
        const char* mode;
        bool claimFile;
        const char* words;
        std::vector<std::string> statuses;
    };
    const Case cases[] = {
        {"not_answering.json", "SR", true, "log in", {kWaiting, "An Error Occurred"}},
        {"silent_after_login.json", "SR", true, "Select Test\\Prod indicator",
         loggedInThen({"An Error Occurred"})},
        {"silent_after_add.json", "SR", true, "Send your claims",
         loggedInThen({"Selecting Production Mode", "An Error Occurred"})},
        {"silent_after_login.json", "R", true, "Download files", loggedInThen({"An Error Occurred"})},
        // No claim file: the upload is refused and nothing is reported sent.
        {"fed_no_transfer.json", "S", false, "Send your claims",
         loggedInThen({"Selecting Production Mode", "Selecting ZModem Protocol", "Sending Claims",
                       "An Error Occurred"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.mode);
        TearDown();
        SetUp();
        Terminal& t = start(c.transcript, "", c.mode, c.claimFile ? std::nullopt : std::optional<std::string>(""),
                            "P");
        prompter.reply(dlg::UserReply::OK);

        EXPECT_EQ(run("B3"), Ending::LostConnection);
        EXPECT_EQ(statuses, c.statuses);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_TRUE(failureBoxFor(0, c.words)) << boxes()[0];
        EXPECT_EQ(prompter.calls()[0].icon, dlg::Icon::Exclamation);
        EXPECT_FALSE(claimFileStamped());
        expectCommon(t);
    }
}

}  // namespace
}  // namespace qm::transmission::test
