// The ZUZ BBS dialogue (UM) against the simulated board: the login by first
// and last name, the private upload and the report download by mode with
// real transfers, the early ends that leave the line up, and its failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "transmission/dialogues/board_checks.h"

namespace qm::transmission::test {
namespace {

struct ZuzBbs : BoardDialogue {};

const std::vector<std::string> kLogin = {"Attempting to log onto the ZUZ BBS", "we do not need graphics",
                                         "entering first name", "entering last name", "sending password",
                                         "password accepted"};
const std::vector<std::string> kUpload = {"choosing the upload option", "entering file name as AB050103.F00",
                                          "entering a blank description", "*** Sending Claim File ***",
                                          "waiting for verification"};
const std::vector<std::string> kAskReports = {"choosing to download reports", "choosing all valid reports"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const char* const kNoReports = "**                    No New Reports to be Downloaded!                  **";

TEST_F(ZuzBbs, LogsInByNameUploadsAndDownloadsByMode) {
    struct Case {
        const char* transcript;
        const char* mode;
        const char* login;
        int protocol;
        std::vector<std::string> statuses;
        int uploads;
        std::size_t reports;
        int protocolAfter;
    };
    const Case cases[] = {
        {"zuz_bbs/sr.json", "SR", "Ned Quarrow", 5,
         joined({kLogin, kUpload, kAskReports,
                 {"ready to download", "ready to receive in ZModem", "*** downloading reports ***",
                  "download finished", "Goodbye"}}),
         1, 1, 5},
        // A leading space: an empty first name, the rest as the last name.
        {"zuz_bbs/s_leading_space.json", "S", " Ned Quarrow", 5, joined({kLogin, kUpload, {"Goodbye"}}), 1, 0, 5},
        // Three words: the last two are the last name; no protocol question.
        {"zuz_bbs/r_three_word_name.json", "R", "Ned van Quarrow", 5,
         joined({kLogin, kAskReports,
                 {"ready to download", "*** downloading reports ***", "download finished", "Goodbye"}}),
         0, 1, 5},
        {"zuz_bbs/r_not_found.json", "R", "Ned Quarrow", 3,
         joined({kLogin, kAskReports, {"no reports found to be downloaded", "Goodbye"}}), 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.mode);
        nextCase();
        allowForTransfers();
        Terminal& t = dialBoard(c.transcript, c.mode, c.login);
        comm->Protocol = c.protocol;
        EXPECT_EQ(runWithoutBoxes("UM"), Ending::AllDone);
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(claimFilesOnBoard(), c.uploads);
        EXPECT_EQ(claimFileStamped(), c.uploads > 0);
        EXPECT_EQ(reportsFiled(), c.reports);
        // With nothing to fetch the dialogue leaves the flag as the set-up made it.
        if (c.uploads > 0 || c.reports > 0) {
            EXPECT_FALSE(t.blnUploadFlag);
        }
        EXPECT_EQ(comm->Protocol, c.protocolAfter);
        EXPECT_EQ(onScreen(kNoReports), c.reports == 0 && c.uploads == 0);
        expectCompleted();
    }
}

// A login ID without two names is refused before anything is sent; a board
// that refuses the names gets no password. Both leave the line up.
TEST_F(ZuzBbs, EndsEarlyWithTheLineUp) {
    struct Case {
        const char* transcript;
        const char* login;
        bool box;
        const char* sentToBoard;
    };
    const Case cases[] = {
        {"zuz_bbs/greeting_only.json", "", true, ""},
        {"zuz_bbs/greeting_only.json", "Ned", true, ""},
        {"zuz_bbs/greeting_only.json", "  Ned  ", true, ""},
        {"zuz_bbs/refused.json", "Ned Quarrow", false, "\r\nNed\rQuarrow\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.login + "]");
        nextCase();
        dialBoard(c.transcript, "SR", c.login);
        if (c.box) prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("UM"), Ending::LeftUp);
        EXPECT_TRUE(comm->Online());
        EXPECT_EQ(comm->UserControlMode, 15);
        EXPECT_FALSE(onScreen(kAllDoneLine));
        EXPECT_EQ(sent().substr(0, std::string(c.sentToBoard).size() + 1), c.sentToBoard);
        if (c.box) {
            ASSERT_EQ(prompter.calls().size(), 1u);
            EXPECT_EQ(prompter.calls()[0].title, "You have an incorrect BBS Login ID");
            EXPECT_NE(prompter.calls()[0].text.find("you would type 'Ned Quarrow' with the first and last name"),
                      std::string::npos);
            EXPECT_EQ(prompter.calls()[0].icon, dlg::Icon::None);
            EXPECT_EQ(std::find(statuses.begin(), statuses.end(), "Attempting to log onto the ZUZ BBS"),
                      statuses.end());
        } else {
            EXPECT_TRUE(prompter.calls().empty());
            EXPECT_TRUE(onScreen("**            The BBS Login ID You Used was Not Accepted                **"));
            EXPECT_TRUE(onScreen("**            The Quillmark will not be able to log in                  **"));
        }
        expectPasswordHidden();
    }
}

TEST_F(ZuzBbs, FailsNamingTheStepWords) {
    struct Case {
        const char* transcript;
        const char* words;
    };
    const Case cases[] = {
        {"zuz_bbs/greeting_only.json", "Log In"},
        {"zuz_bbs/no_file_prompt.json", "send the name of the file as AB050103.F00"},
        {"zuz_bbs/no_verification.json", "wait to see if the file passsed the initial testing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transcript);
        nextCase();
        dialBoard(c.transcript, "SR", "Ned Quarrow");
        comm->Protocol = 5;  // ZModem: the board's lrzsz runs through the relay
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("UM"), Ending::LostConnection);
        expectLostWhile(c.words);
        expectPasswordHidden();
    }
}

}  // namespace
}  // namespace qm::transmission::test
