// The Medi-Cal dialogue (MD, MP) against the simulated board: log-on,
// upload menu, named uploads (one per waiting claim file when several may go
// in one call), closing lines, a refused password and the failures.
//
// lrzsz flushes the pseudo-terminal as it exits, which can drop a transfer's
// last bytes; the boards repeat them ("OO" after sz, an ACK after an XModem
// or YModem rz); their ZModem rz, which waits long for a lost "OO", is
// stopped after 5 seconds (the file is complete by then).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <regex>

#include "common/date_time.h"
#include "transmission/dialogue_support.h"

namespace qm::transmission::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct MediCal : DialogueOnLine {
    std::filesystem::path secondFile() { return carrierFolder("AB") / "AB050104.F00"; }
    // A second claim file waiting for AB.
    void addSecondFile() {
        // The file and its STATUS row belong together: the row makes the file count as waiting,
        // and stamped() later finds it by the same file name.
        testsupport::writeBytes(secondFile(), std::string(2000, 'D') + "END");
        db::Database(data).exec("INSERT INTO STATUS (ABBR, FILE, PAYER, STATUS, SENT) VALUES ('AB', ?, 'Anthem Test', "
                                "'Waiting', '')",
                                {secondFile().filename().string()});
    }
    // True only if exactly one row matches and its status begins with "SENT "; the rest of the
    // status is not looked at. A missing or doubled row gives false, so a false result alone does
    // not prove that the row still says Waiting.
    bool stamped(const std::string& file) {
        auto rows = db::Database(data).queryAll("SELECT STATUS FROM STATUS WHERE ABBR = 'AB' AND FILE = ?", {file});
        return rows.rows.size() == 1 && std::get<std::string>(rows.rows[0][0]).rfind("SENT ", 0) == 0;
    }
    // No fixture password in the status texts, the boxes or the trace log.
    void expectNoPassword() {
        // A missing log is read as empty text, which would pass the password check. The last
        // expectation closes that gap: "Scripting" has to be in the log, so the run must have
        // written to it.
        std::string log = std::filesystem::exists(data / "Log.txt") ? testsupport::readBytes(data / "Log.txt") : "";
        for (const std::string& text : statuses) EXPECT_THAT(text, Not(HasSubstr("s3cret")));
        for (const std::string& text : boxes()) EXPECT_THAT(text, Not(HasSubstr("s3cret")));
        EXPECT_THAT(log, Not(HasSubstr("s3cret")));
        EXPECT_THAT(log, HasSubstr("Scripting"));
    }
};

// Runs from 0 to 86399, so that times can be compared as plain numbers within one day: 14:05:09 is
// 50709.
int secondOfDay(const common::DateTime& t) { return t.hour() * 3600 + t.minute() * 60 + t.second(); }

