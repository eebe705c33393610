// The GHI dialogue (G3) against the simulated board: the upload name, the
// protocol menu answer by the carrier's protocol, a real upload in every
// mode, a refused password and time-outs.
#include "common/date_time.h"
#include "transmission/dialogues/payer_call.h"

namespace qm::transmission::dialogues {
// Declared here because the tests call it directly. The parameter types must stay those of the
// definition, or the test program does not link.
std::string ghiUploadName(const common::DateTime& at, std::string_view loginId);
}

namespace qm::transmission::test {
namespace {

// The name is the year's last digit, the day of the year without padding, the time as hhmm, a dot
// and at most three characters of the login. March 7th 2005 is day 66, so 14:05 for AB123 gives 5,
// 66, 1405 and AB1. The other cases cover a one-digit day, day 366 of a leap year and an empty
// login, which leaves the dot at the end.
TEST(GhiUploadName, IsTheTimeAndTheLoginsFirstCharacters) {
    struct Case {
        int year, month, day, hour, minute;
        const char* login;
        const char* name;
    };
    for (const Case& c : {Case{2005, 3, 7, 14, 5, "AB123", "5661405.AB1"},
                          Case{2010, 1, 1, 0, 5, "XY9", "010005.XY9"},
                          Case{2008, 12, 31, 23, 59, "Q1", "83662359.Q1"},
                          Case{2026, 12, 14, 9, 0, "", "63480900."}}) {
        SCOPED_TRACE(c.name);
        auto at = common::DateTime::fromParts(c.year, c.month, c.day, c.hour, c.minute);
        ASSERT_TRUE(at);
        EXPECT_EQ(dialogues::ghiUploadName(*at, c.login), c.name);
    }
}

struct Ghi : PayerCall {
    // Hides the base call and fixes its first argument to ghi. The default protocol, 5, takes the
    // Z-Modem branch.
    Terminal& call(const std::string& name, const std::string& mode, int protocol = 5) {
        return PayerCall::call("ghi", name, mode, protocol);
    }
};

TEST_F(Ghi, UploadsInEveryModeAnsweringTheProtocolMenuByTheCarriersProtocol) {
    struct Case {
        const char* transcript;
        const char* mode;
        int protocol;
        const char* protocolStatus;
        int protocolAfter;  // the line's protocol for the upload and afterwards
    };
    // The carrier's 4, 5 and 6 all end in Z-Modem with the line on 5, while 3 gives Y-Modem and
    // leaves the line on 4. A 4 therefore means different things in the two number columns.
    const Case cases[] = {
        {"zmodem", "R", 5, "Choosing Z-Modem", 5},
        {"zmodem", "SR", 6, "Choosing Z-Modem", 5},
        {"zmodem", "S", 4, "Choosing Z-Modem", 5},
        {"ymodem", "S", 3, "Choosing Y-Modem", 4},
        {"xmodem_crc", "SR", 1, "Choosing X-Modem CRC", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.mode + " " + std::to_string(c.protocol));
        nextCase();
        call(c.transcript, c.mode, c.protocol);
        // The name changes with the minute, and the dialogue reads the clock between these two
        // calls. Taking the name on both sides lets a run that passes from 14:05 to 14:06 match
        // one of them.
        const std::string before = dialogues::ghiUploadName(common::DateTime::now(), "JDOE");
        EXPECT_EQ(run("G3"), Ending::AllDone);
        const std::string after = dialogues::ghiUploadName(common::DateTime::now(), "JDOE");
        // Must stop the test on a mismatch, since the fifth status is indexed next.
        ASSERT_EQ(statuses.size(), 8u) << testing::PrintToString(statuses);
        const std::string name = statuses[4].substr(std::string("File Name:").size());
        EXPECT_TRUE(name == before || name == after) << name;
        // The name was cut out of this same list, so its entry here proves only the prefix; the
        // comparison with before and after checks the name itself.
        EXPECT_EQ(statuses, (std::vector<std::string>{"Attempting to log onto the GHI system",
                                                      "Logon has been sent, waiting for password request",
                                                      "Password Sent", "Choosing File Upload Option",
                                                      "File Name:" + name, c.protocolStatus, "Transmitting File",
                                                      "Transfer complete!"}));
        EXPECT_NE(sent().find("F\r" + name + "\r"), std::string::npos);
        EXPECT_EQ(comm->Protocol, c.protocolAfter);
        // X-Modem sends whole blocks and no length, so the board's copy can end in padding: 3003
        // bytes travel as 3072. The cut removes it, and needs a claim file of exactly 3003 bytes.
        EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00").substr(0, 3003),
                  testsupport::readBytes(sessionFile()));
        EXPECT_EQ(sessionRowStatus().substr(0, 5), "SENT ");
        EXPECT_TRUE(bannerShown());
        EXPECT_TRUE(prompter.calls().empty());
        expectPasswordKeptOut();
    }
}

// A password asked for again shows the incorrect-password box (without the
// password) before the warning; silence after the password shows the warning only.
TEST_F(Ghi, ARefusedPasswordIsSeenByTheSecondWait) {
    struct Case {
        const char* transcript;
        bool refusedBox;
    };
    for (const Case& c : {Case{"refused", true}, Case{"no_menu", false}}) {
        SCOPED_TRACE(c.transcript);
        nextCase();
        call(c.transcript, "S");
        // The refused case shows two boxes and uses both replies; the silent case shows one and
        // leaves the second unused.
        prompter.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);
        EXPECT_EQ(run("G3"), Ending::LostConnection);
        std::vector<std::string> titles;
        for (const auto& call : prompter.calls()) titles.push_back(call.title);
        if (c.refusedBox) {
            EXPECT_EQ(titles, (std::vector<std::string>{"Incorrect Password", "Warning: Loss of connection detected"}));
            EXPECT_EQ(prompter.calls()[0].text,
                      "The password we attempted to use for GHI was not accepted. This means either your BBS Login "
                      "ID or your BBS Password is incorrect. Please check the numbers in your carrier setup screen "
                      "and try again.");
            EXPECT_EQ(statuses.end()[-2], "Password Incorrect");
        } else {
            EXPECT_EQ(titles, std::vector<std::string>{"Warning: Loss of connection detected"});
        }
        EXPECT_NE(prompter.calls().back().text.find("while attempting to log in to GHI. This"), std::string::npos);
        EXPECT_EQ(statuses.back(), "An Error Occurred");
        EXPECT_EQ(sessionRowStatus(), "Waiting");
        expectPasswordKeptOut();
    }
}

TEST_F(Ghi, TimeOutsAndAMissingClaimFileNameTheirStep) {
    struct Case {
        const char* transcript;
        const char* words;
    };
    for (const Case& c : {Case{"no_greeting", "Log In"}, Case{"no_name_prompt", "choose a file name"},
                          Case{"no_protocol_menu", "choose a file transfer protocol"},
                          Case{"no_claim_file", "send the claim file"}}) {
        SCOPED_TRACE(c.transcript);
        nextCase();
        call(c.transcript, "SR");
        // Removed between call() and run(), so the dialogue gets as far as the upload before it
        // misses the file.
        if (std::string(c.transcript) == "no_claim_file") std::filesystem::remove(sessionFile());
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("G3"), Ending::LostConnection);
        expectWarningNaming(c.words);
        EXPECT_EQ(sessionRowStatus(), "Waiting");
    }
}

}  // namespace
}  // namespace qm::transmission::test
