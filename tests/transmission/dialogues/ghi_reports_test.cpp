// The GHI Reports dialogue (script code G2) against the simulated board:
// the log-in, the paged file list, the one download into the data folder's
// Reports folder with its report rows, and the ways the session fails.
#include <gtest/gtest.h>

#include "transmission/dialogues/payer_scripting.h"
#include "transmission/dialogues/scripting2_test_support.h"

namespace qm::transmission::test {
namespace {

constexpr const char* kPassword = "Secret9";

struct GhiReports : Scripting2Dialogue {
    dialogues::PayerScripting payerScripting;
    Terminal& start(const std::string& transcriptName, const std::string& mode) {
        Terminal& t = dialWith("ghi_reports/" + transcriptName, mode);
        t.BBSLoginID = "G2USER";
        t.BBSPassword = kPassword;
        return t;
    }
};

TEST_F(GhiReports, TranscriptsByMode) {
    const std::string kAttempting = "Attempting to log onto the GHI Reports system";
    const std::string kLogonSent = "Logon has been sent, waiting for password request";
    const std::string kChoosing = "Choosing File Upload Option";
    const std::string kListed = "G2USER\rSecret9\rF\rr\rd\r*.*\rc\rc\r\rz\r";
    const std::string kRefusedBox =
        "Incorrect Password: The password we attempted to use for GHI was not accepted. This means either your BBS "
        "Login ID or your BBS Password is incorrect. Please check the numbers in your carrier setup screen and try "
        "again.";
    struct Case {
        const char* transcript;
        const char* mode;
        Ending ending;
        std::string bytes;  // what the board got before the hang-up
        std::vector<std::string> statuses;
        std::vector<std::string> boxes;  // a warning as "!" + its step words
        int filed;                       // reports received and filed
    };
    const Case cases[] = {
        // Three pages of the list; the second "(C)ontinue?" comes split
        // across reads inside a video attribute.
        {"three_pages.json", "R", Ending::AllDone, kListed, {kAttempting, kLogonSent, kChoosing}, {}, 2},
        // Every mode logs in and receives; nothing is sent.
        {"three_pages.json", "SR", Ending::AllDone, kListed, {kAttempting, kLogonSent, kChoosing}, {}, 2},
        {"refused.json", "R", Ending::LostConnection, "G2USER\rSecret9\r",
         {kAttempting, kLogonSent, "Password Incorrect", "An Error Occurred"}, {kRefusedBox, "!log in to GHI"}, 0},
        {"silent.json", "R", Ending::LostConnection, "", {kAttempting, "An Error Occurred"}, {"!Log In"}, 0},
        {"stops_in_list.json", "R", Ending::LostConnection, "G2USER\rSecret9\rF\rr\rd\r*.*\rc\r",
         {kAttempting, kLogonSent, kChoosing, "An Error Occurred"}, {"!log in to GHI"}, 0},
        // The line drops after the password: the warning comes at once.
        {"dropped.json", "R", Ending::LostConnection, "G2USER\rSecret9\r",
         {kAttempting, kLogonSent, "An Error Occurred"}, {"!log in to GHI"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transcript) + " " + c.mode);
        TearDown();
        SetUp();
        boardFile("RPT0101.TXT", "ISA*00*REPORT ONE~\r\n");
        boardFile("RPT0102.TXT", "REPORT TWO\r\n");
        ASSERT_FALSE(std::filesystem::exists(data / "Reports"));
        if (c.ending == Ending::AllDone) completing();
        Terminal& t = start(c.transcript, c.mode);
        for (std::size_t i = 0; i < c.boxes.size(); ++i) prompter.reply(dlg::UserReply::OK);

        EXPECT_EQ(run("G2"), c.ending);
        if (c.filed)
            EXPECT_EQ(beforeHangUp().substr(0, c.bytes.size()), c.bytes);
        else
            EXPECT_EQ(beforeHangUp(), c.bytes);
        EXPECT_EQ(statuses, c.statuses);
        std::vector<std::string> shown = boxes();
        ASSERT_EQ(shown.size(), c.boxes.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (c.boxes[i][0] == '!')
                EXPECT_TRUE(warns(shown[i], c.boxes[i].substr(1))) << shown[i];
            else
                EXPECT_EQ(shown[i], c.boxes[i]);
        }
        if (!c.boxes.empty() && c.boxes[0][0] != '!') {
            EXPECT_EQ(prompter.calls()[0].icon, dlg::Icon::None);
        }
        EXPECT_EQ(onScreen(kAllDoneLine),
                  c.ending == Ending::AllDone);
        EXPECT_FALSE(comm->Online());
        EXPECT_FALSE(t.controls["mnuTransfer"].enabled);
        expectSecretsKept(t, {kPassword});

        // The Reports folder is made when missing; the reports are filed
        // there with their rows; the claim file stays unsent.
        EXPECT_TRUE(std::filesystem::is_directory(data / "Reports"));
        std::vector<std::string> filed = reportsFiled();
        ASSERT_EQ(filed.size(), static_cast<std::size_t>(c.filed));
        std::string contents;
        for (const auto& f : filed) {
            EXPECT_EQ(std::filesystem::path(f).parent_path(), data / "Reports");
            contents += testsupport::readBytes(f);
        }
        if (c.filed) {
            EXPECT_EQ(contents, "ISA*00*REPORT ONE~\r\nREPORT TWO\r\n");
        }
        EXPECT_FALSE(claimFileStamped());
    }
}

// The terminal's "Connect and Download Mail Only" on a carrier whose script
// code is G2: the dial, the dialogue and the filing of what arrived.
TEST_F(GhiReports, TheTerminalsMailCommandFilesTheReports) {
    boardFile("RPT0101.TXT", "ISA*00*REPORT ONE~\r\n");
    boardFile("RPT0102.TXT", "REPORT TWO\r\n");
    line = std::make_unique<testsupport::SimulatedLine>(
        folder / "line", R"({"numbers": {"5551234": "CONNECT 33600"}, "run_may_fail": true, "session": )" +
                             boardPlan("ghi_reports/three_pages.json") + "}");
    db::Database(data).exec(
        "UPDATE CARRIER SET MODEM_NAME = ?, SCRIPT = 'G2', BBSUSERID = 'G2USER', BBSUSERPW = ? WHERE CAR_ABBR = 'AB'",
        {line->linePath().string(), std::string(kPassword)});
    shared.TroubleshooterLogOn = true;
    completing();
    // As the mailbox's Get Mail opens the terminal.
    shared.TermCarrierAbbr = "AB";
    shared.MailOnlySession = true;
    term = std::make_unique<Terminal>(shared, store, *comm, prompter, host, payerScripting, *loop);
    term->load();
    loop->runOnce(std::chrono::milliseconds(20));
    term->secondLength = std::chrono::milliseconds(50);
    ASSERT_EQ(term->ScriptCode, "G2");
    ASSERT_TRUE(term->controls["mnuConnectReceive"].enabled);

    term->dial(Terminal::Dial::Receive);
    EXPECT_EQ(term->SessionMode, "R");
    EXPECT_TRUE(onScreen(kAllDoneLine));
    EXPECT_FALSE(comm->Online());
    EXPECT_TRUE(prompter.calls().empty());
    std::vector<std::string> filed = reportsFiled();
    ASSERT_EQ(filed.size(), 2u);
    for (const auto& f : filed) EXPECT_EQ(std::filesystem::path(f).parent_path(), data / "Reports");
    db::Database db(data);
    // Filed as from the carrier, by its name in the carrier list.
    EXPECT_EQ(db.queryAll("SELECT FILE FROM RPTS WHERE \"FROM\" = "
                          "(SELECT TRIM(CAR_NAME) FROM CARRIER WHERE CAR_ABBR = 'AB')")
                  .rows.size(),
              2u);
    EXPECT_FALSE(claimFileStamped());
    expectSecretsKept(*term, {kPassword});
}

TEST_F(GhiReports, ADisconnectDuringTheDownloadEndsWithoutABox) {
    boardFile("RPT0101.TXT", std::string(4000000, 'R'));
    boardFile("RPT0102.TXT", "REPORT TWO\r\n");
    Terminal& t = start("three_pages.json", "R");
    // The user's Disconnect as soon as the transfer has started.
    auto started = comm->onPrepareFile;
    int timer = 0;
    comm->onPrepareFile = [&] {
        if (started) started();
        timer = loop->addTimer(std::chrono::milliseconds(0), false, [&] { t.disconnect(); });
    };
    EXPECT_EQ(run("G2"), Ending::UserDisconnected);
    loop->removeTimer(timer);
    EXPECT_TRUE(reportsFiled().empty());
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(t.panels[2], "User disconnected");
    EXPECT_FALSE(comm->Online());
    EXPECT_FALSE(onScreen("All Done!"));
}

}  // namespace
}  // namespace qm::transmission::test
