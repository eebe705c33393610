#include "platform/serial/comm.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/event/poll_driver.h"
#include "platform/serial/line_settings.h"
#include "platform/serial/wait_matcher.h"
#include "support/serial_line.h"
#include "support/temp_folder.h"

namespace qm::serial {
namespace {

using namespace std::chrono_literals;

TEST(CommSettings, ReadsTheFourParts) {
    struct Case {
        const char* text;
        bool valid;
        int speed;
        char parity;
        int data;
        int stop;
    };
    for (const Case& c : {Case{"115200,n,8,1", true, 115200, 'n', 8, 1}, Case{"9600,E,7,2", true, 9600, 'e', 7, 2},
                          Case{" 2400 , o , 8 , 1 ", true, 2400, 'o', 8, 1}, Case{"300,m,5,1", true, 300, 'm', 5, 1},
                          Case{"", false}, Case{"115200,n,8", false}, Case{"115200,n,8,1,1", false},
                          Case{"115201,n,8,1", false}, Case{"abc,n,8,1", false}, Case{"9600,x,8,1", false},
                          Case{"9600,n,9,1", false}, Case{"9600,n,8,3", false}, Case{"9600,nn,8,1", false},
                          Case{"-9600,n,8,1", false}}) {
        SCOPED_TRACE(c.text);
        auto s = parseCommSettings(c.text);
        ASSERT_EQ(s.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(s->speed, c.speed);
        EXPECT_EQ(s->parity, c.parity);
        EXPECT_EQ(s->dataBits, c.data);
        EXPECT_EQ(s->stopBits, c.stop);
    }
}

TEST(WaitMatcher, TheMatchEndingFirstWinsAndTheRestIsKept) {
    struct Case {
        std::vector<std::string> reads;
        const char* alternatives;
        int found;
        const char* left;
    };
    for (const Case& c : {
             Case{{"Login: "}, "Password:|Login:", 1, " "},
             Case{{"Lo", "g", "in:xyz"}, "Login:", 0, "xyz"},
             Case{{"abcdef"}, "cdef|bcd", 1, "ef"},
             Case{{"abcde"}, "abcde|cd", 1, "e"},            // ends first though it starts later
             Case{{"xxabcd"}, "bcd|abcd", 0, ""},            // same end: the one named first
             Case{{"LOGIN:"}, "Login:", -1, "LOGIN:"},       // letter case counts
             Case{{"a|b"}, "|b", 1, ""},                     // an empty alternative never matches
             Case{{"one two"}, "two|one", 1, " two"},
         }) {
        WaitMatcher m;
        m.begin(splitAlternatives(c.alternatives, "|"));
        std::optional<int> found;
        for (const std::string& r : c.reads) {
            m.append(r);
            if (!found) found = m.find();
        }
        SCOPED_TRACE(c.alternatives);
        EXPECT_EQ(found.value_or(-1), c.found);
        EXPECT_EQ(m.buffered(), c.left);
    }
}

TEST(WaitMatcher, KeepsTheLastReceivedTextAndFindsItInTheNextWait) {
    WaitMatcher m;
    m.append(std::string(300 * 1024, 'x') + "MENU>");
    EXPECT_LE(m.buffered().size(), 2 * WaitMatcher::kKeep);
    m.begin({"MENU>"});
    EXPECT_EQ(m.find(), 0);
    m.append("A>B>");
    m.begin({"B>", "A>"});
    EXPECT_EQ(m.find(), 1);  // a second wait on the same texts sees what is left
    m.begin({"B>", "A>"});
    EXPECT_EQ(m.find(), 0);
    m.clear();
    m.begin({"B>"});
    EXPECT_FALSE(m.find());
}

struct Line : ::testing::Test {
    testsupport::TempFolder folder;
    ev::PollDriver driver;
    std::unique_ptr<testsupport::SimulatedLine> line;
    std::unique_ptr<CommControl> comm;
    int carrierChanges = 0;

    void start(const std::string& plan) {
        line = std::make_unique<testsupport::SimulatedLine>(folder.path(), plan);
        comm = std::make_unique<CommControl>(driver);
        comm->ModemName = line->linePath().string();
        comm->guardTime = 50ms;
        comm->commandTimeout = 2s;
        comm->dialTimeout = 3s;
        comm->onCarrierChanged = [this] { ++carrierChanges; };
    }
    void TearDown() override {
        comm.reset();
        if (line) { EXPECT_EQ(line->finish(), "OK"); }
    }
};

const char* kNumbers = R"("numbers": {"5551234": "CONNECT 9600", "5550000": "BUSY", "5552222": "NO DIALTONE",
                         "5559999": null})";

TEST_F(Line, DialsAndReportsTheModemResult) {
    start(std::string("{") + kNumbers + "}");
    struct Case {
        const char* number;
        bool online;
        const char* result;
    };
    for (const Case& c : {Case{"5550000", false, "BUSY"}, Case{"5552222", false, "NO DIALTONE"},
                          Case{"5559999", false, "NO ANSWER"}, Case{"5551234", true, "CONNECT 9600"}}) {
        SCOPED_TRACE(c.number);
        comm->PhoneNumber = c.number;
        // The silent modem's result comes by time; the others' answers get a generous limit.
        comm->dialTimeout = std::string(c.number) == "5559999" ? 1s : 20s;
        EXPECT_EQ(comm->dial(), c.online);
        EXPECT_EQ(comm->Online(), c.online);
        EXPECT_EQ(comm->DialResult(), c.result);
    }
    EXPECT_EQ(carrierChanges, 1);
    EXPECT_NE(line->received().find("ATZ\rATDT5551234\r"), std::string::npos);
}

TEST_F(Line, WaitsForPromptsAcrossReadsAndAnswersThem) {
    start(std::string("{") + kNumbers + R"(, "session": [["send", "Welcome\r\nLog"], ["pause", 0.1], ["send", "in: "],
        ["expect", "JDOE\r"], ["send", "Password: "], ["expect", "s3cret\r"], ["send", "MENU> MENU> "]]})");
    comm->PhoneNumber = "5551234";
    ASSERT_TRUE(comm->dial());
    EXPECT_EQ(comm->WaitFor("Password:|Login:", "|", 20000), 1);
    EXPECT_TRUE(comm->SendLine("JDOE"));
    EXPECT_EQ(comm->WaitFor("Password:", "|", 20000), 0);
    EXPECT_TRUE(comm->SendLine("s3cret"));
    EXPECT_EQ(comm->WaitFor("MENU>", "|", 20000), 0);
    EXPECT_EQ(comm->WaitFor("MENU>", "|", 20000), 0);  // the second prompt was kept
    EXPECT_EQ(comm->WaitFor("MENU>", "|", 200), -1);
    comm->hangUp();
    EXPECT_FALSE(comm->Online());
    EXPECT_TRUE(line->hasReceived("+++ATH0\r")) << line->received();
}