// The upload names the board got (the time as hmmss and the pass number).
std::vector<std::string> uploadNames(const std::string& sent) {
    // Finds digits sent right after the Z answer, so it works for ZModem calls only. It needs at
    // least six digits, five for a time such as 90507 and one for the pass. The group takes both
    // together, because the pattern cannot tell where a five-digit time ends; the caller splits
    // them by the pass it expects.
    static const std::regex name("Z\r([0-9]{5,6}[0-9]+)\r\r\n");
    std::vector<std::string> out;
    for (std::sregex_iterator it(sent.begin(), sent.end(), name), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
}

TEST_F(MediCal, LogsOnAndUploadsEachWaitingFileOnceAndWritesTheClosingLines) {
    struct Case {
        const char* name;
        const char* transcript;
        bool secondFileWaiting;
        int multipleFileSending;  // the DisableMultipleFileSending value; -1 = not set
        std::vector<std::string> files;  // the files the board received, in order
    };
    // The second and third cases have the same two files waiting and differ in the setting: 1
    // keeps the call to the first file, 0 lets both go up.
    for (const Case& c : {Case{"one file", "medi_cal/one_file.json", false, -1, {"AB050103.F00"}},
                          Case{"two files, one per call", "medi_cal/one_file.json", true, 1, {"AB050103.F00"}},
                          Case{"two files in one call", "medi_cal/two_files.json", true, 0,
                               {"AB050103.F00", "AB050104.F00"}}}) {
        SCOPED_TRACE(c.name);
        fresh();
        // The closing lines quote this address, and the screen check at the end looks for it.
        db::Database(data).exec("UPDATE CARRIER SET WEB_ADDR = 'https://claims.example.org' WHERE CAR_ABBR = 'AB'",
                                {});
        if (c.secondFileWaiting) addSecondFile();
        if (c.multipleFileSending >= 0) setNumber("DisableMultipleFileSending", c.multipleFileSending);
        setNumber("Timeout", 10);  // Prompts may be slow to come under load; the time-outs are tested apart.
        // Set before the run because expectNoPassword() needs text in the trace log.
        shared.TroubleshooterLogOn = true;
        connect(transcript(c.transcript), "S");
        // The dialogue takes the time for each upload name between these two readings, so they
        // bound the time read back from the name.
        const auto before = common::DateTime::now();
        EXPECT_EQ(run("MD"), Ending::AllDone);
        const auto after = common::DateTime::now();

        const std::string got = sent();
        // Fixes the order of the whole opening exchange. The login follows the first word with no
        // return between them, and the protocol letter is the last answer before the upload name.
        EXPECT_THAT(got, ::testing::StartsWith("qeltorJDOE\rs3cret\r\r\nF\rU\rZ\r"));
        EXPECT_THAT(got, HasSubstr("g\r\r\n"));
        auto names = uploadNames(got);
        // Has to stop the test on a mismatch, because the loop uses each pass number as an index
        // into the expected files.
        ASSERT_EQ(names.size(), c.files.size());
        // The list grows with the passes: three log-on texts once, five texts for each file and
        // one closing text, so 9 for one file and 14 for two.
        std::vector<std::string> expectedStatuses{"Attempting to log onto the Medi-Cal system",
                                                  "Logon has been sent, waiting for password request",
                                                  "Logon Successful!"};
        for (std::size_t pass = 0; pass < names.size(); ++pass) {
            const std::string number = std::to_string(pass + 1);
            // The time of day (the hour without a leading zero), then the pass.
            const std::string time = names[pass].substr(0, names[pass].size() - number.size());
            // The name is split from its end, as the time may have five or six digits. In the
            // second pass 905072 ends in 2, which leaves 90507 as the time.
            EXPECT_EQ(names[pass].substr(time.size()), number);
            const std::string hour = time.substr(0, time.size() - 4);
            // The last four digits of the time are minutes and seconds, the rest is the hour.
            // Turning the hour into a number and back shows up a leading zero: 09 would come back
            // as 9.
            EXPECT_EQ(hour, std::to_string(std::stoi(hour)));
            // For 90507 this is 9 * 3600 + 5 * 60 + 7 = 32707.
            const int at = std::stoi(hour) * 3600 + std::stoi(time.substr(hour.size(), 2)) * 60 +
                           std::stoi(time.substr(hour.size() + 2));
            EXPECT_GE(at, secondOfDay(before));
            EXPECT_LE(at, secondOfDay(after));
            EXPECT_EQ(testsupport::readBytes(boardFiles() / c.files[pass]).substr(0, 100),
                      testsupport::readBytes(carrierFolder("AB") / c.files[pass]).substr(0, 100));
            EXPECT_TRUE(stamped(c.files[pass])) << c.files[pass];
            // The texts are wrapped in std::string because a braced list in a range-for needs
            // elements of one type, and the third is already a std::string.
            for (const std::string& s : {std::string("File upload menu selected"), std::string("choosing ZMODEM protocol"),
                                         "File named " + names[pass], std::string("Ready to send file"),
                                         std::string("sending claims file")})
                expectedStatuses.push_back(s);
        }
        expectedStatuses.push_back("File has been sent");
        EXPECT_EQ(statuses, expectedStatuses);
        // The file that had to wait must keep its unsent status, or a later call would not take
        // it.
        if (c.secondFileWaiting && c.files.size() == 1) {
            EXPECT_FALSE(stamped("AB050104.F00"));
        }
        // The number shown is that of the last pass, so it equals the count of files sent.
        EXPECT_TRUE(onScreen("Your Quillmark file number is " + std::to_string(c.files.size()) + "\r\n"));
        EXPECT_TRUE(onScreen("While Medi-Cal currently does not offer error summary reports via their BBS,\r\n"
                             " you may use the above Volume Number to determine the status of your claims\r\n"
                             "24 hours after you have sent them. Simply log on to https://claims.example.org or "
                             "call\r\nmedi-cal for claims status.\r\n"));
        EXPECT_TRUE(onScreen(kAllDoneLine));
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_FALSE(comm->Online());
        EXPECT_TRUE(comm->CaptureFile().empty());
        expectNoPassword();
    }
}

TEST_F(MediCal, AnswersTheProtocolPromptWithTheCapitalLetter) {
    struct Case {
        int protocol;
        const char* letter;    // "" = none sent
        const char* receiver;  // the board's receiver; nullptr: no claim file, nothing goes up
        const char* status;
    };
    // YModem gets a status text but no letter. Kermit is followed only up to its letter: its claim
    // file is removed, so the run ends before a transfer.
    for (const Case& c : {Case{1, "X", R"("rz", "--xmodem", "-c", "-q", "-b", "AB050103.F00")", "choosing XMODEM protocol"},
                          Case{4, "", R"("rz", "--ymodem", "-q", "-b", "-u")", "choosing YMODEM protocol"},
                          Case{6, "K", nullptr, "choosing KERMIT protocol"}}) {
        SCOPED_TRACE(c.protocol);
        fresh();
        db::Database(data).exec("UPDATE CARRIER SET PROTOCOL = ? WHERE CAR_ABBR = 'AB'", {std::int64_t(c.protocol)});
        std::string session = transcript(c.receiver ? "medi_cal/one_file.json" : "medi_cal/stops_before_transfer.json");
        if (c.receiver) {
            // This text must match the transcript's step character for character. If it is not
            // found, replace() gets npos as its position and throws std::out_of_range.
            const std::string zmodem = R"(["run", "timeout", "5", "rz", "-q", "-b", "-u"])";
            session.replace(session.find(zmodem), zmodem.size(),
                            std::string("[\"run\", ") + c.receiver + R"(], ["send", "\u0006"])");
        }
        const std::string letterStep = R"(["expect", "Z\r"],)";
        // With no letter the whole step goes, its trailing comma included, so that the JSON list
        // stays valid. For X it becomes a wait for X and a return.
        session.replace(session.find(letterStep), letterStep.size(),
                        *c.letter ? std::string(R"(["expect", ")") + c.letter + R"(\r"],)" : "");
        setNumber("Timeout", 10);  // Prompts may be slow to come under load; the time-outs are tested apart.
        connect(session, "S");
        if (!c.receiver) {
            std::filesystem::remove(sessionFile());
            prompter.reply(dlg::UserReply::OK);
        }
        EXPECT_EQ(run("MP"), c.receiver ? Ending::AllDone : Ending::LostConnection);
        // The letter, or nothing, then the upload name.
        const std::string before = std::string("qeltorJDOE\rs3cret\r\r\nF\rU\r") + c.letter + (*c.letter ? "\r" : "");
        EXPECT_THAT(sent(), ::testing::StartsWith(before));
        // A digit right after the opening bytes is the start of the upload name. For YModem this
        // is the proof that no letter was sent.
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(sent().at(before.size()))));
        if (c.receiver) {
            EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00").substr(0, 3003),
                      testsupport::readBytes(sessionFile()));
        } else {
            EXPECT_TRUE(failureBoxFor(0, "send the claim file")) << boxes().at(0);
        }
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), c.status), statuses.end());
    }
}

