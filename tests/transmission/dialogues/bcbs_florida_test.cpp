// The BCBS of Florida dialogue (FM) against the simulated board: command
// files and transfers by mode and protocol, the command files' privacy and
// removal, the out-box stamped only by the claim file, and its failures.
#include <sys/stat.h>

#include <map>

#include "transmission/dialogues/payer_call.h"

namespace qm::transmission::test {
namespace {

namespace stdfs = std::filesystem;

// Runs script FM while a timer samples the carrier folder, because the command files exist only
// during the run and cannot be examined afterwards. call() prepares the board's reports, dials and
// starts the timer; look() then notes the permissions of what it finds in seen. After run() the
// tests compare the statuses, the files the board received, the out-box row and what is left in
// the carrier folder. The timer must be running before run() starts and must be removed before the
// base fixture is torn down.
struct BcbsFlorida : PayerCall {
    // The command folders and files seen in the carrier folder during the run, with their modes.
    std::map<std::string, unsigned> seen;
    // The timer's id; 0 means that no timer is set.
    int watcher = 0;

    // The timer's callback holds this fixture's pointer, so it is removed while the loop is still
    // there. Setting the id to 0 keeps a second call from removing it twice.
    void TearDown() override {
        if (watcher && loop) loop->removeTimer(watcher);
        watcher = 0;
        PayerCall::TearDown();
    }
    // Empties seen first, since a test calls this once per case and entries from the case before
    // would otherwise satisfy the checks. The four reports laid out here are the four that a
    // receiving session must file.
    Terminal& call(const std::string& name, const std::string& mode, int protocol) {
        seen.clear();
        for (const char* report : {"ack.997", "era.835", "rejects.txt", "status.277"})
            boardFile(report, std::string("REPORT ") + report + "\r\n");
        Terminal& t = PayerCall::call("bcbs_florida", name, mode, protocol);
        // The board starts each receive once the upload before it is over:
        // the dialogue's pauses leave it the time.
        t.secondLength = std::chrono::milliseconds(100);
        t.ProtocolNumber = protocol;
        t.ProtocolName = protocolWord(protocol);
        // Sampling every 10 ms can miss a file that comes and goes between two looks. The tests
        // therefore insist on finding just the folder and LOGON, and judge other files if they
        // were seen.
        watcher = loop->addTimer(std::chrono::milliseconds(10), true, [this] { look(); });
        return t;
    }
    void look() {
        for (const auto& folder : namesIn(carrierFolder("AB"))) {
            // rfind with position 0 can match only at the start of the name, so this skips every
            // entry that does not begin with the prefix.
            if (folder.filename().string().rfind(".commands-", 0) != 0) continue;
            // The folder goes under a fixed key, so the test can look it up without knowing the
            // rest of its name.
            record("(folder)", folder);
            for (const auto& file : namesIn(folder)) record(file.filename().string(), file);
        }
    }
    // The entries of a folder that may vanish meanwhile.
    static std::vector<stdfs::path> namesIn(const stdfs::path& folder) {
        std::vector<stdfs::path> paths;
        std::error_code ec;
        // The error_code forms do not throw: a folder that vanishes, before or during the walk,
        // ends the loop and the paths gathered so far are returned.
        for (stdfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            paths.push_back(it->path());
        return paths;
    }
    void record(const std::string& name, const stdfs::path& path) {
        struct stat st {};
        // The mask drops the file type bits, so a regular file with mode 0100600 is kept as 0600.
        // A file that is gone by now adds nothing, and a later look replaces the mode noted
        // earlier.
        if (::stat(path.c_str(), &st) == 0) seen[name] = st.st_mode & 0777;
    }
    // Everything left in the carrier folder besides the claim file.
    std::vector<std::string> leftInCarrierFolder() {
        std::vector<std::string> names;
        // The iterator also returns names that begin with a dot, so a command folder left behind
        // would be listed. Unlike namesIn, this form throws if the carrier folder cannot be
        // opened.
        for (const auto& entry : stdfs::directory_iterator(carrierFolder("AB")))
            if (entry.path().filename() != "AB050103.F00") names.push_back(entry.path().filename().string());
        return names;
    }
    // The start of a file the board received (XModem pads what it moves).
    std::string boardGot(const std::string& name, const std::string& expected) {
        // A file shorter than expected is not padded out here, so the caller's comparison still
        // fails on a truncated transfer.
        return testsupport::readBytes(boardFiles() / name).substr(0, expected.size());
    }
};

const char* const kRequestStatuses[] = {"File has been sent, asking for aknowledgement report", "Asking for ERA File",
                                        "Asking for Rejection File", "Asking for Claim Status Response File"};
// Each pair is the name of a request file and its exact contents, line end included.
const char* const kRequestFiles[][2] = {
    {"OBTAIN.997", "$BCBSF$ OBTAIN EDI TRANTYPE=FAK EOR=CRLF $BCBSF$\r\n"},
    {"OBTAIN.835", "$BCBSF$ OBTAIN EDI ALL TRANTYPE=ERN $BCBSF$\r\n"},
    {"OBTAIN.REJ", "$BCBSF$ OBTAIN REJ TRANTYPE=REJ $BCBSF$\r\n"},
    {"OBTAIN.277", "$BCBSF$ OBTAIN EDI TRANTYPE=ECS $BCBSF$\r\n"},
};

TEST_F(BcbsFlorida, SendsCommandFilesAndTransfersByModeAndProtocol) {
    struct Case {
        const char* transcript;
        const char* mode;
        int protocol;
        bool changesProtocol;  // a "protocol" file is sent
        int protocolAfter;
    };
    // The XModem row is the exception: it starts with protocol 2, sends no "protocol" file and
    // ends with protocol 1. The other rows send the file and keep their number.
    const Case cases[] = {
        {"send_receive_zmodem", "SR", 5, true, 5},
        {"send_xmodem", "S", 2, false, 1},
        {"send_ymodem", "S", 4, true, 4},
        {"receive_zmodem", "R", 5, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.mode);
        nextCase();
        Terminal& t = call(c.transcript, c.mode, c.protocol);
        EXPECT_EQ(run("FM"), Ending::AllDone);
        // SR is neither "R" nor "S", so both flags are true and both halves of the expectations
        // apply.
        const bool sends = std::string(c.mode) != "R", receives = std::string(c.mode) != "S";

        std::vector<std::string> expected{"Waiting for BCBS of Florida (+++).....", "Received Acknowledgement...",
                                          "Waiting 15 seconds...", "Attempting to Log On to BCBS of Florida's BBS",
                                          "Logon has been sent, Changing to " + t.ProtocolName + " protocol"};
        if (sends)
            for (const char* s : {"Submitting request to send claims", "Sending your claims file",
                                  "File Sent:Waiting 25 seconds..."})
                expected.push_back(s);
        // Mode S has no "Logging off" status, which agrees with the check below that no LOGOFF
        // file reached the board.
        if (receives) {
            for (const char* s : kRequestStatuses) expected.push_back(s);
            expected.push_back("Logging off");
        }
        EXPECT_EQ(statuses, expected);

        // What the board received, file by file.
        const std::string logon = "$BCBSF$ LOGON JDOE s3cret $BCBSF$\r\n";
        EXPECT_EQ(boardGot("LOGON", logon), logon);
        // The screen shows eight asterisks where the file just compared carries the real password.
        // The mask is not the password's own length.
        EXPECT_TRUE(onScreen("Sending Command: $BCBSF$ LOGON JDOE ******** $BCBSF$"));
        EXPECT_TRUE(onScreen("Logon Sent"));
        const std::string change = "$BCBSF$ SET PROTOCOL " + t.ProtocolName + " $BCBSF$\r\n";
        if (c.changesProtocol) {
            EXPECT_EQ(boardGot("protocol", change), change);
        }
        // Checked in both directions, so a "protocol" file sent needlessly fails the XModem case
        // too.
        EXPECT_EQ(stdfs::exists(boardFiles() / "protocol"), c.changesProtocol);
        EXPECT_EQ(comm->Protocol, c.protocolAfter);
        if (sends) {
            EXPECT_EQ(boardGot("SUBMIT.837", "$BCBSF$ SUBMIT EDI $BCBSF$\r\n"), "$BCBSF$ SUBMIT EDI $BCBSF$\r\n");
            const std::string claims = testsupport::readBytes(sessionFile());
            EXPECT_EQ(boardGot("AB050103.F00", claims), claims);
            // Just the first five characters are compared, so the test does not depend on what
            // follows the word in the row.
            EXPECT_EQ(sessionRowStatus().substr(0, 5), "SENT ");
        } else {
            EXPECT_FALSE(stdfs::exists(boardFiles() / "SUBMIT.837"));
            EXPECT_EQ(sessionRowStatus(), "Waiting");  // command files never stamp the out-box
        }
        for (const auto& request : kRequestFiles) {
            EXPECT_EQ(stdfs::exists(boardFiles() / request[0]), receives) << request[0];
            if (receives) {
                EXPECT_EQ(boardGot(request[0], request[1]), request[1]);
            }
        }
        EXPECT_EQ(stdfs::exists(boardFiles() / "LOGOFF"), receives);
        const std::string logoff = "$BCBSF$ LOGOFF EOR=CRLF $BCBSF$\r\n";
        if (receives) {
            EXPECT_EQ(boardGot("LOGOFF", logoff), logoff);
        }
        EXPECT_EQ(reportsFiled(), receives ? 4u : 0u);

        // The command files were private while they lived and are gone now.
        EXPECT_EQ(seen.at("(folder)"), 0700u);
        EXPECT_EQ(seen.at("LOGON"), 0600u);
        for (const auto& [name, mode] : seen) EXPECT_TRUE(mode == 0600u || name == "(folder)") << name;
        EXPECT_TRUE(leftInCarrierFolder().empty()) << testing::PrintToString(leftInCarrierFolder());
        EXPECT_TRUE(bannerShown());
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_FALSE(comm->Online());
        expectPasswordKeptOut();
    }
}

// A line found down after the greeting ends with the banner and writes no command file.
TEST_F(BcbsFlorida, ALineDownAfterTheGreetingCompletesWithoutCommandFiles) {
    call("dropped_after_greeting", "SR", 5);
    EXPECT_EQ(run("FM"), Ending::AllDone);
    // The timer was running for the whole session, so an empty map means that no look found a
    // command folder. The check of the carrier folder below covers what remains at the end.
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_TRUE(bannerShown());
    EXPECT_TRUE(leftInCarrierFolder().empty());
}

TEST_F(BcbsFlorida, FailuresNameTheStepAndRemoveTheCommandFiles) {
    struct Case {
        const char* transcript;
        const char* mode;
        int protocol;
        bool removeClaimFile;
        const char* words;
    };
    // The three rows fail at different points: before the logon, after it, and at the claim file
    // itself. The last one removes the claim file after dialing, so the call succeeds and the
    // upload is what fails.
    const Case cases[] = {
        {"no_greeting", "SR", 5, false, "log in( We did not receive our expected +++). "},
        {"dropped_after_logon", "SR", 5, false, "send the transmit request file"},
        {"no_claim_file", "S", 1, true, "send your claim file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transcript);
        nextCase();
        call(c.transcript, c.mode, c.protocol);
        if (c.removeClaimFile) stdfs::remove(sessionFile());
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("FM"), Ending::LostConnection);
        expectWarningNaming(c.words);
        // Clean-up must also happen when the session breaks off, since the LOGON file holds the
        // password.
        EXPECT_TRUE(leftInCarrierFolder().empty()) << testing::PrintToString(leftInCarrierFolder());
        expectPasswordKeptOut();
    }
}

}  // namespace
}  // namespace qm::transmission::test
