// The CHAMPUS dialogue (CH) against the simulated board: upload and mailbox
// passes by mode with real transfers, several pending files, a refused
// login, time-outs and a dropped line.
#include "transmission/dialogues/payer_call.h"

namespace qm::transmission::test {
namespace {

// Plays CHAMPUS calls and checks them through the status texts, the out-box rows stamped as sent,
// the files the board holds and the number of reports filed. Each test prepares its case, places
// the call with a named transcript, then lets run("CH") play the dialogue. Tests that loop call
// nextCase first, and settings, extra out-box rows and board files are put in place after it and
// before the call. The helpers here add a second pending claim file and read back which files were
// stamped, so a test can tell one upload from two.
struct Champus : PayerCall {
    Terminal& call(const std::string& name, const std::string& mode, int protocol = 5) {
        return PayerCall::call("champus", name, mode, protocol);
    }
    // A second pending out-box row of AB, with its file.
    std::filesystem::path addPendingFile() {
        // The file is 2000 bytes of 'D' plus the 4 of "END2", 2004 in all, the length the upload
        // test compares. The distinct ending makes a cut-off transfer show.
        auto file = carrierFolder("AB") / "AB050104.F00";
        testsupport::writeBytes(file, std::string(2000, 'D') + "END2");
        // The row needs the same ABBR as the session's file and a status that does not start with
        // "SENT ", or stamped() would miss it or count it too early.
        db::Database(data).exec(
            "INSERT INTO STATUS (FILE, ABBR, PAYER, STATUS, SENT) VALUES ('AB050104.F00', 'AB', 'Anthem Test', "
            "'Waiting', '')",
            {});
        return file;
    }
    // The out-box files of AB stamped sent by this call.
    std::vector<std::string> stamped() {
        std::vector<std::string> files;
        // Rows under /archive/ are left out, and sorting by FILE gives a fixed order, so callers
        // can compare the whole list directly.
        for (const auto& row : db::Database(data)
                                   .queryAll("SELECT FILE FROM STATUS WHERE ABBR = 'AB' AND STATUS LIKE 'SENT %' "
                                             "AND FILE NOT LIKE '/archive/%' ORDER BY FILE")
                                   .rows)
            files.push_back(std::get<std::string>(row[0]));
        return files;
    }
};

// The status texts of a login that succeeds; the mode test puts them in front of each case's own.
const std::vector<std::string> kLogin{"Attempting to log onto the CHAMPUS system",
                                      "Logon has been sent, waiting for password request", "Logon Successful"};

// Takes the left list by value, so a shared list such as kLogin or pass can be reused unchanged. A
// bare braced list cannot be an operand of +, which is why the case table spells out the vector
// type.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Champus, UploadsAndEmptiesTheMailboxByMode) {
    struct Case {
        const char* transcript;
        const char* mode;
        int protocol;
        std::vector<std::string> statuses;  // after the login
        bool uploads;
        std::size_t reports;
    };
    // The texts for one file fetched from the mailbox. A further "Downloading Reports" followed by
    // "No Files Left in the Mailbox" ends the loop, so three files give 3 * 3 + 2 = 11 texts after
    // the login.
    const std::vector<std::string> pass{"Downloading Reports", "Downloading Available Files",
                                        "Received File: You've got Mail!"};
    const Case cases[] = {
        {"send_receive", "SR", 5,
         std::vector<std::string>{"Choosing to upload claims file", "Selecting ZModem", "Transmitting Claim File",
                                  "**** Transfer Completed Successfully ****"} +
             pass + std::vector<std::string>{"Downloading Reports", "No Files Left in the Mailbox"},
         true, 1},
        {"send", "S", 4,
         {"Choosing to upload claims file", "Transmitting Claim File", "**** Transfer Completed Successfully ****"},
         true, 0},
        {"three_files", "R", 5,
         pass + pass + pass + std::vector<std::string>{"Downloading Reports", "No Files Left in the Mailbox"}, false,
         3},
        {"empty_mailbox", "R", 5, {"Downloading Reports", "No Files Left in the Mailbox"}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.mode);
        nextCase();
        waitLongerAfterUploads();
        // All three files are offered in every case; how many are filed depends on the transcript,
        // so the empty mailbox case must still file none.
        for (const char* name : {"report1.txt", "report2.txt", "report3.txt"})
            boardFile(name, std::string("REPORT ") + name + "\r\n");
        call(c.transcript, c.mode, c.protocol);
        EXPECT_EQ(run("CH"), Ending::AllDone);
        EXPECT_EQ(statuses, kLogin + c.statuses);
        EXPECT_EQ(stamped(), c.uploads ? std::vector<std::string>{"AB050103.F00"} : std::vector<std::string>{});
        if (c.uploads) {
            // Just the first 3003 bytes are compared, so extra bytes at the end of the board's
            // copy are tolerated. A claim file longer than that could not match.
            EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00").substr(0, 3003),
                      testsupport::readBytes(sessionFile()));
        }
        EXPECT_EQ(reportsFiled(), c.reports);
        EXPECT_TRUE(bannerShown());
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_FALSE(comm->Online());
        expectPasswordKeptOut();
    }
}

