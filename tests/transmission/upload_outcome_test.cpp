// A claim file counts as sent exactly when the carrier's system has it: an
// upload the board skips is not sent, one whose end the board acknowledged
// is sent whatever fails after it, and a program stopped while a send was
// under way says at its next start that the file may have been sent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/serial_line.h"
#include "common/tables/report_tables.h"
#include "platform/dbf/dbf.h"
#include "terminal_support.h"
#include "transmission/dialogues/session.h"
#include "transmission/terminal/filing.h"
#include "platform/process/identity.h"
#include "batch/sent_marks.h"
#include "support/shifted_clock.h"

namespace qm::transmission::test {
namespace {

using namespace std::chrono_literals;

// What sz (-vv) and G-Kermit (debug log) tell of a file they send: whether
// the receiver acknowledged its end, or skipped it.
TEST(TransferReportOfASend, TellsTheAcknowledgedEndAndTheSkippedFile) {
    struct Case {
        const char* name;
        std::string output;
        std::vector<std::string> acknowledged, skipped;
    };
    const std::string zstart = "Sending: AB050103.F00\nzsbhdr: ZFILE 1000000zsdat32: 46 ZCRCWzgethdr: ZRINIT 23000000"
                               "zgethdr: ZRPOS 0zsbhdr: ZDATA 0zsdat32: 1024 ZCRCG\rBytes Sent:   1024/   3003   "
                               "BPS:76583    ETA 00:00  zsdat32: 955 ZCRCEzsbhdr: ZEOF bbb";
    const std::string ystart = "Sending: AB050103.F00\n\rYmodem sectors/kbytes sent:   0/ 0kwctx:file length=3003\n"
                               "\rYmodem sectors/kbytes sent:  17/ 2k";
    const std::string kstart = "sfile filnam [AB050103.F00] max = 1024\nzopeni AB050103.F00: 0\ninput[Y]\nseof []\n"
                               "PKT->[^A%$Z(,*](8)\n";
    const std::string xstart = "Sending AB050103.F00, 24 blocks: Give your local XMODEM receive command now.\r\n"
                               "\rXmodem sectors/kbytes sent:   0/ 0k\rXmodem sectors/kbytes sent:  23/ 2k";
    const Case cases[] = {
        {"ZModem, ZRINIT after ZEOF", zstart + "zgethdr: ZRINIT 23000000\rBytes Sent:   3003   BPS:272925   \n",
         {"AB050103.F00"}, {}},
        {"ZModem, no answer to ZEOF", zstart + "\n", {}, {}},
        {"YModem, EOT acknowledged", ystart + "\rBytes Sent:   3072   BPS:1514      \nSending: \n", {"AB050103.F00"}, {}},
        {"YModem, EOT not acknowledged", ystart, {}, {}},
        {"XModem, EOT acknowledged", xstart + "\rBytes Sent:   3072   BPS:2913      \r\n\r\nTransfer complete\n",
         {"AB050103.F00"}, {}},
        {"XModem, EOT not acknowledged", xstart, {}, {}},
        {"Kermit, end acknowledged", kstart + "PKT<-[^A%$Y+&1](7) rc=0\nrpacket type=Y, seq=04, len=0\ninput[Y]\n",
         {"AB050103.F00"}, {}},
        {"Kermit, end unanswered", kstart + "ttinl timeout\nresend #4 (1/10)\n", {}, {}},
        {"Kermit, the end refused", kstart + "input[E]\ninput[Y]\n", {}, {}},
        {"Kermit, a discard", "sfile filnam [X] max = 1024\nseof [D]\ninput[Y]\n", {}, {}},
        {"skipped, quiet", "sz: skipped: AB050103.F00\n", {}, {"AB050103.F00"}},
        {"skipped among reports", "\rsz: skipped: AB050103.F00\r\nSending: B.F00\n\rBytes Sent:     12   BPS:9\n",
         {"B.F00"}, {"AB050103.F00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t cut : {std::size_t(0), c.output.size() / 3, c.output.size() / 2 + 1}) {
            serial::TransferReport report;
            report.take(std::string_view(c.output).substr(0, cut));
            report.take(std::string_view(c.output).substr(cut));
            EXPECT_EQ(report.endsAcknowledged(), c.acknowledged) << cut;
            EXPECT_EQ(report.skipped(), c.skipped) << cut;
        }
    }
}

// Whether a file whose end the receiver never acknowledged may still have
// reached it: its end went out (ZModem -vvv, Kermit), or all its sectors
// did (XModem, YModem).
TEST(TransferReportOfASend, TellsAFileWhoseEndWentOutUnanswered) {
    struct Case {
        const char* name;
        std::string output;
        bool mayHaveReached;
    };
    const std::string zdata = "Sending: AB050103.F00\nzsbhdr: ZFILE 1000000zsdat32: 46 ZCRCWzgethdr: ZRINIT 23000000"
                              "zgethdr: ZRPOS 0zsbhdr: ZDATA 0zsdat32: 1024 ZCRCG\rBytes Sent:   1024/   3003   "
                              "BPS:76583    ETA 00:00  zsdat32: 955 ZCRCE";
    const std::string ydata = "Sending: AB050103.F00\n\rYmodem sectors/kbytes sent:   0/ 0kwctx:file length=3003\n"
                              "\rYmodem sectors/kbytes sent:   9/ 1k";
    const std::string kdata = "sfile filnam [AB050103.F00] max = 1024\nzopeni AB050103.F00: 0\ninput[Y]\n";
    const std::string xdata = "Sending AB050103.F00, 24 blocks: Give your local XMODEM receive command now.\r\n"
                              "\rXmodem sectors/kbytes sent:   0/ 0k\rXmodem sectors/kbytes sent:  22/ 2k";
    const Case cases[] = {
        {"ZModem, ZEOF unanswered", zdata + "zsbhdr: ZEOF bbb\n", true},
        {"ZModem, ZEOF in hex, unanswered", zdata + "zshhdr: ZEOF bbb\n", true},
        {"ZModem, ZEOF answered", zdata + "zsbhdr: ZEOF bbbzgethdr: ZRINIT 23000000\rBytes Sent:   3003   BPS:2\n",
         false},
        {"ZModem, cut in its data", zdata + "\n", false},
        {"YModem, the last block gone", ydata + "\rYmodem sectors/kbytes sent:  17/ 2k", true},
        {"YModem, a block left", ydata, false},
        {"XModem, the last block gone", xdata + "\rXmodem sectors/kbytes sent:  23/ 2k", true},
        {"XModem, a block left", xdata, false},
        {"XModem, EOT acknowledged", xdata + "\rXmodem sectors/kbytes sent:  23/ 2k\rBytes Sent:   3072   BPS:9\n",
         false},
        {"YModem, EOT acknowledged",
         ydata + "\rYmodem sectors/kbytes sent:  17/ 2k\rBytes Sent:   3072   BPS:1514      \n", false},
        {"Kermit, the end unanswered", kdata + "seof []\nttinl timeout\n", true},
        {"Kermit, the end answered", kdata + "seof []\ninput[Y]\n", false},
        {"Kermit, a discard", kdata + "seof [D]\n", false},
        {"Kermit, no end", kdata + "ttinl timeout\n", false},
        {"another file's end", "Sending: OTHER.F00\nzsbhdr: ZEOF bbb\n", false},
        {"skipped", "sz: skipped: AB050103.F00\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t cut : {std::size_t(0), c.output.size() / 3, c.output.size() / 2 + 1}) {
            serial::TransferReport report;
            report.take(std::string_view(c.output).substr(0, cut));
            report.take(std::string_view(c.output).substr(cut));
            EXPECT_EQ(report.mayHaveReached("AB050103.F00", 3003), c.mayHaveReached) << cut;
        }
    }
}

// XModem with 1k blocks (sz -k): its data goes in blocks of 1024 bytes while
// more than 896 are left, then of 128; the count names 128-byte sectors. As
// with 128-byte blocks, the file may have reached the board once the block
// that ends it went, whatever its size.
TEST(TransferReportOfASend, TellsAnXmodem1kFileWhoseLastBlockWentUnanswered) {
    struct Case {
        const char* name;
        std::uint64_t size;
        std::string counts;
        bool mayHaveReached;
    };
    const auto counts = [](std::initializer_list<int> sectors) {
        std::string text;
        for (int n : sectors) {
            char line[64];
            std::snprintf(line, sizeof line, "\rXmodem sectors/kbytes sent: %3d/%2dk", n, n / 8);
            text += line;
        }
        return text;
    };
    const Case cases[] = {
        {"a 1k block left of 3003", 3003, counts({0, 8}), false},
        {"the last 1k block of 3003 gone", 3003, counts({0, 8, 16}), true},
        {"the last 1k block of 3072 gone", 3072, counts({0, 8, 16}), true},
        {"the end acknowledged", 3003, counts({0, 8, 16}) + "\rBytes Sent:   3072   BPS:2975      \n", false},
        {"two 128-byte blocks left of 2200", 2200, counts({0, 8, 16}), false},
        {"the last 128-byte block of 2200 gone", 2200, counts({0, 8, 16, 17}), true},
        {"the only block of 1000 gone", 1000, counts({0}), true},
        {"nothing gone yet", 1000, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output =
            "Sending AB050103.F00, " + std::to_string((c.size + 127) / 128) +
            " blocks: Give your local XMODEM receive command now.\r\n" + c.counts;
        for (std::size_t cut : {std::size_t(0), output.size() / 2 + 1}) {
            serial::TransferReport report;
            report.sendsXmodem1k(true);
            report.take(std::string_view(output).substr(0, cut));
            report.take(std::string_view(output).substr(cut));
            EXPECT_EQ(report.mayHaveReached("AB050103.F00", c.size), c.mayHaveReached) << cut;
        }
    }
}

using SendMarks = TerminalFixture;

struct UploadOnLine : TerminalFixture {
    std::unique_ptr<testsupport::SimulatedLine> line;

    void SetUp() override {
        realTime = true;
        TerminalFixture::SetUp();
        comm->guardTime = 50ms;
        comm->commandTimeout = 3s;
        comm->dialTimeout = 5s;
        db::Database db(data);
        for (int i = 0; i < 3; ++i)
            db.exec("INSERT INTO HISTORY (ELEXFXD, PATIENT) VALUES ('AB050103.F00', ?)", {"CLAIM " + std::to_string(i)});
        claims = unstampedClaims();
    }
    std::size_t claims = 0;  // the file's claims, none sent yet
    long shifted = 0;        // the seconds a test moved the program's clock
    void TearDown() override {
        TerminalFixture::TearDown();
        if (line) { EXPECT_EQ(line->finish(), "OK"); }
        line.reset();
        testsupport::shiftClock(-shifted);  // the machine's day again
        shifted = 0;
    }
    void fresh() {
        TearDown();
        std::filesystem::remove_all(folder / "line");
        SetUp();
    }
    std::filesystem::path boardFiles() { return folder / "line" / "board-files"; }
    std::filesystem::path sessionFile() { return carrierFolder("AB") / "AB050103.F00"; }
    // The board takes "UPLOAD" and then runs `receiver`; the terminal is on line.
    Terminal& connect(const std::string& receiver) {
        useLine(receiver);
        Terminal& t = open("AB");
        t.dial(Terminal::Dial::Manual);
        return t;
    }
    void useLine(const std::string& receiver) {
        line = std::make_unique<testsupport::SimulatedLine>(
            folder / "line", R"({"numbers": {"5551234": "CONNECT 33600"}, "run_may_fail": true, "session": )"
                             R"([["expect", "UPLOAD\r"], ["pause", 0.5], [)" +
                                 receiver + "]]}");
        db::Database(data).exec("UPDATE CARRIER SET MODEM_NAME = ? WHERE CAR_ABBR = 'AB'",
                                {line->linePath().string()});
        testsupport::writeBytes(sessionFile(), std::string(3000, 'C') + "END");
    }
    // A receiver of each protocol that takes the whole session file and then
    // freezes: `freeze` is "freeze_once_whole" (after acknowledging the file's
    // end) or "freeze_once_whole_unanswered" (before the acknowledgement
    // reaches the line).
    struct FreezingReceiver {
        int protocol;
        std::string receiver;
    };
    static std::vector<FreezingReceiver> freezingReceivers(const std::string& freeze) {
        const std::string head = "\"" + freeze + R"(", "AB050103.F00", 3003, )";
        return {
            {3, head + R"("rz", "--ymodem", "-q", "-b")"},
            {5, head + R"("rz", "-q", "-b", "-u")"},
            {6, head + R"("gkermit", "-q", "-i", "-P", "-r")"},
        };
    }
    void chooseSessionFile(int protocol) {
        host.sendChooser = [this, protocol] {
            shared.gloTermSendFile = sessionFile().string();
            comm->Protocol = protocol;
            return true;
        };
    }
    // The board asked for the upload of the session file by `protocol`, the
    // transfer waiting `timeout` seconds at the most, and the user's OK to
    // what the upload then tells.
    void askForTheUpload(int protocol, int timeout) {
        chooseSessionFile(protocol);
        setNumber("TransferTimeout", timeout);
        comm->SendLine("UPLOAD");
        prompter.reply(dlg::UserReply::OK);
    }
    // The session file sent by ZModem to a board that runs `plan` and
    // freezes once it holds the whole file: the sending program (a child)
    // is killed as it waits for the board's answer, and the transfer
    // program it left ends too. Returns the child's wait status.
    int killTheSendWhenTheBoardFreezes(const std::string& plan) {
        useLine(plan);
        const pid_t child = ::fork();
        if (child == 0) {
            Terminal& t = open("AB");
            t.dial(Terminal::Dial::Manual);
            setNumber("TransferTimeout", 600);
            chooseSessionFile(5);
            comm->SendLine("UPLOAD");
            t.sendFile();
            ::_exit(3);  // never reached before the kill
        }
        if (child < 0) return -1;
        // The line then takes nothing, and the child waits in its transfer.
        for (auto bound = std::chrono::steady_clock::now() + 60s;
             !std::filesystem::exists(boardFiles() / "frozen") && std::chrono::steady_clock::now() < bound;)
            std::this_thread::sleep_for(20ms);  // polls for the board's event
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        for (const auto& process : std::filesystem::directory_iterator("/proc")) {
            std::error_code ec;
            const auto cwd = std::filesystem::read_symlink(process.path() / "cwd", ec);
            if (!ec && cwd == carrierFolder("AB")) ::kill(std::atoi(process.path().filename().c_str()), SIGKILL);
        }
        return status;
    }
    // The user was told that the file may have been sent, and it is neither
    // marked sent nor left under way.
    void expectToldItMayHaveBeenSent() {
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, "Claim File May Have Been Sent");
        for (const char* part : {"may have been sent", "not marked as sent",
                                 "check with the carrier before you send it again"})
            EXPECT_NE(prompter.calls()[0].text.find(part), std::string::npos) << prompter.calls()[0].text;
        EXPECT_EQ(outboxStatus().rfind("SENT", 0), std::string::npos) << outboxStatus();
        EXPECT_EQ(unstampedClaims(), claims);
        EXPECT_FALSE(sendUnderWayLeft());
    }
    std::string outboxStatus() {
        auto rows = db::Database(data).queryAll("SELECT STATUS FROM STATUS WHERE ABBR = 'AB' AND FILE LIKE '%AB050103.F00'");
        return rows.rows.empty() || dbf::isNull(rows.rows[0][0]) ? "" : std::get<std::string>(rows.rows[0][0]);
    }
    std::size_t unstampedClaims() {
        return db::Database(data)
            .queryAll("SELECT * FROM HISTORY WHERE ELEXFXD = 'AB050103.F00' AND DATE_SENT IS NULL")
            .rows.size();
    }
    bool sendUnderWayLeft() {
        for (const auto& entry : std::filesystem::directory_iterator(data))
            if (entry.path().filename().string().rfind(".SendUnderWay-", 0) == 0) return true;
        return false;
    }
};

// The board already holds a file of the name and runs its receiver with -p:
// sz skips the file and ends without a fault. Nothing is stamped, the board
// keeps its earlier copy, and the user is told.
TEST_F(UploadOnLine, AnUploadTheBoardSkipsIsNotSent) {
    std::filesystem::create_directories(boardFiles());
    testsupport::writeBytes(boardFiles() / "AB050103.F00", "THE EARLIER FILE");
    Terminal& t = connect(R"("run", "rz", "-q", "-b", "-p")");
    ASSERT_TRUE(comm->Online());
    chooseSessionFile(5);
    comm->SendLine("UPLOAD");
    prompter.reply(dlg::UserReply::OK);
    t.sendFile();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "File Not Sent");
    for (const char* part : {"was not sent", "skipped the file AB050103.F00", "not marked as sent"})
        EXPECT_NE(prompter.calls()[0].text.find(part), std::string::npos) << prompter.calls()[0].text;
    EXPECT_EQ(t.panels[2], "The file was not sent");
    EXPECT_EQ(outboxStatus().rfind("SENT", 0), std::string::npos) << outboxStatus();
    EXPECT_EQ(unstampedClaims(), claims);
    EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00"), "THE EARLIER FILE");
    EXPECT_FALSE(sendUnderWayLeft());
}

// Another workstation sent the file and marked it sent after this one listed
// it: it does not go again, and the user is told why.
TEST_F(UploadOnLine, AFileAnotherProgramMarkedSentSinceItWasListedDoesNotGoAgain) {
    Terminal& t = connect(R"("run", "rz", "-q", "-b")");
    ASSERT_TRUE(comm->Online());
    chooseSessionFile(5);
    setNumber("TransferTimeout", 2);
    // Its marks still being made by the other program (their list names it).
    testsupport::writeBytes(data / ".SentMarks.pending", "AB\tAB050103.F00\t1/3/2005 2:05:09 PM\t2005-01-03\n");
    prompter.reply(dlg::UserReply::OK);
    t.sendFile();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("is not sent again"), std::string::npos) << prompter.calls()[0].text;
    EXPECT_FALSE(std::filesystem::exists(boardFiles() / "AB050103.F00"));
    EXPECT_FALSE(sendUnderWayLeft());
    std::filesystem::remove(data / ".SentMarks.pending");
    prompter = dlg::ScriptedPrompter{};
    // Marked sent.
    {
        db::Database db(data);
        ASSERT_EQ(stampSentFile(db, sessionFile().string(), "AB", common::DateTime::now()), 1);
    }
    const std::string stamped = outboxStatus();
    prompter.reply(dlg::UserReply::OK);
    t.sendFile();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "File Not Sent");
    for (const char* part : {"marked as sent by another Quillmark program", "may already have it",
                             "is not sent again"})
        EXPECT_NE(prompter.calls()[0].text.find(part), std::string::npos) << prompter.calls()[0].text;
    EXPECT_FALSE(std::filesystem::exists(boardFiles() / "AB050103.F00"));
    EXPECT_EQ(outboxStatus(), stamped);
    EXPECT_FALSE(sendUnderWayLeft());
}