TEST_F(Line, ALostCarrierEndsAWaitAtOnce) {
    start(std::string("{") + kNumbers + R"(, "session": [["send", "Hello"], ["pause", 0.2], ["drop"]]})");
    comm->PhoneNumber = "5551234";
    ASSERT_TRUE(comm->dial());
    auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(comm->WaitFor("never", "|", 20000), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
    EXPECT_FALSE(comm->Online());
    EXPECT_EQ(carrierChanges, 2);
}

TEST_F(Line, ANumberThatIsNotOnlyDialCharactersNeverReachesTheModem) {
    start(std::string("{") + kNumbers + "}");
    for (const char* number : {"5551234;ATH", "5551234\rATZ", "555\n1234"}) {
        comm->PhoneNumber = number;
        EXPECT_FALSE(comm->dial());
        EXPECT_NE(comm->DialResult().find("cannot dial"), std::string::npos);
    }
    EXPECT_EQ(line->received(), "");
}

TEST(CommPort, BadSettingsOrDevicesGiveAClearResult) {
    testsupport::TempFolder folder;
    testsupport::writeBytes(folder / "plain", "not a device");
    ev::PollDriver driver;
    struct Case {
        std::string modem;
        std::string settings;
        const char* says;
    };
    for (const Case& c : {Case{"/dev/null", "fast,n,8,1", "are not valid"},
                          Case{(folder / "missing").string(), "115200,n,8,1", "cannot be opened"},
                          Case{(folder / "plain").string(), "115200,n,8,1", "not a serial device"}}) {
        CommControl comm(driver);
        comm.ModemName = c.modem;
        comm.CommSettings = c.settings;
        comm.PhoneNumber = "5551234";
        EXPECT_FALSE(comm.dial());
        EXPECT_FALSE(comm.Online());
        EXPECT_NE(comm.DialResult().find(c.says), std::string::npos) << comm.DialResult();
    }
}

TEST(CommPort, ModemNamesFindTheirDevice) {
    testsupport::TempFolder dev;
    testsupport::writeBytes(dev / "ttyUSB0", "");
    testsupport::writeBytes(dev / "ttyS1", "");
    EXPECT_EQ(resolveModemDevice("", dev.path().string()), (dev / "ttyS1").string());
    EXPECT_EQ(resolveModemDevice((dev / "TTYUSB0").string(), dev.path().string()), (dev / "ttyUSB0").string());
    EXPECT_EQ(resolveModemDevice("TTYUSB0", dev.path().string()), (dev / "ttyUSB0").string());
    std::string upperPath = (dev / "ttyUSB0").string();
    for (char& c : upperPath) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(resolveModemDevice(upperPath, "/dev"), (dev / "ttyUSB0").string());
}

}  // namespace
}  // namespace qm::serial

