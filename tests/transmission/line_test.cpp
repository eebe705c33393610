#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "common/tables/report_tables.h"
#include "support/serial_line.h"
#include "terminal_support.h"

namespace qm::transmission::test {
namespace {

using namespace std::chrono_literals;

struct TerminalOnLine : TerminalFixture {
    std::unique_ptr<testsupport::SimulatedLine> line;

    void SetUp() override {
        realTime = true;
        TerminalFixture::SetUp();
        comm->guardTime = 50ms;
        comm->commandTimeout = 3s;
        comm->dialTimeout = 5s;
    }
    void TearDown() override {
        TerminalFixture::TearDown();
        if (line) {
            EXPECT_EQ(line->finish(), "OK");
        }
        line.reset();
    }
    // The board answers 5551234 and then follows `session`; AB dials it.
    Terminal& connect(const std::string& session) {
        return connectWithPlan(R"({"numbers": {"5551234": "CONNECT 33600"}, "run_may_fail": true, "session": )" +
                               session + "}");
    }
    Terminal& connectWithPlan(const std::string& plan) {
        line = std::make_unique<testsupport::SimulatedLine>(folder / "line", plan);
        db::Database(data).exec("UPDATE CARRIER SET MODEM_NAME = ? WHERE CAR_ABBR = 'AB'",
                                {line->linePath().string()});
        testsupport::writeBytes(carrierFolder("AB") / "AB050103.F00", std::string(3000, 'C') + "END");
        Terminal& t = open("AB");
        t.dial(Terminal::Dial::Manual);
        return t;
    }
    std::filesystem::path sessionFile() { return carrierFolder("AB") / "AB050103.F00"; }
    // Runs `transfer` (a command that waits for its transfer) with the user's
    // Disconnect coming, from the loop, once `ready` holds; true when the
    // transfer and the call had both ended within `limit` of the Disconnect.
    bool disconnectEndsWithin(Terminal& t, const std::function<bool()>& ready, const std::function<void()>& transfer,
                              std::chrono::seconds limit) {
        bool disconnected = false, ended = false, overdue = false;
        int deadline = 0;
        int timer = loop->addTimer(10ms, true, [&] {
            if (!disconnected) {
                if (!ready()) return;
                disconnected = true;
                deadline = loop->addTimer(limit, false, [&] { overdue = !ended; });
                t.disconnect();
            } else if (!ended && !comm->TransferBusy() && !comm->Online()) {
                ended = true;
            }
        });
        transfer();
        loop->runUntil([&] { return ended || overdue; }, limit + 5s);
        loop->removeTimer(timer);
        if (deadline) loop->removeTimer(deadline);
        EXPECT_TRUE(disconnected) << "the transfer ended before the Disconnect could come";
        return ended && !overdue;
    }
};

TEST_F(TerminalOnLine, TheDisplayFollowsTheLine) {
    Terminal& t = connect(R"([["send", "Welcome"]])");
    ASSERT_TRUE(comm->Online());
    EXPECT_EQ(t.panels[0], "Connected");
    EXPECT_TRUE(t.controls["Disconnect"].enabled);
    EXPECT_TRUE(t.controls["mnuSendFile"].enabled);
    EXPECT_FALSE(t.controls["Connect"].enabled);
    EXPECT_FALSE(t.controls["mnuConnectReceive"].enabled);
    t.disconnect();
    EXPECT_FALSE(comm->Online());
    EXPECT_FALSE(t.UserDisconnected);
    EXPECT_EQ(t.panels[0], "Off Line (Disconnected)");
    EXPECT_TRUE(t.controls["Connect"].enabled);
    EXPECT_NE(line->received().find("ATDT5551234\r"), std::string::npos);
    EXPECT_TRUE(line->hasReceived("+++ATH0\r")) << line->received();
}

// The session's claim file goes up with each protocol family, arrives
// whole and is stamped sent in the out-box. The board's X- and YModem
// receivers run on a socket pair (see sim_board.py): on the test line's
// terminal they lose their last ACK.
TEST_F(TerminalOnLine, SendsTheClaimFileWithEachProtocolFamily) {
    struct Case {
        int protocol;
        const char* receiver;
        std::size_t block;  // XModem pads the last block with ^Z; 0: the file arrives exactly
    };
    const Case cases[] = {
        {1, R"("run_socket", "rz", "--xmodem", "-c", "-q", "-b", "AB050103.F00")", 128},
        {2, R"("run_socket", "rz", "--xmodem", "-c", "-q", "-b", "AB050103.F00")", 128},
        {3, R"("run_socket", "rz", "--ymodem", "-q", "-b")", 0},
        {5, R"("run", "rz", "-q", "-b", "-u")", 0},
        {6, R"("run", "gkermit", "-q", "-i", "-P", "-r")", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        if (c.protocol != cases[0].protocol) {
            TearDown();
            std::filesystem::remove_all(folder / "line");  // the board's files of the case before
            SetUp();
        }
        Terminal& t = connect(std::string(R"([["expect", "UPLOAD\r"], ["pause", 0.5], [)") + c.receiver + "]]");
        ASSERT_TRUE(comm->Online());
        host.sendChooser = [&] {
            shared.gloTermSendFile = sessionFile().string();
            comm->Protocol = c.protocol;
            return true;
        };
        comm->SendLine("UPLOAD");
        t.sendFile();
        EXPECT_FALSE(t.blnUploadFlag);
        EXPECT_TRUE(comm->TransferError().empty()) << comm->TransferError();
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_EQ(t.panels[2], "File sent: " + sessionFile().string());
        std::string sent = testsupport::readBytes(sessionFile());
        std::string got = testsupport::readBytes(line->boardFiles() / "AB050103.F00");
        if (c.block && got.size() > sent.size() && got.size() % c.block == 0)
            got.erase(got.find_last_not_of('\x1a') + 1);  // the padding of the last block
        EXPECT_EQ(got, sent);
        db::Database db(data);
        auto status = db.queryAll("SELECT STATUS FROM STATUS WHERE ABBR = 'AB'");
        EXPECT_EQ(std::get<std::string>(status.rows[0][0]).substr(0, 5), "SENT ");
    }
}

// Every manual transfer says how it ended: each received file is filed and
// listed, and a transfer that stops moving ends by itself and says so. The
// status bar shows the transfer's progress while it runs.
TEST_F(TerminalOnLine, EveryManualTransferReportsItsResult) {
    struct Case {
        const char* name;
        bool upload;
        std::string board;
        std::string title;
        std::vector<std::string> inText;
        std::size_t filed;
    };
    const Case cases[] = {
        {"two files", false,
         R"([["expect", "GO\r"], ["pause", 0.3], ["run", "sz", "-q", "-b", "r1.txt", "r2.txt"], ["send", "OO"]])",
         "Receive File", {"The files received were saved as:\r\n" + (data / "Reports" / "MAIL-AB").string()}, 2},
        {"one file", false, R"([["expect", "GO\r"], ["pause", 0.3], ["run", "sz", "-q", "-b", "r1.txt"], ["send", "OO"]])",
         "Receive File", {"The file received was saved as:", "mine.txt"}, 1},
        {"stalled download", false, R"([["expect", "GO\r"]])", "Receive File",
         {"did not complete", "made no progress for 2 seconds", "Nothing was saved."}, 0},
        {"stalled upload", true, R"([["expect", "GO\r"]])", "File Not Sent",
         {"could not be sent", "made no progress for 2 seconds", "not marked as sent"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {
            TearDown();
            std::filesystem::remove_all(folder / "line");
            SetUp();
        }
        prompter = dlg::ScriptedPrompter{};
        std::filesystem::create_directories(folder / "line" / "board-files");
        testsupport::writeBytes(folder / "line" / "board-files" / "r1.txt", "REPORT ONE\r\n");
        testsupport::writeBytes(folder / "line" / "board-files" / "r2.txt", "REPORT TWO\r\n");
        common::tables::CreateTerminalReportsTable(data);
        Terminal& t = connect(c.board);
        ASSERT_TRUE(comm->Online());
        std::vector<std::string> progress;
        host.onRefresh = [&] {
            if (!t.transferProgress.empty() && (progress.empty() || progress.back() != t.transferProgress))
                progress.push_back(t.transferProgress);
        };
        host.sendChooser = [&] {
            shared.gloTermSendFile = sessionFile().string();
            comm->Protocol = 5;
            return true;
        };
        host.receiveChooser = [&] {
            shared.gloTermReceiveFile = (data / "mine.txt").string();
            comm->Protocol = 5;
            return true;
        };
        // The stalled cases end after 2 seconds without progress.
        setNumber("TransferTimeout", c.filed ? 60 : 2);
        comm->SendLine("GO");
        prompter.reply(dlg::UserReply::OK);
        if (c.upload)
            t.sendFile();
        else
            t.receiveFile();
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, c.title);
        for (const auto& part : c.inText)
            EXPECT_NE(prompter.calls()[0].text.find(part), std::string::npos) << prompter.calls()[0].text;
        EXPECT_EQ(db::Database(data).queryAll("SELECT FILE FROM RPTS").rows.size(), c.filed);
        EXPECT_TRUE(t.transferProgress.empty());
        if (c.upload) {
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress[0].rfind("Sending AB050103.F00: ", 0), 0u) << progress[0];
            EXPECT_NE(progress[0].find(" of 3003 ("), std::string::npos) << progress[0];
        }
        host.onRefresh = nullptr;
    }
}

// A transfer stops after the setting TransferTimeout's seconds without
// progress: 60 by default, and for a value outside 1 s to a day.
TEST_F(TerminalOnLine, TheTransferLimitComesFromItsSetting) {
    struct Case {
        std::optional<int> setting;
        std::chrono::seconds limit;
    };
    const Case cases[] = {{std::nullopt, 60s}, {7, 7s}, {0, 60s}, {-3, 60s}, {86401, 60s}};
    Terminal& t = connect("[]");
    for (const Case& c : cases) {
        if (c.setting) setNumber("TransferTimeout", *c.setting);
        t.disconnect();
        t.dial(Terminal::Dial::Manual);
        ASSERT_TRUE(comm->Online());
        EXPECT_EQ(comm->stallLimit, c.limit) << c.setting.value_or(-1);
    }
}

// A report the board sends is filed under a MAIL name with its RPTS row.
TEST_F(TerminalOnLine, ReceivesAndFilesReportsWithEachProtocolFamily) {
    struct Case {
        int protocol;
        const char* sender;
    };
    for (const Case& c : {Case{1, R"("sz", "--xmodem", "-q", "-b", "report.txt")"},
                          Case{3, R"("sz", "--ymodem", "-q", "-b", "report.txt")"},
                          Case{5, R"("sz", "-q", "-b", "report.txt")"},
                          Case{6, R"("gkermit", "-q", "-i", "-P", "-s", "report.txt")"}}) {
        SCOPED_TRACE(c.protocol);
        if (c.protocol != 1) {
            TearDown();
            SetUp();
        }
        std::filesystem::create_directories(folder / "line" / "board-files");
        testsupport::writeBytes(folder / "line" / "board-files" / "report.txt", "997 ACCEPTED\r\n");
        Terminal& t = connect(std::string(R"([["expect", "DOWNLOAD\r"], ["pause", 0.5], ["run", )") + c.sender +
                              "]]");
        ASSERT_TRUE(comm->Online());
        comm->Protocol = c.protocol;
        t.blnUploadFlag = false;
        comm->SendLine("DOWNLOAD");
        ASSERT_TRUE(comm->ReceiveFile("")) << comm->TransferError();
        t.WaitUntilTransferFinished();
        auto filed = shared.gloTermReceiveFile;
        EXPECT_EQ(std::filesystem::path(filed).parent_path(), data / "Reports");
        EXPECT_EQ(std::filesystem::path(filed).filename().string().substr(0, 7), "MAIL-AB");
        EXPECT_EQ(testsupport::readBytes(filed).substr(0, 14), "997 ACCEPTED\r\n");
        db::Database db(data);
        auto rows = db.queryAll("SELECT FILE FROM RPTS");
        ASSERT_EQ(rows.rows.size(), 1u);
        EXPECT_EQ(std::get<std::string>(rows.rows[0][0]), filed);
    }
}

TEST_F(TerminalOnLine, DisconnectDuringADownloadAbortsItAndHangsUp) {
    std::filesystem::create_directories(folder / "line" / "board-files");
    std::string big(40 * 1024 * 1024, 'x');
    testsupport::writeBytes(folder / "line" / "board-files" / "big.dat", big);
    Terminal& t = connect(R"([["expect", "DOWNLOAD\r"], ["pause", 0.3], ["run", "sz", "-q", "-b", "big.dat"]])");
    ASSERT_TRUE(comm->Online());
    comm->Protocol = 5;
    t.blnUploadFlag = false;
    comm->SendLine("DOWNLOAD");
    ASSERT_TRUE(comm->ReceiveFile(""));
    // Disconnect once the first bytes of the file have landed, whatever the
    // speed of the line.
    bool disconnected = false;
    int timer = loop->addTimer(10ms, true, [&] {
        if (disconnected) return;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(comm->stagingFolder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec) && it->file_size(ec) > 0) {
                disconnected = true;
                t.disconnect();
                return;
            }
        }
    });
    t.WaitUntilTransferFinished();
    loop->removeTimer(timer);
    EXPECT_TRUE(t.UserDisconnected);
    EXPECT_TRUE(loop->runUntil([&] { return !comm->Online(); }, 10s));
    EXPECT_FALSE(t.running(t.tmrCloseConn));
    EXPECT_FALSE(std::filesystem::exists(data / "Reports"));  // nothing half-received was filed
    // and nothing of it is left in staging
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(comm->stagingFolder, ec)) << comm->stagingFolder;
}

