// The Medicare system dialogue (PN, NJ, PA, BP) against the simulated
// board: the upload with "xs", the three report requests with their
// nothing-waiting lines, the log-off that never fails, and the failures.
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

struct MedicareSystem : DialogueOnLine {
};

// Must stay above the three notices: constants in one file are initialized in the order they are
// written, and the notices are built from this one.
const std::string kStars = "**************************************************************************";
// These notices are looked for on the screen as whole strings, so spaces and line breaks count.
// The neighbouring literals are joined by the compiler; a plus sign is needed only next to kStars.
const std::string kNoReports =
    "\r\n\r\n\r\n" + kStars + "\r\n" +
    "**                    No Reports!                                       **\r\n"
    "**      The Carrier has indicated to us that there are no 997 Reports   **\r\n"
    "** available at this time. This is usually caused by a delay in the     **\r\n"
    "** amount of time it takes to generate this report after you have       **\r\n"
    "** submitted claims. We recommend that you log back in and check your   **\r\n"
    "** mail ONLY in about an hour so that you will get this report.         **\r\n" +
    kStars + "\r\n\r\n\r\n";
// Opens with two line breaks where the other two notices have three, and its text line is wider
// than the frame. Both are part of the expected output.
const std::string kNoAnalysis =
    "\r\n\r\n" + kStars + "\r\n" +
    "**              No Submission Analysis report at this time!                          **\r\n" + kStars +
    "\r\n\r\n\r\n";
const std::string kNoEra = "\r\n\r\n\r\n" + kStars + "\r\n" +
                           "**                    No ERA files at this time                         **\r\n" + kStars +
                           "\r\n\r\n\r\n";