TEST_F(MediCal, ARefusedPasswordShowsItsBoxAndCompletes) {
    connect(transcript("medi_cal/refused.json"), "S");
    prompter.reply(dlg::UserReply::OK);
    // A refusal counts as a completed call here: one box, the completion line and no
    // lost-connection warning.
    EXPECT_EQ(run("MD"), Ending::AllDone);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Login incorrect received: Your password was not accepted by "
                                                 "Medi-Cal. Please check your User ID and password and try again"}));
    // The 18 bytes are the 11 up to the login's return and the 7 of the password with its return.
    EXPECT_EQ(sent().substr(0, 18), "qeltorJDOE\rs3cret\r");
    EXPECT_FALSE(stamped("AB050103.F00"));
    EXPECT_TRUE(onScreen(kAllDoneLine));
    // The refusal must leave the stored password as it was.
    EXPECT_EQ(std::get<std::string>(
                  db::Database(data).queryAll("SELECT BBSUSERPW FROM CARRIER WHERE CAR_ABBR = 'AB'").rows[0][0]),
              "s3cret");
}

TEST_F(MediCal, FailuresNameTheirStepAndSendNothingStale) {
    struct Case {
        const char* transcript;
        const char* words;
        bool removeClaimFile;
    };
    // The first two steps' words differ only in their capitals, so keep them exactly as spelled.
    for (const Case& c : {Case{"medi_cal/stops_at_upload_name.json", "Send the Claim file", false},
                          Case{"medi_cal/stops_before_transfer.json", "send the claim file", true},
                          Case{"medi_cal/drops_after_login.json", "transmit", false}}) {
        SCOPED_TRACE(c.transcript);
        fresh();
        Terminal& t = connect(transcript(c.transcript), "S");
        if (c.removeClaimFile) std::filesystem::remove(sessionFile());
        // Starts with no step recorded, so the words in the box must come from this run.
        t.FailedStep.clear();
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run("MD"), Ending::LostConnection);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_TRUE(failureBoxFor(0, c.words)) << boxes()[0];
        EXPECT_EQ(t.panels[2], "An Error Occurred");
        EXPECT_FALSE(stamped("AB050103.F00"));
        EXPECT_FALSE(std::filesystem::exists(boardFiles() / "AB050103.F00"));
        EXPECT_FALSE(comm->Online());
    }
}

}  // namespace
}  // namespace qm::transmission::test