// Whether the line takes no more bytes from us (its buffers are full).
bool lineFull(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 0;
}

// The board stops reading in the middle of an upload (the line takes
// nothing more): the user's Disconnect ends the transfer and the call at
// once, whatever the protocol, and the file is not marked as sent.
TEST_F(TerminalOnLine, ADisconnectDuringAnUploadOverAFrozenLineEndsAtOnce) {
    struct Case {
        int protocol;
        const char* receiver;
        bool streams;  // our sender writes on without answers, until the full line blocks it
    };
    const Case cases[] = {
        {1, R"("rz", "--xmodem", "-c", "-q", "-b", "AB050103.F00")", false},
        {5, R"("rz", "-q", "-b", "-u")", true},
        {6, R"("gkermit", "-q", "-i", "-P", "-r")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        if (&c != &cases[0]) {
            TearDown();
            std::filesystem::remove_all(folder / "line");
            SetUp();
        }
        prompter = dlg::ScriptedPrompter{};
        setNumber("TransferTimeout", 30);
        Terminal& t = connect(std::string(R"([["expect", "UPLOAD\r"], ["pause", 0.3], ["freeze_after", 65536, )") +
                              c.receiver + "]]");
        ASSERT_TRUE(comm->Online());
        testsupport::writeBytes(sessionFile(), std::string(8 * 1024 * 1024, 'C'));
        host.sendChooser = [&] {
            shared.gloTermSendFile = sessionFile().string();
            comm->Protocol = c.protocol;
            return true;
        };
        comm->SendLine("UPLOAD");
        prompter.reply(dlg::UserReply::OK);
        // Once the line has frozen, and for a streaming sender once the line is full.
        EXPECT_TRUE(disconnectEndsWithin(
            t,
            [&] {
                return std::filesystem::exists(line->boardFiles() / "frozen") &&
                       (!c.streams || lineFull(comm->port().fd()));
            },
            [&] { t.sendFile(); }, 10s))
            << "the Disconnect did not end the session";
        EXPECT_EQ(t.panels[0], "Off Line (Disconnected)");
        EXPECT_TRUE(dbf::isNull(db::Database(data).queryAll("SELECT SENT FROM STATUS").rows[0][0]));
    }
}

