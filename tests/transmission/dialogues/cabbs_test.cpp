// The CABBS dialogue against the simulated board: each mode's transcript,
// the login's password recovery (rotation, swap with the alternate, expired
// password), and the failures that matter.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "board_plans.h"
#include "platform/fs/fs.h"

namespace qm::transmission::test {
namespace {

// Adds to the payer fixture one report for the board to offer and the means to script single login
// attempts.
struct Cabbs : PayerDialogue {
    void SetUp() override {
        // The base SetUp must run first: it removes the board's folder, and would take the report
        // with it.
        PayerDialogue::SetUp();
        boardFile("ack997.txt", "ISA*997 ACK\r\n");
    }
    // One login attempt with `password`, answered with `answer`.
    static std::string attempt(const std::string& password, const std::string& answer) {
        // The values go into the JSON text as they are, so a password or answer holding a quote or
        // a backslash must already be escaped for JSON.
        return replaced(replaced(transcript("cabbs/attempt.json"), "@PASSWORD@", password), "@ANSWER@", answer);
    }
    // Sets the two passwords a refused login can exchange. BBSPW2 is left alone, which is why the
    // tests expect "next1" there throughout.
    void storePasswords(const std::string& board, const std::string& alternate) {
        db::Database(data).exec("UPDATE CARRIER SET BBSUSERPW = ?, PASSWORD = ? WHERE CAR_ABBR = 'AB'",
                                {board, alternate});
    }
};

// The opening step of a scripted login, used once per session ahead of its attempts. In the raw
// string the \r stays two characters, for the JSON reader to turn into a CR.
const char* const kPlus = R"([["expect", "+\r"]])";
// The backslashes are doubled so that the JSON text holds the escapes \r\n; bare line ends are not
// allowed inside a JSON string.
const char* const kRefused = "Login Incorrect\\r\\n";
const char* const kAccepted = "Main selection:";

TEST_F(Cabbs, EachModeSubmitsAndFetchesAsItSays) {
    const std::vector<std::string> login{"Attempting to log onto the CABBS system",
                                         "Logon has been sent, waiting for password request",
                                         "Password has been sent",
                                         "Password accepted, proceeding to claims submission menu"};
    // Appends to a copy of the login's statuses, since runMode compares the complete list in order
    // and every mode logs in first.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = login;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<std::string> submission{"Claim Submission Menu", "Choosing ZMODEM protocol",
                                              "Choosing Production Mode", "Claims file has been sent!!!"};
    // In "SR" the mailbox is empty, so no mail status follows the submission and nothing is filed.
    // "E" runs the same submission and then finds one item, which adds both the status and a row.
    const ModeCase cases[] = {
        {"R", {"login", "mail_item", "item_a", "quit"}, false, 1, with({"Downloading Mail from Carrier"})},
        {"S", {"login", "claims", "report_view"}, true, 0, with(submission)},
        {"SR", {"login", "claims", "report_view", "menu", "mail_empty"}, true, 0, with(submission)},
        {"E", {"login", "claims", "report_view", "menu", "mail_item", "item_a", "quit"}, true, 1,
         with({"Claim Submission Menu", "Choosing ZMODEM protocol", "Choosing Production Mode",
               "Claims file has been sent!!!", "Downloading Mail from Carrier"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // runMode renews the fixture itself, so this loop needs no TearDown and SetUp of its own.
        Terminal& t = runMode("cabbs", "BS", c);
        EXPECT_EQ(t.blnUploadFlag, std::string(c.mode) == "S");  // the mail part clears it
        const auto listing = data / "CABBSMAIL.txt";
        // Only "S" never opens the mailbox, so it alone leaves no listing. The mode is made a
        // std::string because comparing it with the literal directly would compare pointers.
        EXPECT_EQ(std::filesystem::exists(listing), std::string(c.mode) != "S");
        if (std::filesystem::exists(listing)) {
            struct stat st {};
            ASSERT_EQ(::stat(listing.c_str(), &st), 0);
            // The mask drops the file type bits and leaves the permissions: the listing may be
            // read and written by its owner and by nobody else.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(testsupport::readBytes(listing).find("s3cret"), std::string::npos);
        }
    }
}

// The old file differs from the usual name in case only. Were its text still read, the "z" line
// would count as item 26, while the plan plays an empty mailbox.
TEST_F(Cabbs, AnOldListingIsReplaced) {
    testsupport::writeBytes(data / "CABBSMail.txt", "z * stale item\r\n");
    connect(plan("cabbs", {"login", "mail_empty"}), "R");
    EXPECT_EQ(run("NG"), Ending::AllDone);
    // Looked up without regard to case, because the new listing may stand under either spelling;
    // what matters is that the old text is gone.
    const auto found = fs::findCaseBlind(data, "CABBSMAIL.txt");
    ASSERT_TRUE(found);
    EXPECT_EQ(testsupport::readBytes(*found).find("stale"), std::string::npos);
    EXPECT_TRUE(prompter.calls().empty());
}

// The form of the refused password decides what is tried next. One that looks rotated is followed
// by its neighbours in the rotation, any other by the alternate from PASSWORD. Whichever the board
// takes ends up in BBSUSERPW.
TEST_F(Cabbs, ARefusedPasswordIsReplacedByItsKind) {
    struct Case {
        const char* name;
        std::string board, alternate;                    // stored BBSUSERPW and PASSWORD
        std::string session;                             // BBSPassword at the start
        std::vector<std::pair<std::string, bool>> tries; // the passwords sent and whether accepted
        std::vector<std::string> stored;                 // BBSUSERPW, BBSPW2, PASSWORD afterwards
        bool swapped;                                    // "trying alternate" shown
    };
    // In "blank in nine" the password ends in 5 without a "#": its first six characters are kept
    // and the digit before is added, giving "ABCD E#4". A plain password changes places with the
    // alternate, so "s3cret" moves to PASSWORD when "PW1" is taken; if "PW1" is refused too, a
    // second exchange restores the first order.
    const Case cases[] = {
        // A rotated password: the one before it (the board never took the
        // stored one), then the ones after it (a rotation never stored); the
        // one the board took is stored.
        {"rotated: the board never took it", "ABCDEF#4", "PW1", "ABCDEF#4",
         {{"ABCDEF#4", false}, {"ABCDEF#3", true}}, {"ABCDEF#3", "next1", "PW1"}, false},
        {"rotated: a rotation never stored", "ABCDEF#3", "PW1", "ABCDEF#3",
         {{"ABCDEF#3", false}, {"ABCDEF#2", false}, {"ABCDEF#4", true}}, {"ABCDEF#4", "next1", "PW1"}, false},
        {"blank in nine", "ABCD EFG5", "PW1", "ABCD EFG5", {{"ABCD EFG5", false}, {"ABCD E#4", true}},
         {"ABCD E#4", "next1", "PW1"}, false},
        {"plain: the alternate", "s3cret", "PW1", "s3cret", {{"s3cret", false}, {"PW1", true}},
         {"PW1", "next1", "s3cret"}, true},
        {"the default: the alternate", "plumv!47", "PW1", "plumv!47", {{"plumv!47", false}, {"PW1", true}},
         {"PW1", "next1", "plumv!47"}, true},
        {"swapped back", "s3cret", "PW1", "s3cret", {{"s3cret", false}, {"PW1", false}, {"s3cret", true}},
         {"s3cret", "next1", "PW1"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::string session = kPlus;
        // Each try becomes one scripted attempt, so the board expects the passwords in exactly
        // this order. The last is the accepted one, and the empty mailbox then lets the session
        // finish.
        for (const auto& [password, accepted] : c.tries)
            session = joinPlans({session, attempt(password, accepted ? kAccepted : kRefused)});
        session = joinPlans({session, transcript("cabbs/mail_empty.json")});
        storePasswords(c.board, c.alternate);
        Terminal& t = connect(session, "R");
        // Set after connect, so that the login starts with the case's password.
        t.BBSPassword = c.session;
        EXPECT_EQ(run("ME"), Ending::AllDone);
        EXPECT_EQ(storedPasswords(data, "AB"), c.stored);
        // The terminal must hold the password that worked, as the row does.
        EXPECT_EQ(t.BBSPassword, c.tries.back().first);
        const bool alternate = std::find(statuses.begin(), statuses.end(),
                                         "Password was incorrect, trying alternate") != statuses.end();
        EXPECT_EQ(alternate, c.swapped);
        EXPECT_TRUE(prompter.calls().empty());
        // Refused passwords are checked as well as the accepted one, since a refused one may still
        // be valid elsewhere in the rotation or as the alternate.
        for (const auto& [password, accepted] : c.tries) expectNotShown(*this, statuses, password);
    }
}

// Starting from "#3" the login tries 2, 4 and 5, and the fourth refusal ends it. "longpassword",
// 12 characters, would not fit into PASSWORD, so there is no exchange and one refusal is enough.
TEST_F(Cabbs, TheLoginGivesUpWhereItWouldLoseAPassword) {
    struct Case {
        const char* name;
        std::string board;
        std::vector<std::string> tries;  // each refused
    };
    const Case cases[] = {
        {"four refusals", "ABCDEF#3", {"ABCDEF#3", "ABCDEF#2", "ABCDEF#4", "ABCDEF#5"}},
        {"board password wider than the alternate's field", "longpassword", {"longpassword"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::string session = kPlus;
        for (const auto& password : c.tries) session = joinPlans({session, attempt(password, kRefused)});
        storePasswords(c.board, "PW1");
        Terminal& t = connect(session, "R");
        t.BBSPassword = c.board;
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("MA"), Ending::LostConnection);
        // The row is as it was before the call: passwords that were only tried leave no mark on
        // it.
        EXPECT_EQ(storedPasswords(data, "AB"), (std::vector<std::string>{c.board, "next1", "PW1"}));
        EXPECT_EQ(prompter.calls().size(), 1u);
        // The box names "transmit" although the mode is "R", because the session fails in the
        // login, before it reaches the mail.
        expectWarningNames(0, "transmit");
        EXPECT_FALSE(comm->Online());
        for (const auto& password : c.tries) expectNotShown(*this, statuses, password);
    }
}

// A password without a rotation suffix gets "#0" first, so "s3cret" becomes "s3cret#0". If the
// board refuses that one, the digit goes up and "s3cret#1" is stored.
TEST_F(Cabbs, AnExpiredPasswordIsRotatedAndStoredOnceUpdated) {
    struct Case {
        const char* name;
        std::vector<const char*> pieces;
        const char* mode;
        bool downloadOnly;
        std::string stored;
    };
    const Case cases[] = {
        {"taken", {"expired", "updated", "mail_empty"}, "R", false, "s3cret#0"},
        {"first one refused", {"expired", "new_refused", "updated", "mail_empty"}, "R", false, "s3cret#1"},
        {"download only", {"expired", "updated", "mail_empty"}, "SR", true, "s3cret#0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string session = plan("cabbs", c.pieces);
        Terminal& t = connect(session, c.mode);
        // Together with mode "SR" this shows that the menu's choice wins over the mode: the
        // session goes to the mail and the claim file is not stamped as sent.
        t.controls["mnuDownloadOnly"].checked = c.downloadOnly;
        EXPECT_EQ(run("NH"), Ending::AllDone);
        EXPECT_EQ(storedPasswords(data, "AB"), (std::vector<std::string>{c.stored, "next1", "PW1"}));
        // The terminal keeps its own copy of the carrier's row, which must follow the database.
        EXPECT_EQ(t.row.BBSUSERPW.value_or(""), c.stored);
        EXPECT_EQ(t.loginCaption, "BBS Login: JDOE Password: ********");
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Password has expired, incrementing last digit"),
                  statuses.end());
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Password Updated Successfully"), statuses.end());
        EXPECT_FALSE(stamped());
        EXPECT_TRUE(prompter.calls().empty());
        expectNotShown(*this, statuses, c.stored);
    }
}

// The new password is in the carrier's row before the board is given it:
// a line lost before the board says it took it leaves the row holding it,
// and a refused login tries the one before it.
TEST_F(Cabbs, ANewPasswordIsStoredBeforeTheBoardIsGivenIt) {
    // The plan stops after the expiry, so the board never answers the new password and the session
    // ends on its timeout.
    Terminal& t = connect(plan("cabbs", {"expired"}), "R");
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(run("NH"), Ending::LostConnection);
    EXPECT_EQ(storedPasswords(data, "AB"), (std::vector<std::string>{"s3cret#0", "next1", "PW1"}));
    EXPECT_EQ(t.row.BBSUSERPW.value_or(""), "s3cret#0");
    // Storing worked, so the box that offers an unsaved password must not appear; the loss of
    // connection is the only thing to report.
    for (const auto& c : prompter.calls()) EXPECT_NE(c.title, "New password not saved");
    expectNotShown(*this, statuses, "s3cret#0");
}

// An empty list of pieces gives the plan "[]", a board that answers the call and then says
// nothing.
TEST_F(Cabbs, FailuresDuringTheSession) {
    struct Case {
        const char* name;
        std::vector<const char*> pieces;
        const char* mode;
        Ending ending;
        const char* words;  // in the warning; nullptr: no box
    };
    const Case cases[] = {
        {"silent board", {}, "S", Ending::LostConnection, "transmit"},
        {"no mail menu", {"login"}, "R", Ending::LostConnection, "download mail"},
        // The user has hung up: no step waits on the ended call.
        {"disconnected", {}, "S", Ending::UserDisconnected, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string session = plan("cabbs", c.pieces);
        // Must follow SetUp, which sets the longer timeout meant for prompts after a transfer.
        setNumber("Timeout", 3);  // a prompt that is not coming
        Terminal& t = connect(session, c.mode);
        // A disconnected session gets no reply prepared, as no box may be shown for a hang-up the
        // user asked for.
        if (!c.words) t.UserDisconnected = true;
        else prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("VT"), c.ending);
        if (c.words) {
            EXPECT_EQ(prompter.calls().size(), 1u);
            expectWarningNames(0, c.words);
        } else {
            EXPECT_TRUE(prompter.calls().empty());
            EXPECT_EQ(t.panels[2], "User disconnected");
        }
        EXPECT_FALSE(comm->Online());
        // An empty name means that no capture is left open, however the session ended.
        EXPECT_TRUE(comm->CaptureFile().empty());
    }
}

// A mail item whose prompt never comes ends the session with the warning:
// nothing more is sent and no completion banner follows.
TEST_F(Cabbs, AFailedMailItemEndsTheSession) {
    // The board takes the choice of an item and then stops at a page prompt, so the prompt for the
    // download never comes.
    connect(joinPlans({plan("cabbs", {"login", "mail_item"}), R"([["expect", "6\r"], ["send", "Enter page :"]])"}),
            "R");
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(run("BS"), Ending::LostConnection);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Warning: Loss of connection detected");
    EXPECT_FALSE(onScreen(kAllDoneLine));
    EXPECT_EQ(sent().find("q\r"), std::string::npos) << sent();
    EXPECT_FALSE(comm->Online());
}

TEST_F(Cabbs, AMissingClaimFileIsNotSent) {
    // The script goes through every menu up to the upload prompt, so that the missing file is met
    // at the upload itself. It ends there, with no step that would receive a file.
    expectNoClaimFileSent(joinPlans({transcript("cabbs/login.json"),
                                     R"([["expect", "3\r"], ["send", "\r\nClaims selection:"], ["expect", "1\r"],
                                         ["send", "\r\nProtocol Selection:"], ["expect", "3\r"],
                                         ["send", "\r\nTest or production selection:"], ["expect", "1\r"],
                                         ["send", "\r\nBegin your upload fed4 "]])"}),
                          "BS");
}

}  // namespace
}  // namespace qm::transmission::test