TEST_F(MedicareSystem, RunsEachModeFromTheLoginToTheLogOff) {
    struct Case {
        const char* code;
        const char* mode;
        const char* transcript;
        std::string start;   // the bytes the board got first
        std::string finish;  // ... and last
        bool uploads;
        std::size_t reports;
        std::vector<std::string> lines;  // shown on the screen
        std::vector<std::string> statuses;
    };
    // The cases are an upload alone, two reports that arrive with the third missing, and an upload
    // followed by three empty requests. Each uses another carrier code, and the failure test below
    // runs the fourth, PA. In the last case the first and third requests give the same status
    // text, so only the notices on the screen tell them apart.
    const std::vector<Case> cases{
        {"PN", "S", "medicare_system/send.json", "JDOE\rs3cret\r\r\nxs\r", "l\ry\r", true, 0, {},
         {"Attempting to log onto the Medicare system", "Waiting for password request", "Password has been sent",
          "Choosing to Transmit Claims", "Sending your claim file!", "Logging Off", "Completing Log Off"}},
        {"NJ", "R", "medicare_system/receive.json", "JDOE\rs3cret\r\r\nxack\r\n", "xr\r\n\r\nl\ry\r", false, 2, {kNoEra},
         {"Attempting to log onto the Medicare system", "Waiting for password request", "Password has been sent",
          "Choosing to Download Files", "Downloading Acknowledgement Report", "Waiting for start indicator",
          "Downloading Acknowledgement Reports", "Downloading Submission Analysis Report",
          "Waiting for start indicator", "Downloading Submission Analysis Reports", "Waiting for start indicator",
          "No Reports Available at this time", "Logging Off", "Completing Log Off"}},
        {"BP", "SR", "medicare_system/nothing_waiting.json", "JDOE\rs3cret\r\r\nxs\r",
         "xack\r\n\r\na\ry\rxr\r\n\r\nl\ry\r", true, 0, {kNoReports, kNoAnalysis, kNoEra},
         {"Attempting to log onto the Medicare system", "Waiting for password request", "Password has been sent",
          "Choosing to Transmit Claims", "Sending your claim file!", "Downloading Acknowledgement Report",
          "Waiting for start indicator", "No Reports Available at this time",
          "Downloading Submission Analysis Report", "Waiting for start indicator",
          "No Submission Analysis Report Available at this time", "Waiting for start indicator",
          "No Reports Available at this time", "Logging Off", "Completing Log Off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transcript);
        fresh();
        // Both reports lie on the board in every case, yet only the receive case expects them to
        // be filed; what is offered depends on the transcript.
        boardFile("ack.txt", "ISA*00*997 ACK\r\n");
        boardFile("analysis.txt", "SUBMISSION ANALYSIS\r\n");
        setNumber("Timeout", 10);  // Prompts may be slow to come under load; the time-outs are tested apart.
        // Needed for the check further down that Log.txt contains "Scripting".
        shared.TroubleshooterLogOn = true;
        connect(transcript(c.transcript), c.mode);
        EXPECT_EQ(run(c.code), Ending::AllDone);
        EXPECT_THAT(sent(), StartsWith(c.start));
        // Looks for these bytes anywhere in what was sent; it does not pin them to the very end.
        EXPECT_THAT(sent(), HasSubstr(c.finish));
        // Checked in both directions: a call that only receives must leave the claim file's row
        // unstamped.
        EXPECT_EQ(stamped(), c.uploads);
        if (c.uploads) {
            // The copy is cut to the claim file's 3003 bytes, so extra bytes after the end do not
            // matter.
            EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00").substr(0, 3003),
                      testsupport::readBytes(sessionFile()));
        }
        EXPECT_EQ(filed(), c.reports);
        for (const std::string& lines : c.lines) EXPECT_TRUE(onScreen(lines)) << lines;
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_TRUE(onScreen(kAllDoneLine));
        const std::string log = testsupport::readBytes(data / "Log.txt");
        // Shows that the log was really written; without it the password check would also pass on
        // an empty log.
        EXPECT_THAT(log, HasSubstr("Scripting"));
        EXPECT_THAT(log, Not(HasSubstr("s3cret")));
        for (const std::string& text : statuses) EXPECT_THAT(text, Not(HasSubstr("s3cret")));
    }
}

TEST_F(MedicareSystem, FailuresNameTheirStepButTheLogOffNeverFails) {
    struct Case {
        const char* mode;
        const char* transcript;
        const char* words;  // "" = no failure: the log-off completes
        bool removeClaimFile;
        bool uploaded;
    };
    // The second case loses its claim file before the run and fails at the upload. In the third
    // the line drops after the upload, and with empty words the run is expected to complete.
    for (const Case& c : {Case{"R", "medicare_system/era_not_answered.json", "get the acknowledgement report", false,
                               false},
                          Case{"S", "medicare_system/no_upload.json", "send the claim file", true, false},
                          Case{"S", "medicare_system/drops_after_upload.json", "", false, true}}) {
        SCOPED_TRACE(c.transcript);
        fresh();
        Terminal& t = connect(transcript(c.transcript), c.mode);
        // Done after connect() and before run(), so that the log-on still works and the upload is
        // the step that fails.
        if (c.removeClaimFile) std::filesystem::remove(sessionFile());
        // A reply is queued only where a box is expected; the case that completes must show none.
        if (*c.words) prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("PA"), *c.words ? Ending::LostConnection : Ending::AllDone);
        // The stamp belongs to the upload, so a line that drops afterwards does not take it back.
        EXPECT_EQ(stamped(), c.uploaded);
        if (*c.words) {
            // Stops here if the count is wrong, as the next line reads the first box by index.
            ASSERT_EQ(prompter.calls().size(), 1u);
            EXPECT_TRUE(failureBoxFor(0, c.words)) << boxes()[0];
            EXPECT_EQ(t.panels[2], "An Error Occurred");
        } else {
            EXPECT_TRUE(prompter.calls().empty());
            // The line was gone before the log-off command could be sent, yet the last status and
            // the completion line still appear as after a normal log-off.
            EXPECT_THAT(sent(), Not(HasSubstr("l\r")));
            EXPECT_EQ(statuses.back(), "Completing Log Off");
            EXPECT_TRUE(onScreen(kAllDoneLine));
        }
    }
}

}  // namespace
}  // namespace qm::transmission::test