// A transfer program that ignores the request to stop while it writes into
// a line that takes nothing (as one does that blocks writing its own
// cancel) is killed after a short grace: the Disconnect still ends the
// session at once. The stand-in program ignores SIGTERM and writes without end.
TEST_F(TerminalOnLine, ATransferProgramThatIgnoresTheStopIsKilled) {
    const std::filesystem::path standIn = folder / "stand-in";
    std::filesystem::create_directories(standIn);
    testsupport::writeBytes(standIn / "sz", "#!/bin/sh\ntrap '' TERM\nexec yes CANCEL\n");
    std::filesystem::permissions(standIn / "sz", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (standIn.string() + ":" + path).c_str(), 1);
    setNumber("TransferTimeout", 30);
    Terminal& t = connect(R"([["expect", "UPLOAD\r"], ["pause", 600]])");
    ASSERT_TRUE(comm->Online());
    host.sendChooser = [&] {
        shared.gloTermSendFile = sessionFile().string();
        comm->Protocol = 5;
        return true;
    };
    comm->SendLine("UPLOAD");
    prompter.reply(dlg::UserReply::OK);
    EXPECT_TRUE(disconnectEndsWithin(
        t, [&] { return comm->TransferBusy() && lineFull(comm->port().fd()); }, [&] { t.sendFile(); }, 10s))
        << "the Disconnect did not end the session";
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(dbf::isNull(db::Database(data).queryAll("SELECT SENT FROM STATUS").rows[0][0]));
}

