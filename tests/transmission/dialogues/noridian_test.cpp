// The Noridian dialogue against the simulated board: each mode's transcript,
// the password the user chooses when the board demands one, and the
// failures that matter.
#include <gtest/gtest.h>

#include "board_plans.h"

namespace qm::transmission::test {
namespace {

// Plays scripted board sessions against the dialogue and checks what each one leaves behind:
// status lines, boxes, stored passwords, report rows and the state of the line. The fixture lays
// out two acknowledgement files for the board, and a helper splices transcript pieces into one
// session that has a password change in it. A test connects with a session and a mode, queues the
// user's answers, and only then runs the dialogue, which uses those answers up in order. Tests
// that loop over several password or failure cases rebuild the fixture for each one.
struct Noridian : PayerDialogue {
    void SetUp() override {
        PayerDialogue::SetUp();
        boardFile("ack.txt", "FILE ACK\r\n");
        boardFile("batch.txt", "BATCH ACK\r\n");
    }
    // The password change with `typed` as the new password, then `after`.
    static std::string change(const std::string& typed, std::initializer_list<const char*> after) {
        // The typed password takes the place of "@NEW@", so the script carries the same word the
        // test queues for the prompt. The pieces are then appended in list order: {"menu",
        // "change_files"} gives change, new_password, menu, change_files. An empty list ends the
        // script right after the new password.
        std::string session = joinPlans({transcript("noridian/change.json"),
                                         replaced(transcript("noridian/new_password.json"), "@NEW@", typed)});
        for (const char* piece : after)
            session = joinPlans({session, transcript(std::string("noridian/") + piece + ".json")});
        return session;
    }
};

// Compared whole with the box text, so a change of wording in the dialogue has to be made here
// too.
const char* const kNewPasswordPrompt =
    "Noridian would like you to select a new password. The new password has to be significantly different than "
    "your current password and be 8 characters long, and contain both alpha and numeric characters.";

TEST_F(Noridian, EachModeUploadsAndDownloadsAsItSays) {
    const std::vector<std::string> sending{"Attempting to log onto the Noridian system", "Logon Successful!",
                                           "Initiating Sending of Claims", "sending claims file",
                                           "File has been sent!"};
    // Works on a copy, so the "S" row still gets the list without "receiving files".
    auto andReceiving = [&] {
        auto all = sending;
        all.push_back("receiving files");
        return all;
    };
    // After the transcript pieces come whether claims are sent, how many reports arrive, and the
    // expected status lines. "E" expects exactly what "SR" does.
    const ModeCase cases[] = {
        {"S", {"login", "upload", "logoff"}, true, 0, sending},
        {"SR", {"login", "upload", "files"}, true, 2, andReceiving()},
        {"E", {"login", "upload", "files"}, true, 2, andReceiving()},
        {"R", {"login", "files"}, false, 2,
         {"Attempting to log onto the Noridian system", "Logon Successful!", "receiving files"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Terminal& t = runMode("noridian", "NO", c);
        // The banner needs both directions: "S" receives nothing and "R" sends nothing, so it
        // shows only for "SR" and "E".
        EXPECT_EQ(onScreen("**                    Your claim file has been sent!                    **"),
                  c.received > 0 && c.sends);
        EXPECT_EQ(comm->Protocol, 5);
        EXPECT_FALSE(t.blnUploadFlag);
    }
}

TEST_F(Noridian, TheUsersNewPasswordIsStoredOnceTheBoardTookIt) {
    struct Case {
        const char* mode;
        std::string session;
        std::size_t received;
        bool sends;
    };
    const Case cases[] = {
        {"R", change("N3wpass1", {"menu", "change_files"}), 1, false},
        {"S", change("N3wpass1", {"menu", "upload", "logoff"}), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // GoogleTest runs these two once per test, not per loop pass. Without them the second case
        // would start with N3wpass1 already stored by the first.
        TearDown();
        SetUp();
        Terminal& t = connect(c.session, c.mode);
        prompter.input("N3wpass1");
        EXPECT_EQ(run("WY"), Ending::AllDone);
        // Only the first password is replaced; the two after it keep their values.
        EXPECT_EQ(storedPasswords(data, "AB"), (std::vector<std::string>{"N3wpass1", "next1", "PW1"}));
        EXPECT_EQ(t.BBSPassword, "N3wpass1");
        EXPECT_EQ(t.loginCaption, "BBS Login: JDOE Password: ********");
        // Stops the test here if there was no box, since the lines below index the first call.
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, "Please select a new password");
        EXPECT_EQ(prompter.calls()[0].text, kNewPasswordPrompt);
        EXPECT_TRUE(prompter.calls()[0].masked);
        EXPECT_EQ(rowCount(data, "RPTS"), c.received);
        EXPECT_EQ(stamped(), c.sends);
        EXPECT_EQ(statuses[1], "Password has expired, switching to alternate");
        EXPECT_EQ(statuses[2], "Password has expired, incrementing last digit");
        expectNotShown(*this, statuses, "s3cret");
        expectNotShown(*this, statuses, "N3wpass1");
    }
}

TEST_F(Noridian, NoNewPasswordIsStoredUnlessTheBoardTookIt) {
    struct Case {
        const char* name;
        std::string session;
        std::optional<std::string> typed;  // nullopt: Cancel
        Ending ending;
        const char* words;                 // in the warning; nullptr: no warning
    };
    // Cancel and an empty entry both count as the user leaving, with no warning. In the third case
    // the password is sent but the script ends there, so the wait runs out and the old password
    // must stay.
    const Case cases[] = {
        {"cancelled", transcript("noridian/change.json"), std::nullopt, Ending::UserDisconnected, nullptr},
        {"empty", transcript("noridian/change.json"), "", Ending::UserDisconnected, nullptr},
        {"board silent after it", change("N3wpass1", {}), "N3wpass1", Ending::LostConnection,
         "choose the upload option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        setNumber("Timeout", 3);  // a prompt that is not coming
        Terminal& t = connect(c.session, "R");
        // Tests whether a value is present, not whether it has text: "" is still queued as an
        // entry, and only nullopt cancels.
        if (c.typed) prompter.input(*c.typed);
        else prompter.cancelInput();
        if (c.words) prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("ND"), c.ending);
        EXPECT_EQ(storedPasswords(data, "AB"), (std::vector<std::string>{"s3cret", "next1", "PW1"}));
        if (c.words) {
            // Call 0 is the password prompt, so the warning is call 1.
            EXPECT_EQ(prompter.calls().size(), 2u);
            expectWarningNames(1, c.words);
        } else {
            EXPECT_EQ(prompter.calls().size(), 1u);
            EXPECT_EQ(t.panels[2], "User disconnected");
        }
        EXPECT_FALSE(comm->Online());
        expectNotShown(*this, statuses, "s3cret");
    }
}

TEST_F(Noridian, ANewPasswordThatCannotBeStoredIsOfferedMasked) {
    const std::string typed = "N3w" + std::string(42, 'p');  // wider than BBSUSERPW
    connect(change(typed, {"menu", "change_files"}), "R");
    // The first entry answers the board's demand; the empty one answers the second box, which
    // offers the password that could not be stored.
    prompter.input(typed).input("");
    // A failed store does not fail the session: the board took the password, so the call runs to
    // its end.
    EXPECT_EQ(run("NA"), Ending::AllDone);
    EXPECT_EQ(storedPasswords(data, "AB"), (std::vector<std::string>{"s3cret", "next1", "PW1"}));
    expectOfferedMasked(1, typed);
}

TEST_F(Noridian, FailuresNameTheirStep) {
    struct Case {
        const char* name;
        std::string session;
        const char* mode;
        const char* words;
        std::size_t received;
    };
    // "[]" is a board that never speaks. With "files_silent" one report arrives before the
    // silence, and it must stay filed, hence the 1.
    const Case cases[] = {
        {"no login prompt", "[]", "R", "Log In", 0},
        {"no end of the list", plan("noridian", {"login", "files_silent"}), "R", "download reports", 1},
        {"no claim file",
         joinPlans({plan("noridian", {"login"}), R"([["expect", "1\r"], ["send", "Ready for file transfer\r\n"]])"}),
         "S", "send the claim file", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        setNumber("Timeout", 3);  // a prompt that is not coming
        connect(c.session, c.mode);
        // Removed before the run, so login and the upload choice still succeed and the failure
        // falls on the sending step.
        if (std::string(c.name) == "no claim file") std::filesystem::remove(sessionFile());
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("OR"), Ending::LostConnection);
        EXPECT_EQ(prompter.calls().size(), 1u);
        expectWarningNames(0, c.words);
        EXPECT_EQ(rowCount(data, "RPTS"), c.received);
        EXPECT_FALSE(comm->Online());
    }
}

}  // namespace
}  // namespace qm::transmission::test