namespace qm::serial {
namespace {

// Receives of this machine whose process has ended left their staging
// folders behind: those go at the next start. Another machine's (a shared
// data folder), a running process's and anything else stay.
TEST(CommStaging, FoldersLeftByEndedReceivesOfThisMachineAreRemoved) {
    testsupport::TempFolder folder;
    ev::PollDriver driver;
    CommControl comm(driver);
    comm.stagingFolder = (folder.path() / ".receiving").string();
    pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    struct Case {
        std::string name;
        bool stays;
    };
    const Case cases[] = {
        {receiveFolderName(ended, 1), false},
        {"receive-" + std::to_string(ended) + "-7", false},  // named before the machine was
        {"receive-elsewhere-" + std::to_string(ended) + "-1", true},
        {receiveFolderName(::getpid(), 1), true},
        {receiveFolderName(::getppid(), 2), true},
        {"reports", true},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(folder.path() / ".receiving" / c.name);
        std::ofstream(folder.path() / ".receiving" / c.name / "partial.dat") << "half";
    }
    // A folder left a while ago whose number a process started since has
    // taken: that process's receive it is not.
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t later = ::fork();
    if (later == 0) {
        char c;
        ::close(hold[1]);
        while (::read(hold[0], &c, 1) < 0) {
        }
        ::_exit(0);
    }
    ASSERT_GT(later, 0);
    ::close(hold[0]);
    const std::filesystem::path reusedName = folder.path() / ".receiving" / receiveFolderName(later, 3);
    std::filesystem::create_directories(reusedName);
    std::filesystem::last_write_time(reusedName,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
    // A number taken again within the second the folder was left (a loaded
    // machine hands numbers out fast), and this program's own number, which
    // an ended program had before it started (a sandbox, a restart).
    int hold2[2];
    ASSERT_EQ(::pipe(hold2), 0);
    const pid_t soon = ::fork();
    if (soon == 0) {
        char c;
        ::close(hold2[1]);
        while (::read(hold2[0], &c, 1) < 0) {
        }
        ::_exit(0);
    }
    ASSERT_GT(soon, 0);
    ::close(hold2[0]);
    const std::filesystem::path soonReused = folder.path() / ".receiving" / receiveFolderName(soon, 5);
    std::filesystem::create_directories(soonReused);
    std::filesystem::last_write_time(soonReused, std::filesystem::file_time_type::clock::now() -
                                                     std::chrono::milliseconds(300));
    const std::filesystem::path ownEarlier = folder.path() / ".receiving" / receiveFolderName(::getpid(), 6);
    std::filesystem::create_directories(ownEarlier);
    std::filesystem::last_write_time(ownEarlier,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    comm.removeStaleStaging();
    ::close(hold2[1]);
    ::waitpid(soon, nullptr, 0);
    EXPECT_FALSE(std::filesystem::exists(soonReused)) << "a number taken again within a second kept the folder";
    EXPECT_FALSE(std::filesystem::exists(ownEarlier)) << "this program's number kept an earlier program's folder";
    ::close(hold[1]);
    ::waitpid(later, nullptr, 0);
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(folder.path() / ".receiving" / c.name), c.stays) << c.name;
    EXPECT_FALSE(std::filesystem::exists(reusedName)) << "a reused process number kept the folder";
}

// A line whose other side reads nothing: a write waits for room with the
// loop running (timers and the user's commands go on), gives up after its
// time, and the hang-up gives up on a modem that takes no command.
TEST(CommWrite, AWriteToALineThatTakesNothingKeepsTheLoopRunning) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    ev::PollDriver driver;
    CommControl comm(driver);
    comm.ModemName = name;
    comm.commandTimeout = 300ms;
    comm.guardTime = 50ms;
    std::string error;
    ASSERT_TRUE(comm.openPort(&error)) << error;
    // More than the line holds: the write cannot end before its time is up.
    const std::string more(1024 * 1024, 'x');
    int ticks = 0;
    int timer = driver.addTimer(20ms, true, [&ticks] { ++ticks; });
    EXPECT_FALSE(comm.SendText(more));
    EXPECT_GT(ticks, 0) << "the loop stood still while the write waited";
    driver.removeTimer(timer);
    comm.closePort();
    ::close(master);
}

TEST_F(Line, CapturesTheSessionTextOwnerOnlyWithoutControlSequences) {
    start(std::string("{") + kNumbers + R"(, "session": [["send", "\u001b[2JMENU\u001b[1m>\u001b[0m \r\n"]]})");
    comm->PhoneNumber = "5551234";
    auto file = folder / "capture.txt";
    ASSERT_TRUE(comm->setCaptureFile(file.string()));
    ASSERT_TRUE(comm->dial());
    EXPECT_EQ(comm->WaitFor("> \r\n", "|", 300), -1);  // the wait sees the raw text
    EXPECT_EQ(comm->WaitFor("\x1b[0m \r\n", "|", 20000), 0);
    comm->setCaptureFile("");
    EXPECT_EQ(testsupport::fileMode(file), 0600u);
    std::string text = testsupport::readBytes(file);
    EXPECT_NE(text.find("MENU> \r\n"), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    comm->hangUp();
}

// G-Kermit leaves its line echoing and passing text on line by line; after
// a transfer the line is raw again, so a prompt without a line end arrives
// and nothing received goes back to the board.
TEST_F(Line, TheLineIsRawAgainAfterAKermitTransfer) {
    start(std::string("{") + kNumbers + R"(, "session": [["expect", "GET\r"], ["pause", 0.3],
        ["run", "sh", "-c", "gkermit -q -i -P -s report.txt; stty raw -echo"], ["pause", 0.3],
        ["send", "MENU> "], ["await", "x"]]})");
    testsupport::writeBytes(line->boardFiles() / "report.txt", "REPORT\r\n");
    comm->PhoneNumber = "5551234";
    comm->stagingFolder = (folder / "staging").string();
    comm->Protocol = 6;
    ASSERT_TRUE(comm->dial());
    ASSERT_TRUE(comm->SendLine("GET"));
    ASSERT_TRUE(comm->ReceiveFile("")) << comm->TransferError();
    comm->waitUntilTransferFinished();
    EXPECT_EQ(comm->WaitFor("MENU> ", "|", 20000), 0);
    EXPECT_TRUE(comm->SendText("x"));
    EXPECT_EQ(comm->WaitFor("never", "|", 300), -1);  // lets the board read its key
    comm->hangUp();
}

// G-Kermit on its own sets its line back to line editing with echo as it
// ends. From its end until the transfer's end is taken up, the line stays
// raw: what the board sends in that moment never goes back to it.
TEST_F(Line, TheLineStaysRawWhileAKermitTransferEnds) {
    // Our transfer program, found among this process's children (an ended
    // one stays until its end is taken up).
    auto ourKermit = [] {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream in(entry.path() / "stat");
            std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            auto open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 2));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == ::getpid() && stat.substr(open + 1, close - open - 1) == "gkermit")
                return static_cast<pid_t>(std::stoi(name));
        }
        return pid_t{-1};
    };
    for (bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "send" : "receive");
        const char* board = upload ? "gkermit -q -i -P -r; stty raw -echo" : "gkermit -q -i -P -s report.txt; stty raw -echo";
        start(std::string("{") + kNumbers + R"(, "session": [["expect", "GO\r"], ["run", "sh", "-c", ")" + board +
              R"("], ["await", "x"]]})");
        testsupport::writeBytes(line->boardFiles() / "report.txt", "REPORT\r\n");
        const auto claims = folder.path() / "claims.txt";
        testsupport::writeBytes(claims, "CLAIMS\r\n");
        comm->PhoneNumber = "5551234";
        comm->stagingFolder = (folder.path() / "staging").string();
        comm->Protocol = 6;
        ASSERT_TRUE(comm->dial());
        ASSERT_TRUE(comm->SendLine("GO"));
        ASSERT_TRUE(upload ? comm->SendFile(claims.string()) : comm->ReceiveFile("")) << comm->TransferError();
        const pid_t kermit = ourKermit();
        ASSERT_GT(kermit, 0);
        siginfo_t ended{};
        ASSERT_EQ(::waitid(P_PID, kermit, &ended, WEXITED | WNOWAIT), 0);  // ended, its end not yet taken up
        EXPECT_EQ(ended.si_status, 0);
        termios settings{};
        const int fd = ::open(line->linePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::tcgetattr(fd, &settings), 0);
        ::close(fd);
        EXPECT_EQ(settings.c_lflag & (ECHO | ICANON), 0u);
        EXPECT_EQ(settings.c_iflag & ICRNL, 0u);
        comm->waitUntilTransferFinished();
        EXPECT_EQ(comm->TransferError(), "");
        EXPECT_TRUE(comm->SendText("x"));
        EXPECT_EQ(comm->WaitFor("never", "|", 300), -1);  // lets the board read its key
        comm->hangUp();
        if (upload) { EXPECT_EQ(testsupport::readBytes(line->boardFiles() / "claims.txt"), "CLAIMS\r\n"); }
        TearDown();
        line.reset();
    }
}

}  // namespace
}  // namespace qm::serial