// A report whose transfer exchanges its handshakes slowly, each within the
// limit but together longer (the two programs saying goodbye after the
// data), is received and filed: the file announced, its data and its end
// are progress, and a file that arrived whole is kept whatever the
// goodbye takes.
TEST_F(TerminalOnLine, SlowHandshakesWithinTheLimitAreProgress) {
    std::filesystem::create_directories(folder / "line" / "board-files");
    testsupport::writeBytes(folder / "line" / "board-files" / "r1.txt", "REPORT ONE\r\n");
    common::tables::CreateTerminalReportsTable(data);
    Terminal& t = connectWithPlan(
        R"({"numbers": {"5551234": "CONNECT 33600"}, "run_may_fail": true, "slow_small_writes": 1.4, "slow_after": 100,
            "session": [["expect", "GO\r"], ["pause", 0.3], ["run_socket", "sz", "-q", "-b", "r1.txt"]]})");
    ASSERT_TRUE(comm->Online());
    host.receiveChooser = [&] {
        shared.gloTermReceiveFile = (data / "mine.txt").string();
        comm->Protocol = 5;
        return true;
    };
    setNumber("TransferTimeout", 3);
    comm->SendLine("GO");
    prompter.reply(dlg::UserReply::OK);
    t.receiveFile();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, "The file received was saved as:\r\n" + (data / "mine.txt").string());
    EXPECT_EQ(testsupport::readBytes(data / "mine.txt"), "REPORT ONE\r\n");
    EXPECT_EQ(db::Database(data).queryAll("SELECT FILE FROM RPTS").rows.size(), 1u);
}