// With several files allowed per call each pending file goes up once and
// is stamped; otherwise only the session's file goes.
TEST_F(Champus, SendsEachPendingFileWhenSeveralFilesMayGoInOneCall) {
    // Both rounds have the same two files pending, so the setting, with its matching transcript,
    // decides whether the second goes up.
    for (int disable : {0, 1}) {
        SCOPED_TRACE(disable);
        nextCase();
        waitLongerAfterUploads();
        setNumber("DisableMultipleFileSending", disable);
        addPendingFile();
        call(disable ? "one_file" : "two_files", "S");
        EXPECT_EQ(run("CH"), Ending::AllDone);
        if (disable) {
            EXPECT_EQ(stamped(), std::vector<std::string>{"AB050103.F00"});
            // The missing stamp alone would not show that the file stayed here, so the board's
            // folder is checked too.
            EXPECT_FALSE(std::filesystem::exists(boardFiles() / "AB050104.F00"));
        } else {
            EXPECT_EQ(stamped(), (std::vector<std::string>{"AB050103.F00", "AB050104.F00"}));
            EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050104.F00").substr(0, 2004),
                      std::string(2000, 'D') + "END2");
        }
        EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00").substr(0, 3003),
                  testsupport::readBytes(sessionFile()));
        EXPECT_TRUE(prompter.calls().empty());
    }
}

// A refusal is not treated as a lost connection: the run still ends in AllDone with the banner,
// after one box and with nothing stamped.
TEST_F(Champus, ARefusedLoginShowsItsBoxThenTheBanner) {
    call("refused", "SR");
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(run("CH"), Ending::AllDone);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Login incorrect received: Your password was not accepted by Champus. "
                                                "Please check your User ID and password and try again"});
    EXPECT_EQ(prompter.calls()[0].icon, dlg::Icon::None);
    EXPECT_TRUE(bannerShown());
    EXPECT_EQ(stamped(), std::vector<std::string>{});
    expectPasswordKeptOut();
}

TEST_F(Champus, TimeOutsAndADroppedLineNameTheirStep) {
    struct Case {
        const char* transcript;
        const char* mode;
        bool removeClaimFile;
        const char* words;
    };
    // The words follow the step the call had reached: login, password, upload menu, protocol
    // choice, mailbox or sending.
    const Case cases[] = {
        {"no_login_prompt", "SR", false, "Log In"},
        {"no_password_prompt", "SR", false, "log in to THIN"},
        {"no_upload_menu", "S", false, "navigate the upload menu"},
        {"no_protocol_menu", "S", false, "select a transfer protocol"},
        {"dropped_in_mailbox", "R", false, "download reports"},
        {"no_claim_file", "S", true, "send the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transcript);
        nextCase();
        call(c.transcript, c.mode, 4);
        // Done after the call is set up and before run, so the session meets the missing file only
        // when it comes to send it.
        if (c.removeClaimFile) std::filesystem::remove(sessionFile());
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("CH"), Ending::LostConnection);
        expectWarningNaming(c.words);
        // An empty list is expected even where the call failed late, so the claim file stays
        // pending.
        EXPECT_EQ(stamped(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace qm::transmission::test