// Another workstation has a send of the same file under way (or stopped
// while it had one): the user is asked before the file goes; No sends
// nothing and leaves the other's mark, Yes sends it.
TEST_F(UploadOnLine, AnotherProgramsSendOfTheFileUnderWayIsAskedAbout) {
    const std::filesystem::path other = data / ".SendUnderWay-otherstation-4242";
    testsupport::writeBytes(other, "AB\tAB050103.F00\t1/3/2005 2:05:09 PM\n");
    Terminal& t = connect(R"("run", "rz", "-q", "-b")");
    ASSERT_TRUE(comm->Online());
    chooseSessionFile(5);
    prompter.reply(dlg::UserReply::No);
    prompter.reply(dlg::UserReply::OK);
    t.sendFile();
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[0].title, "Claim File May Have Been Sent");
    EXPECT_NE(prompter.calls()[0].text.find("it may have been sent already"), std::string::npos)
        << prompter.calls()[0].text;
    EXPECT_EQ(prompter.calls()[1].title, "File Not Sent");
    EXPECT_NE(prompter.calls()[1].text.find("was not sent"), std::string::npos) << prompter.calls()[1].text;
    EXPECT_FALSE(std::filesystem::exists(boardFiles() / "AB050103.F00"));
    EXPECT_EQ(outboxStatus().rfind("SENT", 0), std::string::npos) << outboxStatus();
    EXPECT_EQ(unstampedClaims(), claims);
    EXPECT_TRUE(std::filesystem::exists(other));
    std::filesystem::remove(other);
    EXPECT_FALSE(sendUnderWayLeft()) << "this program's own mark is gone";

    testsupport::writeBytes(other, "AB\tAB050103.F00\t1/3/2005 2:05:09 PM\n");
    prompter = dlg::ScriptedPrompter{};
    prompter.reply(dlg::UserReply::Yes);
    comm->SendLine("UPLOAD");
    t.sendFile();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00"), testsupport::readBytes(sessionFile()));
    EXPECT_EQ(outboxStatus().rfind("SENT ", 0), 0u) << outboxStatus();
    EXPECT_EQ(unstampedClaims(), 0u);
}