// A file filed or lost is decided by the file alone: one the transfer
// program reported whole is filed whatever happens after it (the closing
// "OO" lost, the sender dying before its next file), a partial file is
// never filed and leaves nothing behind, and a board that keeps talking
// without sending file data does not hold a stalled receive: it ends
// after the limit, while the board is still talking.
TEST_F(TerminalOnLine, WhatArrivedWholeIsFiledAndAStalledReceiveEnds) {
    std::string prompts;  // "Press RETURN to continue" each second for a minute
    for (int i = 0; i < 60; ++i) prompts += R"(["send", "\r\nPress RETURN to continue"], ["pause", 1], )";
    struct Case {
        const char* name;
        int protocol;
        std::string plan;
        std::vector<std::string> inText;  // the message's text, in order
        std::size_t filed;
    };
    const std::string mine = (data / "mine.txt").string();
    const std::string start = R"({"numbers": {"5551234": "CONNECT 33600"}, "run_may_fail": true, )";
    const Case cases[] = {
        {"closing OO lost, ZModem", 5,
         start + R"("drop_final": "OO", "session": [["expect", "GO\r"], ["pause", 0.3],
                    ["run_socket", "sz", "-q", "-b", "r1.txt"], ["mark", "ended"]]})",
         {"The file received was saved as:\r\n" + mine}, 1},
        {"sender dies in the second file, ZModem", 5,
         start + R"("session": [["expect", "GO\r"], ["pause", 0.3],
                    ["die_after_sent", 65536, "sz", "-q", "-b", "r1.txt", "big.dat"], ["mark", "ended"]]})",
         {"The file received was saved as:\r\n" + mine, "made no progress for 1 seconds",
          "The sender's batch of files did not complete", "A file that did not arrive whole was not saved."}, 1},
        {"sender dies in the second file, YModem", 3,
         start + R"("session": [["expect", "GO\r"], ["pause", 0.3],
                    ["die_after_sent", 65536, "sz", "--ymodem", "-k", "-q", "-b", "r1.txt", "big.dat"],
                    ["mark", "ended"]]})",
         {"The file received was saved as:\r\n" + mine, "made no progress for 1 seconds",
          "The sender's batch of files did not complete", "A file that did not arrive whole was not saved."}, 1},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (int protocol : {1, 3, 5, 6})
        all.push_back({"a board that keeps prompting", protocol,
                       start + R"("session": [["expect", "GO\r"], )" + prompts + R"(["mark", "ended"]]})",
                       {"made no progress for 8 seconds", "Nothing was saved."}, 0});
    for (const Case& c : all) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.protocol));
        if (&c != &all[0]) {
            TearDown();
            std::filesystem::remove_all(folder / "line");
            std::filesystem::remove(mine);
            SetUp();
        }
        prompter = dlg::ScriptedPrompter{};
        std::filesystem::create_directories(folder / "line" / "board-files");
        testsupport::writeBytes(folder / "line" / "board-files" / "r1.txt", "REPORT ONE\r\n");
        testsupport::writeBytes(folder / "line" / "board-files" / "big.dat", std::string(1024 * 1024, 'x'));
        common::tables::CreateTerminalReportsTable(data);
        Terminal& t = connectWithPlan(c.plan);
        ASSERT_TRUE(comm->Online());
        host.receiveChooser = [&] {
            shared.gloTermReceiveFile = mine;
            comm->Protocol = c.protocol;
            return true;
        };
        // A receive that brings a file has a limit a starved machine cannot
        // reach while the sender still sends; once the sender has ended (the
        // board's mark) and the file is known whole (kept), nothing more can
        // come and the limit is short. A talking board's receive brings
        // nothing: it ends by the limit.
        setNumber("TransferTimeout", c.filed ? 120 : 8);
        int shorten = 0;
        if (c.filed)
            shorten = loop->addTimer(20ms, true, [&] {
                std::error_code ec;
                if (comm->TransferBusy() && std::filesystem::exists(line->boardFiles() / "ended") &&
                    !std::filesystem::is_empty(std::filesystem::path(comm->stagingFolder) / "kept", ec) && !ec)
                    comm->stallLimit = 1s;
            });
        comm->SendLine("GO");
        prompter.reply(dlg::UserReply::OK);
        t.receiveFile();
        if (shorten) loop->removeTimer(shorten);
        // A talking board is still talking when the receive has ended.
        if (c.filed == 0) { EXPECT_FALSE(std::filesystem::exists(line->boardFiles() / "ended")); }
        ASSERT_EQ(prompter.calls().size(), 1u);
        std::size_t at = 0;
        for (const auto& part : c.inText) {
            at = prompter.calls()[0].text.find(part, at);
            EXPECT_NE(at, std::string::npos) << part << " in " << prompter.calls()[0].text;
        }
        EXPECT_EQ(db::Database(data).queryAll("SELECT FILE FROM RPTS").rows.size(), c.filed);
        if (c.filed) { EXPECT_EQ(testsupport::readBytes(mine), "REPORT ONE\r\n"); }
        // Nothing partial is kept anywhere.
        EXPECT_FALSE(std::filesystem::exists(data / "Reports"));
        std::error_code ec;
        EXPECT_TRUE(std::filesystem::is_empty(comm->stagingFolder, ec)) << comm->stagingFolder;
        t.disconnect();
    }
}

