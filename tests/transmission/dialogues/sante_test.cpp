// The Sante dialogue (SE) against the simulated board: log-in, the menu walk
// to XModem, the upload with XModem CRC, the capture of the "v" answer into
// a dated owner-only file in the carrier folder, and the failures.
//
// lrzsz flushes the pseudo-terminal as it exits, which can drop a transfer's
// last bytes; the boards repeat them ("OO" after sz, an ACK after an XModem
// or YModem rz); their ZModem rz, which waits long for a lost "OO", is
// stopped after 5 seconds (the file is complete by then).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

#include "transmission/dialogue_support.h"

namespace qm::transmission::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Sante : DialogueOnLine {
    // The capture files in the carrier folder.
    std::vector<std::filesystem::path> captures() {
        static const std::regex name(R"(Sante-[0-9]{8}-[0-9]{6}\.txt)");
        std::vector<std::filesystem::path> out;
        for (const auto& entry : std::filesystem::directory_iterator(carrierFolder("AB")))
            if (std::regex_match(entry.path().filename().string(), name)) out.push_back(entry.path());
        return out;
    }
};

TEST_F(Sante, UploadsWithXModemCrcAndCapturesTheAnswerToView) {
    setNumber("Timeout", 10);  // Prompts may be slow to come under load; the time-outs are tested apart.
    shared.TroubleshooterLogOn = true;
    connect(transcript("sante/upload.json"), "S");
    EXPECT_EQ(run("SE"), Ending::AllDone);

    EXPECT_THAT(sent(), ::testing::StartsWith("JDOE\rs3cret\r\r\np\rx\ru\r\r\n"));
    EXPECT_THAT(sent(), HasSubstr("v\rx\r"));
    // XModem pads the last block; the claim file comes first, whole.
    EXPECT_EQ(testsupport::readBytes(boardFiles() / "claims.dat").substr(0, 3003), testsupport::readBytes(sessionFile()));
    EXPECT_EQ(comm->Protocol, 1);
    EXPECT_TRUE(stamped());
    EXPECT_EQ(statuses, (std::vector<std::string>{"Attempting to log in to Sante",
                                                  "Logon has been sent, waiting for password request", "Waiting...",
                                                  "Making sure protocol is Xmodem", "Preparing to upload file",
                                                  "Transfering Claims file"}));
    auto files = captures();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_THAT(testsupport::readBytes(files[0]), HasSubstr("Batch 4711 accepted, 1 file"));
    EXPECT_THAT(testsupport::readBytes(files[0]), Not(HasSubstr("Goodbye")));
    struct stat info {};
    ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(comm->CaptureFile().empty());
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_TRUE(onScreen(kAllDoneLine));
    std::string log = testsupport::readBytes(data / "Log.txt");
    EXPECT_THAT(log, HasSubstr("Scripting"));
    EXPECT_THAT(log, Not(HasSubstr("s3cret")));
    for (const std::string& text : statuses) EXPECT_THAT(text, Not(HasSubstr("s3cret")));
}

TEST_F(Sante, ATimeOutNamesItsStepAndEndsTheCapture) {
    struct Case {
        const char* transcript;
        const char* words;
        bool removeClaimFile;
        bool uploaded;
    };
    for (const Case& c : {Case{"sante/stops_at_protocol.json", "Change the Protocol to X-Modem", false, false},
                          Case{"sante/stops_before_transfer.json", "Transmit the Claim File", false, false},
                          Case{"sante/stops_before_transfer.json", "Transmit the Claim File", true, false},
                          Case{"sante/stops_after_view.json", "Log off", false, true}}) {
        SCOPED_TRACE(std::string(c.transcript) + (c.removeClaimFile ? " without a claim file" : ""));
        fresh();
        std::string session = transcript(c.transcript);
        if (c.removeClaimFile) {
            // The board announces the transfer at once; no claim file goes.
            session.replace(session.rfind(']'), 1, R"(, ["send", "transfer now.."]])");
        }
        Terminal& t = connect(session, "S");
        if (c.removeClaimFile) std::filesystem::remove(sessionFile());
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("SE"), Ending::LostConnection);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_TRUE(failureBoxFor(0, c.words)) << boxes()[0];
        EXPECT_EQ(t.panels[2], "An Error Occurred");
        EXPECT_EQ(stamped(), c.uploaded);
        EXPECT_TRUE(comm->CaptureFile().empty());
        EXPECT_EQ(captures().size(), c.uploaded ? 1u : 0u);
        if (c.uploaded) {
            EXPECT_THAT(testsupport::readBytes(captures()[0]), HasSubstr("Batch 4712 accepted"));
        }
        if (std::string(c.words) == "Transmit the Claim File") {
            EXPECT_EQ(statuses[statuses.size() - 2], "Transfering Claims file");
        }
    }
}

}  // namespace
}  // namespace qm::transmission::test