// A program of this machine stopped while it sent the file: the start tells
// of it once, and the doubt stays. Every later send of the file asks first,
// also where the user was never told: Cancel sends nothing, "Mark as sent"
// (No) stamps the claim history and the out-box without sending, and only
// "Send again" (Yes) sends it.
TEST_F(UploadOnLine, AFileThatMayHaveBeenSentAsksAtEverySendUntilTheUserSettlesIt) {
    for (const dlg::UserReply settle : {dlg::UserReply::No, dlg::UserReply::Yes}) {
        SCOPED_TRACE(settle == dlg::UserReply::Yes ? "Send again" : "Mark as sent");
        if (settle == dlg::UserReply::Yes) fresh();
        testsupport::writeBytes(sessionFile(), std::string(3000, 'C') + "END");
        const pid_t child = ::fork();
        if (child == 0) {
            db::Database db(data);
            ::_exit(batch::markSendUnderWay(db, sessionFile().string(), "AB", common::DateTime::now()) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        prompter = dlg::ScriptedPrompter{};
        prompter.reply(dlg::UserReply::OK);
        Terminal& t = connect(R"("run", "rz", "-q", "-b")");
        ASSERT_TRUE(comm->Online());
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, "Claim File May Have Been Sent");
        EXPECT_NE(prompter.calls()[0].text.find("\"May Have Been Sent\" in the out-box"), std::string::npos)
            << prompter.calls()[0].text;
        // Told once; each send of the file asks. Cancel sends nothing.
        {
            db::Database db(data);
            EXPECT_TRUE(batch::sendsThatMayHaveGone(db).empty());
        }
        chooseSessionFile(5);
        for (int round = 0; round < 2; ++round) {
            prompter = dlg::ScriptedPrompter{};
            prompter.reply(dlg::UserReply::Cancel);
            prompter.reply(dlg::UserReply::OK);
            t.sendFile();
            ASSERT_EQ(prompter.calls().size(), 2u) << round;
            EXPECT_EQ(prompter.calls()[0].title, "Claim File May Have Been Sent");
            EXPECT_EQ(prompter.calls()[0].buttons, dlg::Buttons::YesNoCancel);
            EXPECT_EQ(prompter.calls()[0].defaultButton, 3);
            EXPECT_FALSE(std::filesystem::exists(boardFiles() / "AB050103.F00"));
            EXPECT_EQ(unstampedClaims(), claims);
        }
        prompter = dlg::ScriptedPrompter{};
        prompter.reply(settle);
        if (settle == dlg::UserReply::Yes) {
            comm->SendLine("UPLOAD");
        } else {
            prompter.reply(dlg::UserReply::OK);
        }
        t.sendFile();
        if (settle == dlg::UserReply::No) {
            comm->SendLine("UPLOAD");  // the board's session goes on, with nothing sent
        }
        EXPECT_EQ(prompter.calls().at(0).title, "Claim File May Have Been Sent");
        // Marked sent either way; the board has the file only when sent again.
        EXPECT_EQ(outboxStatus().rfind("SENT ", 0), 0u) << outboxStatus();
        EXPECT_EQ(unstampedClaims(), 0u);
        EXPECT_EQ(std::filesystem::exists(boardFiles() / "AB050103.F00"), settle == dlg::UserReply::Yes);
        EXPECT_FALSE(sendUnderWayLeft());
        // Settled: no doubt is left behind.
        for (const auto& entry : std::filesystem::directory_iterator(data))
            EXPECT_NE(entry.path().filename().string().rfind(".SendInDoubt-", 0), 0u) << entry.path();
        if (comm->Online()) t.disconnect();
    }
}

// Receive File into a name that is taken: the file is filed under a name of
// its own, and the box says where and why.
TEST_F(UploadOnLine, ReceiveFileSaysWhyTheChosenNameWasNotUsed) {
    std::filesystem::create_directories(boardFiles());
    testsupport::writeBytes(boardFiles() / "r1.txt", "REPORT ONE\r\n");
    testsupport::writeBytes(data / "mine.txt", "THE USER'S OWN");
    common::tables::CreateTerminalReportsTable(data);
    Terminal& t = connect(R"("run", "sz", "-q", "-b", "r1.txt"], ["send", "OO")");
    ASSERT_TRUE(comm->Online());
    host.receiveChooser = [&] {
        shared.gloTermReceiveFile = (data / "mine.txt").string();
        comm->Protocol = 5;
        return true;
    };
    comm->SendLine("UPLOAD");
    prompter.reply(dlg::UserReply::OK);
    t.receiveFile();
    ASSERT_EQ(prompter.calls().size(), 1u);
    const std::string& text = prompter.calls()[0].text;
    EXPECT_NE(text.find("The file received was saved as:\r\n" + (data / "Reports" / "MAIL-AB").string()),
              std::string::npos) << text;
    EXPECT_NE(text.find("(the name you chose, " + (data / "mine.txt").string() +
                        ", could not be used: a file of that name already exists)"),
              std::string::npos) << text;
    EXPECT_EQ(testsupport::readBytes(data / "mine.txt"), "THE USER'S OWN");
}

// The board's receiver takes the whole file, acknowledges its end, and dies
// (the line takes nothing more): the file is sent and marked sent, and the
// user learns that the session's end failed after it.
TEST_F(UploadOnLine, AFileWhoseEndTheBoardAcknowledgedIsSent) {
    const auto cases = freezingReceivers("freeze_once_whole");
    for (const FreezingReceiver& c : cases) {
        SCOPED_TRACE(c.protocol);
        if (&c != &cases[0]) fresh();
        prompter = dlg::ScriptedPrompter{};
        Terminal& t = connect(c.receiver);
        ASSERT_TRUE(comm->Online());
        askForTheUpload(c.protocol, 2);
        t.sendFile();
        EXPECT_TRUE(std::filesystem::exists(boardFiles() / "frozen"));
        EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00"), testsupport::readBytes(sessionFile()));
        ASSERT_EQ(prompter.calls().size(), 1u) << prompter.calls()[0].text;
        EXPECT_EQ(prompter.calls()[0].title, "File Sent");
        for (const char* part : {"received the whole claim file", "marked as sent", "do not send it again",
                                 "made no progress"})
            EXPECT_NE(prompter.calls()[0].text.find(part), std::string::npos) << prompter.calls()[0].text;
        EXPECT_EQ(outboxStatus().rfind("SENT ", 0), 0u) << outboxStatus();
        EXPECT_EQ(unstampedClaims(), 0u);
        EXPECT_FALSE(sendUnderWayLeft());
    }
}

// The board's receiver takes the whole file and dies before its
// acknowledgement of the file's end reaches the line: the file is not
// marked sent, and the user is told that the carrier may have it.
TEST_F(UploadOnLine, AFileWhoseEndWentOutUnansweredMayHaveBeenSent) {
    const auto cases = freezingReceivers("freeze_once_whole_unanswered");
    for (const FreezingReceiver& c : cases) {
        SCOPED_TRACE(c.protocol);
        if (&c != &cases[0]) fresh();
        prompter = dlg::ScriptedPrompter{};
        Terminal& t = connect(c.receiver);
        ASSERT_TRUE(comm->Online());
        askForTheUpload(c.protocol, 2);
        t.sendFile();
        EXPECT_TRUE(std::filesystem::exists(boardFiles() / "frozen"));
        EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00"), testsupport::readBytes(sessionFile()));
        ASSERT_NO_FATAL_FAILURE(expectToldItMayHaveBeenSent());
        EXPECT_EQ(prompter.calls()[0].text.find("please send it again"), std::string::npos);
        EXPECT_EQ(t.panels[2], "The file may have been sent");
    }
}

// The board's receiver takes the whole file and dies before its
// acknowledgement of the file's end reaches the line, and the user hangs up
// while the program still waits for it: the file may have been sent, from
// Send File and from a dialogue alike, never plainly "not sent".
TEST_F(UploadOnLine, ADisconnectDuringTheUploadsLastExchangeSaysItMayHaveBeenSent) {
    const auto cases = freezingReceivers("freeze_once_whole_unanswered");
    bool first = true;
    for (const FreezingReceiver& c : cases) {
        for (bool dialogue : {false, true}) {
            SCOPED_TRACE(std::to_string(c.protocol) + (dialogue ? " dialogue" : " Send File"));
            if (!first) fresh();
            first = false;
            prompter = dlg::ScriptedPrompter{};
            Terminal& t = connect(c.receiver);
            ASSERT_TRUE(comm->Online());
            // Far beyond the test's run: the user's Disconnect ends the wait.
            askForTheUpload(c.protocol, 600);
            // The Disconnect comes from the loop once the board has frozen.
            bool disconnected = false;
            const int timer = loop->addTimer(10ms, true, [&] {
                if (disconnected || !std::filesystem::exists(boardFiles() / "frozen")) return;
                disconnected = true;
                t.disconnect();
            });
            if (dialogue) {
                shared.gloTermSendFile = sessionFile().string();
                comm->Protocol = c.protocol;
                dialogues::Session session(t, dialogues::Procedure::First);
                EXPECT_FALSE(session.upload());
                EXPECT_EQ(session.lostConnection(), dialogues::Ending::UserDisconnected);
            } else {
                t.sendFile();
                EXPECT_EQ(t.panels[2], "The file may have been sent");
            }
            loop->removeTimer(timer);
            EXPECT_TRUE(disconnected);
            EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00"), testsupport::readBytes(sessionFile()));
            ASSERT_NO_FATAL_FAILURE(expectToldItMayHaveBeenSent());
            if (comm->Online()) t.disconnect();
        }
    }
}

// XModem with 1k blocks: the board takes the whole file (padded to 3072
// bytes) and dies before its answer to the end reaches the line. Send File
// (the transfer stalls) and a dialogue (the user disconnects) both say the
// file may have been sent, as with every other protocol.
TEST_F(UploadOnLine, AnXmodem1kUploadWhoseEndWentOutUnansweredMayHaveBeenSent) {
    const std::string receiver = R"("freeze_once_whole_unanswered", "AB050103.F00", 3072, "rz", "--xmodem", "-q", )"
                                 R"("-b", "AB050103.F00")";
    for (bool dialogue : {false, true}) {
        SCOPED_TRACE(dialogue ? "dialogue, Disconnect" : "Send File");
        if (dialogue) fresh();
        prompter = dlg::ScriptedPrompter{};
        Terminal& t = connect(receiver);
        ASSERT_TRUE(comm->Online());
        bool disconnected = false;
        int timer = 0;
        if (dialogue) {
            askForTheUpload(2, 600);
            timer = loop->addTimer(10ms, true, [&] {
                if (disconnected || !std::filesystem::exists(boardFiles() / "frozen")) return;
                disconnected = true;
                t.disconnect();
            });
            shared.gloTermSendFile = sessionFile().string();
            comm->Protocol = 2;
            dialogues::Session session(t, dialogues::Procedure::First);
            EXPECT_FALSE(session.upload());
            EXPECT_EQ(session.lostConnection(), dialogues::Ending::UserDisconnected);
            loop->removeTimer(timer);
            EXPECT_TRUE(disconnected);
        } else {
            askForTheUpload(2, 2);
            t.sendFile();
            EXPECT_EQ(t.panels[2], "The file may have been sent");
        }
        EXPECT_TRUE(std::filesystem::exists(boardFiles() / "frozen"));
        const std::string board = testsupport::readBytes(boardFiles() / "AB050103.F00");
        EXPECT_EQ(board.substr(0, 3003), testsupport::readBytes(sessionFile()));
        ASSERT_NO_FATAL_FAILURE(expectToldItMayHaveBeenSent());
        if (comm->Online()) t.disconnect();
    }
}

// The program is killed after the board acknowledged the whole file and
// before the carrier's answer was recorded: the next start says the file
// may have been sent, once, and the out-box still offers it.
TEST_F(UploadOnLine, AKillDuringTheUploadsLastExchangeIsToldAtTheNextStart) {
    // The board freezes once it has acknowledged the whole file.
    const int status =
        killTheSendWhenTheBoardFreezes(R"("freeze_once_whole", "AB050103.F00", 3003, "rz", "-q", "-b", "-u")");
    ASSERT_TRUE(std::filesystem::exists(boardFiles() / "frozen"));
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00"), testsupport::readBytes(sessionFile()));
    EXPECT_EQ(outboxStatus().rfind("SENT", 0), std::string::npos);
    prompter = dlg::ScriptedPrompter{};
    prompter.reply(dlg::UserReply::OK);
    open("AB");
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Claim File May Have Been Sent");
    for (const char* part : {"AB050103.F00 (AB, ", "the carrier may have it",
                             "check with the carrier before you send it again"})
        EXPECT_NE(prompter.calls()[0].text.find(part), std::string::npos) << prompter.calls()[0].text;
    EXPECT_FALSE(sendUnderWayLeft());
    prompter = dlg::ScriptedPrompter{};
    open("AB");
    EXPECT_TRUE(prompter.calls().empty()) << "told once";
}

// A send whose end went out unanswered, the program stopped, and a night
// before the next start (the program's clock past midnight): the start
// tells of the file, and each answer holds the next morning. Another
// program's send of the file, which never saw the box, asks first; "Send
// again" (Yes) sends it a second time, as the user chose; "Mark as sent"
// (No) stamps the claim history and the out-box with that morning's date
// and sends nothing; leaving it (Cancel) sends nothing and keeps the doubt,
// so the next send of another program asks again. The board holds the
// file once unless the user chose to send it again.
TEST_F(UploadOnLine, EachAnswerToASendInDoubtHoldsAfterANight) {
    struct Case {
        const char* name;
        dlg::UserReply answer;
        int copies;        // the board's copies in the end
        bool stamped;      // the claims and the out-box row marked sent
        bool asksAfter;    // another program's later send still asks
    };
    const Case cases[] = {
        {"Send again", dlg::UserReply::Yes, 2, true, false},
        {"Mark as sent", dlg::UserReply::No, 1, true, false},
        {"left as it is", dlg::UserReply::Cancel, 1, false, true},
    };
    // Another program's send of the file in a forked child (it never saw
    // the start's box), which answers Cancel to any question: whether it
    // was asked whether to send the file again (exit code 1) or not (0).
    auto anotherProgramAsks = [this](Terminal& t) {
        const pid_t child = ::fork();
        if (child == 0) {
            prompter = dlg::ScriptedPrompter{};
            prompter.reply(dlg::UserReply::Cancel);
            prompter.reply(dlg::UserReply::OK);
            try {
                t.sendFile();
            } catch (const std::exception&) {  // a box that offers no Cancel: "File Not Sent" only
            }
            const bool asked = !prompter.calls().empty() &&
                               prompter.calls()[0].title == batch::kMayHaveBeenSentTitle &&
                               prompter.calls()[0].buttons == dlg::Buttons::YesNoCancel;
            ::_exit(asked ? 1 : 0);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {
            fresh();  // on the first day again
            std::filesystem::remove(folder / "first-copy");
        }
        first = false;
        // The first day: the board takes the whole file and dies before its
        // answer to the end reaches the line; the program is stopped while
        // it waits.
        killTheSendWhenTheBoardFreezes(
            R"("freeze_once_whole_unanswered", "AB050103.F00", 3003, "rz", "-q", "-b", "-u")");
        ASSERT_TRUE(std::filesystem::exists(boardFiles() / "frozen"));
        EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00"), testsupport::readBytes(sessionFile()));
        std::filesystem::rename(boardFiles() / "AB050103.F00", folder / "first-copy");
        EXPECT_EQ(line->finish(), "OK");
        line.reset();
        std::filesystem::remove_all(folder / "line");

        // The night; the next morning's start tells of the file.
        shifted = testsupport::untilNextMorning();
        testsupport::shiftClock(shifted);
        const common::DateTime morning = common::DateTime::now();
        testsupport::writeBytes(folder / "machine-time", "");  // the file system keeps the machine's time
        struct stat machine {};
        ASSERT_EQ(::stat((folder / "machine-time").c_str(), &machine), 0);
        ASSERT_GE(::time(nullptr) - machine.st_mtime, 3600) << "the program's clock is the next morning";
        char day[16];
        std::snprintf(day, sizeof day, "%04d-%02d-%02d", morning.year(), morning.month(), morning.day());
        prompter = dlg::ScriptedPrompter{};
        prompter.reply(dlg::UserReply::OK);
        Terminal& t = connect(R"("run", "rz", "-q", "-b")");
        ASSERT_TRUE(comm->Online());
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, batch::kMayHaveBeenSentTitle);
        auto inDoubt = [&] { return batch::sendInDoubt(db::Database(data), sessionFile().string(), "AB"); };
        EXPECT_TRUE(inDoubt());
        chooseSessionFile(5);
        EXPECT_EQ(anotherProgramAsks(t), 1) << "another program's send asks first";

        // The user's answer here.
        prompter = dlg::ScriptedPrompter{};
        prompter.reply(c.answer);
        if (c.answer == dlg::UserReply::Yes) comm->SendLine("UPLOAD");
        else prompter.reply(dlg::UserReply::OK);
        t.sendFile();
        if (c.answer != dlg::UserReply::Yes) comm->SendLine("UPLOAD");  // the board's session goes on
        ASSERT_FALSE(prompter.calls().empty());
        EXPECT_EQ(prompter.calls()[0].title, batch::kMayHaveBeenSentTitle);
        EXPECT_EQ(prompter.calls()[0].buttons, dlg::Buttons::YesNoCancel);
        const int copies = 1 + (std::filesystem::exists(boardFiles() / "AB050103.F00") ? 1 : 0);
        EXPECT_EQ(copies, c.copies);
        if (c.stamped) {
            EXPECT_EQ(outboxStatus().rfind("SENT ", 0), 0u) << outboxStatus();
            EXPECT_EQ(unstampedClaims(), 0u);
            EXPECT_EQ(db::Database(data)
                          .queryAll("SELECT * FROM HISTORY WHERE ELEXFXD = 'AB050103.F00' AND DATE_SENT = ?",
                                    {std::string(day)})
                          .rows.size(),
                      claims)
                << "stamped on the morning of the answer, " << day;
        } else {
            EXPECT_EQ(outboxStatus().rfind("SENT", 0), std::string::npos) << outboxStatus();
            EXPECT_EQ(unstampedClaims(), claims);
        }
        EXPECT_EQ(inDoubt(), !c.stamped);
        // Another program's send after the answer: asked while the doubt stays.
        EXPECT_EQ(anotherProgramAsks(t), c.asksAfter ? 1 : 0);
        EXPECT_EQ(1 + (std::filesystem::exists(boardFiles() / "AB050103.F00") ? 1 : 0), c.copies);
        EXPECT_FALSE(sendUnderWayLeft());
        if (comm->Online()) t.disconnect();
    }
}

// Which program a send's mark is is known by its process whole, not by its
// number or its host name alone: a stopped program's send is told whatever
// process has its number now (this program included, whose own send then
// overwrites nothing), and a send of another machine with the same host
// name is never declared stopped here, though every send of its file asks.
TEST_F(SendMarks, AStoppedProgramsSendIsToldWhateverProcessHasItsNumberNow) {
    char hostName[256] = {};
    ASSERT_EQ(::gethostname(hostName, sizeof hostName - 1), 0);
    std::string host(hostName);
    for (char& c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    // A process that runs until the test ends, started now.
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t running = ::fork();
    if (running == 0) {
        char c;
        ::close(hold[1]);
        while (::read(hold[0], &c, 1) < 0) {
        }
        ::_exit(0);
    }
    ASSERT_GT(running, 0);
    ::close(hold[0]);
    const auto dayAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    auto mark = [&](const std::string& owner, const std::string& text, bool old) {
        const auto path = data / (".SendUnderWay-" + owner);
        testsupport::writeBytes(path, text);
        if (old) std::filesystem::last_write_time(path, dayAgo);
    };
    const std::string boot = proc::bootId();
    // An earlier build's marks (no process line): one of this program's
    // number and one of the running process's number, both left before
    // those processes started; and one the running process left itself.
    mark(host + "-" + std::to_string(::getpid()), "AB\tA1.F00\t1/3/2005 2:05:09 PM\n", true);
    mark(host + "-" + std::to_string(running), "AB\tA2.F00\t1/3/2005 2:05:09 PM\n", true);
    // This build's: the running number with another start, and another
    // machine of the same host name (a clone) whose process has that number.
    const std::string pids = proc::pidNamespace();
    mark(host + "-" + std::to_string(running) + "-x-1",
         "AB\tA4.F00\tW\nprocess\t" + proc::machineId() + "\t" + boot + "\t" + pids + "\t" +
             std::to_string(running) + "\t1\n",
         false);
    mark(host + "-" + std::to_string(running) + "-y-2",
         "AB\tA5.F00\tW\nprocess\tfeedfacefeedfacefeedfacefeedface\tdeadbeefdeadbeefdeadbeefdeadbeef\t" + pids +
             "\t" + std::to_string(running) + "\t1\n",
         false);
    // A sandbox's on this machine: its number counts in another space.
    mark(host + "-1-z-3", "AB\tA7.F00\tW\nprocess\t" + proc::machineId() + "\t" + boot + "\tpid:[1]\t1\t1\n",
         false);
    db::Database db(data);
    for (const char* name : {"A1.F00", "A2.F00", "A4.F00", "A5.F00", "A6.F00", "A7.F00"})
        db.exec("INSERT INTO STATUS (FILE, ABBR, PAYER) VALUES (?, 'AB', 'Payer')", {std::string(name)});
    // This program's own send, of another file: it overwrites no mark.
    ASSERT_TRUE(batch::markSendUnderWay(db, "A6.F00", "AB", common::DateTime::now()));

    std::set<std::string> told;
    const auto sends = batch::sendsThatMayHaveGone(db);
    for (const auto& send : sends) told.insert(send.name);
    EXPECT_EQ(told, (std::set<std::string>{"A1.F00", "A2.F00", "A4.F00"}));
    // This program's mark names its machine and boot beyond the host name.
    int own = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        if (!entry.is_regular_file()) continue;
        const auto text = testsupport::readBytes(entry.path());
        if (text.rfind("AB\tA6.F00\t", 0) != 0) continue;
        ++own;
        EXPECT_NE(text.find("\nprocess\t" + proc::machineId() + "\t" + boot + "\t" + pids + "\t" +
                            std::to_string(::getpid())),
                  std::string::npos) << text;
    }
    EXPECT_EQ(own, 1);
    // The clone's send stays under way: a send of its file asks.
    EXPECT_TRUE(batch::sentElsewhereMayBeUnderWay(db, "A5.F00", "AB"));
    EXPECT_TRUE(batch::sentElsewhereMayBeUnderWay(db, "A7.F00", "AB"));
    batch::dismissSendsThatMayHaveGone(sends);
    EXPECT_TRUE(batch::sendsThatMayHaveGone(db).empty());
    for (const char* name : {"A1.F00", "A2.F00", "A4.F00"}) EXPECT_TRUE(batch::sendInDoubt(db, name, "AB")) << name;
    EXPECT_FALSE(batch::sendInDoubt(db, "A5.F00", "AB"));
    EXPECT_FALSE(batch::sendInDoubt(db, "A7.F00", "AB"));
    ::close(hold[1]);
    ::waitpid(running, nullptr, 0);
}

// Two cloned workstations (one host name and machine id, each its own boot)
// on one data folder: the other's send is told as stopped only once its
// program no longer holds the mark's lock, whatever the mark's ids say. While
// it sends, nothing is told here and a send of its file asks; once it is
// killed, its send is told, once.
TEST_F(SendMarks, ACloneWorkstationsLiveSendIsNeverToldAsStopped) {
    {
        db::Database db(data);
        db.exec("INSERT INTO STATUS (FILE, ABBR, PAYER) VALUES ('A8.F00', 'AB', 'Payer')");
    }
    int ready[2], hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t clone = ::fork();
    ASSERT_GE(clone, 0);
    if (clone == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        db::Database db(data);
        if (!batch::markSendUnderWay(db, "A8.F00", "AB", common::DateTime::now())) ::_exit(1);
        // The clone's boot is not this one's: its mark names another boot
        // (written in place, so the mark keeps its lock).
        const std::string boot = proc::bootId();
        for (const auto& entry : std::filesystem::directory_iterator(data)) {
            if (entry.path().filename().string().rfind(".SendUnderWay-", 0) != 0) continue;
            std::string text = testsupport::readBytes(entry.path());
            const auto at = text.find("\t" + boot + "\t");
            if (boot.empty() || at == std::string::npos) ::_exit(2);
            text.replace(at + 1, boot.size(), std::string(boot.size(), boot[0] == '0' ? '1' : '0'));
            const int fd = ::open(entry.path().c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
            ::close(fd);
        }
        char c = 'r';
        if (::write(ready[1], &c, 1) != 1) ::_exit(4);
        while (::read(hold[0], &c, 1) < 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the clone's send was not written down";
    ::close(ready[0]);
    db::Database db(data);
    EXPECT_TRUE(batch::sendsThatMayHaveGone(db).empty()) << "a live send told as stopped";
    EXPECT_TRUE(batch::sentElsewhereMayBeUnderWay(db, "A8.F00", "AB"));

    ::kill(clone, SIGKILL);
    ::waitpid(clone, nullptr, 0);
    ::close(hold[1]);
    const auto sends = batch::sendsThatMayHaveGone(db);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].name, "A8.F00");
    batch::dismissSendsThatMayHaveGone(sends);
    EXPECT_TRUE(batch::sendsThatMayHaveGone(db).empty()) << "told once";
    EXPECT_TRUE(batch::sendInDoubt(db, "A8.F00", "AB"));
}

// The road of a send from its mark to its stamp, killed after each durable
// step it takes in the data folder (the step counter of the sweeps, preloaded
// into this test program run again as a child): the next start finds the
// file marked sent in both tables, or tells the user it may have been sent,
// never neither once the carrier may have it, never both.
TEST_F(SendMarks, AKillAfterEveryStepLeavesTheFileMarkedSentOrTheUserTold) {
    const common::DateTime day = *common::DateTime::fromParts(2005, 1, 3, 14, 5, 9);
    if (const char* road = std::getenv("QM_SEND_ROAD_DATA")) {
        // The child: the road, in the parent's data folder (its own goes).
        std::filesystem::remove_all(folder.path());
        db::Database db{std::filesystem::path(road)};
        if (!batch::markSendUnderWay(db, "AB050103.F00", "AB", day)) ::_exit(4);
        // From here the carrier may have the file (outside the counted folder).
        testsupport::writeBytes(std::filesystem::path(road).parent_path() / "carrier-may-have-it", "");
        batch::stampSentFile(db, "/anywhere/AB050103.F00", "AB", day);
        ::_exit(0);
    }
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    const auto hook = exe.parent_path() / "libqm_sweep_hook.so";
    ASSERT_TRUE(std::filesystem::exists(hook)) << hook << " (the sweeps' step counter) is built with the tests";
    {
        db::Database db(data);
        for (int i = 0; i < 3; ++i)
            db.exec("INSERT INTO HISTORY (ELEXFXD, PATIENT) VALUES ('AB050103.F00', ?)", {"CLAIM " + std::to_string(i)});
    }
    const auto original = folder / "original";
    std::filesystem::copy(data, original, std::filesystem::copy_options::recursive);
    const std::string test = std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
                             "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    int k = 1;
    for (;; ++k) {
        SCOPED_TRACE("killed after step " + std::to_string(k));
        std::filesystem::remove_all(data);
        std::filesystem::copy(original, data, std::filesystem::copy_options::recursive);
        std::filesystem::remove(folder / "carrier-may-have-it");
        const pid_t child = ::fork();
        if (child == 0) {
            ::setpgid(0, 0);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::setenv("QM_SEND_ROAD_DATA", data.c_str(), 1);
            ::setenv("LD_PRELOAD", hook.c_str(), 1);
            ::setenv("QM_SWEEP_ROOTS", data.c_str(), 1);
            ::setenv("QM_SWEEP_LOG", (folder / "steps.log").c_str(), 1);
            ::setenv("QM_SWEEP_AT", std::to_string(k).c_str(), 1);
            ::setenv("QM_SWEEP_ACTION", "kill", 1);
            const std::string filter = "--gtest_filter=" + test;
            ::execl(exe.c_str(), exe.c_str(), filter.c_str(), static_cast<char*>(nullptr));
            ::_exit(5);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (!killed) { ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status; }
        // The next start: the marks left to make are made, and a send left
        // under way is told.
        db::Database db(data);
        batch::finishSentMarks(db);
        const auto told = batch::sendsThatMayHaveGone(db);
        const auto status_ = db.queryAll("SELECT STATUS FROM STATUS WHERE ABBR = 'AB' AND FILE = 'AB050103.F00'");
        const bool marked = !dbf::isNull(status_.rows.at(0).at(0)) &&
                            std::get<std::string>(status_.rows[0][0]).rfind("SENT ", 0) == 0;
        const auto unstamped =
            db.queryAll("SELECT * FROM HISTORY WHERE ELEXFXD = 'AB050103.F00' AND DATE_SENT IS NULL").rows.size();
        EXPECT_EQ(unstamped == 0, marked) << "the history follows the out-box";
        if (std::filesystem::exists(folder / "carrier-may-have-it")) {
            EXPECT_TRUE(marked || !told.empty()) << "a send that may have reached the carrier left no word";
        }
        EXPECT_FALSE(marked && !told.empty()) << "a file marked sent is not told as in doubt";
        if (!told.empty()) {
            EXPECT_EQ(told[0].name, "AB050103.F00");
            batch::dismissSendsThatMayHaveGone(told);
            EXPECT_TRUE(batch::sendsThatMayHaveGone(db).empty());
        }
        if (!killed) {
            EXPECT_TRUE(marked);
            break;
        }
    }
    EXPECT_GT(k, 4) << "the road takes several durable steps";
}

}  // namespace
}  // namespace qm::transmission::test