// The demo's board: upload at its menu, then a manual download of its report.
TEST_F(TerminalOnLine, TheDemoBoardTakesTheClaimFileAndHandsOverAReport) {
    const std::filesystem::path demo = std::filesystem::path(QM_FIXTURES_DIR) / "demo" / "transmission";
    std::filesystem::create_directories(folder / "line" / "board-files");
    std::filesystem::copy_file(demo / "997REPORT.TXT", folder / "line" / "board-files" / "997REPORT.TXT");
    common::tables::CreateTerminalReportsTable(data);
    Terminal& t = connectWithPlan(testsupport::readBytes(demo / "board.json"));
    ASSERT_TRUE(comm->Online());
    // The board asks for a logon before its menu; any answers do.
    ASSERT_EQ(comm->WaitFor("logon id: ", "|", 20000), 0);
    comm->SendLine("DEMO");
    ASSERT_EQ(comm->WaitFor("password: ", "|", 20000), 0);
    comm->SendLine("demo");
    ASSERT_EQ(comm->WaitFor("Choice: ", "|", 20000), 0);
    comm->SendText("U");
    ASSERT_EQ(comm->WaitFor("upload now", "|", 20000), 0);
    host.sendChooser = [&] {
        shared.gloTermSendFile = sessionFile().string();
        comm->Protocol = 5;
        return true;
    };
    t.sendFile();
    EXPECT_EQ(std::get<std::string>(
                  db::Database(data).queryAll("SELECT STATUS FROM STATUS WHERE ABBR = 'AB'").rows[0][0]).substr(0, 5),
              "SENT ");
    // The board's receiver may linger after our sender ends (it waits for the
    // sender's last bytes), and a key sent meanwhile goes to it, not to the
    // menu: wait for the menu's prompt. Should the prompt reach the line while
    // our sender still owns it, the wait ends by time and the board reads the
    // next key at its menu.
    comm->WaitFor("Choice: ", "|", 15000);
    // A key the lingering receiver swallowed is typed again, as a user would.
    int downloadOffered = -1;
    for (int attempt = 0; attempt < 3 && downloadOffered != 0; ++attempt) {
        comm->SendText("D");
        downloadOffered = comm->WaitFor("download now", "|", 5000);
    }
    ASSERT_EQ(downloadOffered, 0);
    const std::string report = (data / "report-1.txt").string();
    host.receiveChooser = [&] {
        shared.gloTermReceiveFile = report;
        comm->Protocol = 5;
        return true;
    };
    prompter.reply(dlg::UserReply::OK);
    t.receiveFile();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, "The file received was saved as:\r\n" + report);
    EXPECT_EQ(testsupport::readBytes(report), testsupport::readBytes(demo / "997REPORT.TXT"));
    auto rows = db::Database(data).queryAll("SELECT FILE, \"FROM\" FROM RPTS");
    ASSERT_EQ(rows.rows.size(), 1u);  // one row, though the transfer ended while the command waited
    EXPECT_EQ(std::get<std::string>(rows.rows[0][0]), report);
    comm->WaitFor("Choice: ", "|", 2000);
    t.disconnect();
    EXPECT_FALSE(comm->Online());
    EXPECT_EQ(t.panels[0], "Off Line (Disconnected)");
}

// Starts rz on the line in `folder`, as a run killed during a receive
// leaves it: its parent (the run) is gone. With `parentStays`, the parent
// holds the line open too and waits until `release` closes; its process
// number is returned then, else the left-over's.
pid_t rzOnTheLine(const std::filesystem::path& line, const std::filesystem::path& folder, bool parentStays,
                  int* release) {
    std::filesystem::create_directories(folder);
    int hold[2];
    if (::pipe(hold) != 0) return -1;
    int told[2];
    if (::pipe(told) != 0) return -1;
    const pid_t parent = ::fork();
    if (parent == 0) {
        ::close(hold[1]);
        ::close(told[0]);
        const int fd = ::open(line.c_str(), O_RDWR | O_NOCTTY);
        const pid_t rz = ::fork();
        if (rz == 0) {
            ::dup2(fd, 0);
            ::dup2(fd, 1);
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::execlp("rz", "rz", "-b", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        [[maybe_unused]] auto n = ::write(told[1], &rz, sizeof rz);
        if (parentStays) {
            char byte;
            [[maybe_unused]] auto m = ::read(hold[0], &byte, 1);
            ::kill(rz, SIGKILL);
            ::waitpid(rz, nullptr, 0);
        }
        ::_exit(0);
    }
    ::close(hold[0]);
    ::close(told[1]);
    pid_t rz = -1;
    [[maybe_unused]] auto n = ::read(told[0], &rz, sizeof rz);
    ::close(told[0]);
    if (parentStays) {
        *release = hold[1];
    } else {
        ::close(hold[1]);
        ::waitpid(parent, nullptr, 0);
    }
    // Until rz holds the line (its program is named once it has started).
    const auto device = std::filesystem::canonical(line);
    for (auto bound = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < bound;) {
        std::ifstream comm("/proc/" + std::to_string(rz) + "/comm");
        std::string program;
        std::getline(comm, program);
        std::error_code ec;
        if (program == "rz" && std::filesystem::read_symlink("/proc/" + std::to_string(rz) + "/fd/0", ec) == device)
            break;
        std::this_thread::sleep_for(10ms);  // polls for the event
    }
    return parentStays ? parent : rz;
}

bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// A receive's rz that a killed run left on the port would take the modem's
// answers and write its packets to the screen: it is ended before the dial,
// which goes through.
TEST_F(TerminalOnLine, ATransferAStoppedRunLeftOnThePortIsEndedBeforeTheDial) {
    line = std::make_unique<testsupport::SimulatedLine>(
        folder / "line", R"({"numbers": {"5551234": "CONNECT 33600"}, "session": [["send", "Welcome"]]})");
    db::Database(data).exec("UPDATE CARRIER SET MODEM_NAME = ? WHERE CAR_ABBR = 'AB'", {line->linePath().string()});
    testsupport::writeBytes(sessionFile(), std::string(3000, 'C') + "END");
    const pid_t rz = rzOnTheLine(line->linePath(), folder / "left", false, nullptr);
    ASSERT_GT(rz, 0);
    Terminal& t = open("AB");
    std::string shown;
    auto paint = comm->onReceived;
    comm->onReceived = [&](std::string_view bytes) {
        shown += bytes;
        if (paint) paint(bytes);
    };
    t.dial(Terminal::Dial::Manual);
    EXPECT_TRUE(comm->Online()) << comm->DialResult();
    EXPECT_EQ(comm->LeftOverTransfersEnded(), 1u);
    EXPECT_FALSE(alive(rz));
    // The board's greeting may come after the dial returned.
    loop->runUntil([&] { return shown.find("Welcome") != std::string::npos; }, 30s);
    EXPECT_EQ(shown.find("**\x18" "B0"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Welcome"), std::string::npos) << shown;
    t.disconnect();
}

// A transfer whose program still runs and holds the port is another
// program's use of the modem: it is left, and the dial says so.
TEST_F(TerminalOnLine, ATransferOfARunningProgramOnThePortStopsTheDialWithAReason) {
    line = std::make_unique<testsupport::SimulatedLine>(
        folder / "line", R"({"numbers": {"5551234": "CONNECT 33600"}, "session": []})");
    db::Database(data).exec("UPDATE CARRIER SET MODEM_NAME = ? WHERE CAR_ABBR = 'AB'", {line->linePath().string()});
    testsupport::writeBytes(sessionFile(), std::string(3000, 'C') + "END");
    int release = -1;
    const pid_t holder = rzOnTheLine(line->linePath(), folder / "busy", true, &release);
    ASSERT_GT(holder, 0);
    prompter.reply(dlg::UserReply::OK);
    Terminal& t = open("AB");
    EXPECT_FALSE(comm->dial());
    EXPECT_NE(comm->DialResult().find("is in use by another program's file transfer (rz, process "), std::string::npos)
        << comm->DialResult();
    EXPECT_NE(comm->DialResult().find("started by process " + std::to_string(holder)), std::string::npos)
        << comm->DialResult();
    EXPECT_TRUE(alive(holder));
    ::close(release);
    ::waitpid(holder, nullptr, 0);
    (void)t;
}

TEST_F(TerminalOnLine, AMissingTransferProgramIsReported) {
    Terminal& t = connect(R"([["send", "hi"]])");
    ASSERT_TRUE(comm->Online());
    std::string path = std::getenv("PATH");
    ::setenv("PATH", (folder / "empty").string().c_str(), 1);
    host.sendChooser = [&] {
        shared.gloTermSendFile = sessionFile().string();
        comm->Protocol = 6;
        return true;
    };
    prompter.reply(dlg::UserReply::OK);
    t.sendFile();
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("\"gkermit\" is not installed"), std::string::npos);
    EXPECT_TRUE(dbf::isNull(db::Database(data).queryAll("SELECT SENT FROM STATUS").rows[0][0]));
}

}  // namespace
}  // namespace qm::transmission::test
