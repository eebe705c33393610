// What a receive does with a batch of files: the batch is complete only when
// its sender's end came; every file that arrived whole is filed (and kept on
// disk from the moment it was known whole, so that a kill loses nothing),
// whatever happened to the files after it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <set>

#include "common/tables/report_tables.h"
#include "platform/serial/transfer_report.h"
#include "support/power_cut_child.h"  // the sweeps' step counter (QM_SWEEP_HOOK), preloaded into rz
#include "support/serial_line.h"
#include "terminal_support.h"
#include "transmission/dialogues/session.h"
#include "transmission/terminal/filing.h"

namespace qm::transmission::test {
namespace {

using namespace std::chrono_literals;

// ---- the report of the transfer programs ----

// What rz reports of one file of `size` bytes received whole.
std::string zmodemFileReport(const std::string& name, int size) {
    const std::string n = std::to_string(size);
    return "\r     \rReceiving: " + name + "\nzshhdr: ZRPOS 0zgethdr: ZDATA 0zrdat32: " + n +
           " ZCRCE\n\rBytes received: " + n + "/ " + n + "   BPS:2747    \r\n";
}

// A process of this machine that has ended: what it left is taken over.
pid_t endedProcess() {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    if (gone > 0) {
        int status = 0;
        ::waitpid(gone, &status, 0);
    }
    return gone;
}

TEST(TransferReportOfABatch, TellsWholeFilesByTheirNamesOnDiskAndTheEndOfTheBatch) {
    struct Case {
        const char* name;
        std::string output;
        std::vector<std::pair<std::string, std::string>> whole;  // on disk, sender's
        bool ended;
    };
    const std::string zfin = "zshhdr: ZRINIT 23000000zgethdr: ZFIN 0ackbibi:\n";
    const auto zfile = zmodemFileReport;
    const Case cases[] = {
        {"ZModem batch with its end", zfile("r1.txt", 12) + zfile("r2.txt", 9000) + zfin,
         {{"r1.txt", "r1.txt"}, {"r2.txt", "r2.txt"}}, true},
        {"ZModem batch cut between files", zfile("r1.txt", 12), {{"r1.txt", "r1.txt"}}, false},
        {"the end while a file is open is no end",
         zfile("r1.txt", 12) + "\r  \rReceiving: x\n" + zfin + "\rBytes received: 3/ 9\r\n", {{"r1.txt", "r1.txt"}},
         false},
        {"a name with a carriage return and blanks",
         zfile("a\rb.txt", 5) + zfile(" lead.txt", 6) + zfile("trail.txt ", 7) + zfin,
         {{"a\rb.txt", "a\rb.txt"}, {" lead.txt", " lead.txt"}, {"trail.txt ", "trail.txt "}}, true},
        {"names with line feeds", zfile("a\nb.txt", 5) + zfile("c\n\nd", 6) + zfin,
         {{"a\nb.txt", "a\nb.txt"}, {"c\n\nd", "c\n\nd"}}, true},
        {"a name with a line feed, YModem",
         "\r     \rReceiving: a\nb.txt\nBlocks received: 1\rBlocks received: -10\r\rBytes received:    5/   5   "
         "BPS:2489   \r\n",
         {{"a\nb.txt", "a\nb.txt"}}, false},
        // A name's line that looks like a report's label is still the name's.
        {"names whose second line looks like a label",
         zfile("a\nmode: x.txt", 5) + zfile("b\nzmanag=0, Lzmanag=0", 6) + zfile("c\nrzfile: x", 7) + zfin,
         {{"a\nmode: x.txt", "a\nmode: x.txt"}, {"b\nzmanag=0, Lzmanag=0", "b\nzmanag=0, Lzmanag=0"},
          {"c\nrzfile: x", "c\nrzfile: x"}},
         true},
        {"a name whose second line looks like a label, YModem",
         "\r     \rReceiving: a\nBlocks received: x\nBlocks received: 1\rBlocks received: -10\r\rBytes "
         "received:    5/   5   BPS:2489   \r\n",
         {{"a\nBlocks received: x", "a\nBlocks received: x"}}, false},
        {"a short file's ZModem headers after its name", "\r     \rReceiving: a\nzshhdr: ZRPOS 0zgethdr: ZDATA 0"
         "zrdat32: 0 ZCRCEzgethdr: ZEOF 0rzfile: normal EOF\n\rBytes received:       0/      0   BPS:0   \r\n" + zfin,
         {{"a", "a"}}, true},
        {"a second file of one name, renamed with .N", zfile("r1.txt", 12) + zfile("r1.txt.0", 8) + zfin,
         {{"r1.txt", "r1.txt"}, {"r1.txt.0", "r1.txt"}}, true},
        {"a file called .0 of its own", zfile("r1.txt.0", 8), {{"r1.txt.0", "r1.txt.0"}}, false},
        {"Kermit batch",
         "input[F]\nrcvfil filename [r1.txt]\nzopeno r1.txt: 0\ninput[Z]\nzcloso(r1.txt) cx = 0 keep = 0\n"
         "input[F]\nzbackup A r1.txt: 6\nzbackup B r1.txt\nzbackup r1.txt.~1~: OK\nrcvfil filename [r1.txt]\n"
         "input[Z]\nzcloso(r1.txt) cx = 0 keep = 0\ninput[B]\n",
         {{"r1.txt.~1~", "r1.txt"}, {"r1.txt", "r1.txt"}}, true},
        {"Kermit file discarded, batch cut",
         "rcvfil filename [r1.txt]\ninput[Z]\nzcloso(r1.txt) cx = 0 keep = 0\nrcvfil filename [big.dat]\n"
         "zcloso(big.dat) cx = 1 keep = 0\n",
         {{"r1.txt", "r1.txt"}}, false},
        {"Kermit end of batch during a file is no end", "rcvfil filename [r1.txt]\ninput[B]\n", {}, false},
        // G-Kermit logs a name as it is, line feeds and all.
        {"Kermit names with line feeds, batch cut",
         "input[F]\nrcvfil filename [a\nb.txt]\nzchko(.) x = 0 errno = 0\nzopeno a\nb.txt: 0\ninput[Z]\n"
         "zcloso(a\nb.txt) cx = 0 keep = 0\ninput[F]\nrcvfil filename [c\n\nd]\nzopeno c\n\nd: 0\ninput[Z]\n"
         "zcloso(c\n\nd) cx = 0 keep = 0\nrcvfil filename [e\nf]\nzopeno e\nf: 0\n",
         {{"a\nb.txt", "a\nb.txt"}, {"c\n\nd", "c\n\nd"}}, false},
        {"a Kermit name never closed is no file", "rcvfil filename [a\nb.txt\ninput[Z]\nzcloso(a\nb.txt) cx = 0\n",
         {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t cut : {std::size_t(0), c.output.size() / 3, c.output.size() / 2 + 1}) {
            serial::TransferReport report;
            report.take(std::string_view(c.output).substr(0, cut));
            report.take(std::string_view(c.output).substr(cut));
            std::vector<std::pair<std::string, std::string>> whole;
            for (const auto& f : report.wholeFiles()) whole.emplace_back(f.name, f.senderName);
            EXPECT_EQ(whole, c.whole) << cut;
            EXPECT_EQ(report.batchEnded(), c.ended) << cut;
        }
    }
}

// ---- senders over the simulated board ----

// Kills, with SIGKILL (or sends `signal`), the transfer program `name` the board runs in `folder`.
bool killSenderIn(const std::filesystem::path& folder, const std::string& name, int signal = SIGKILL) {
    bool killed = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", linkError);
        if (linkError || cwd != std::filesystem::weakly_canonical(folder)) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string program;
        std::getline(comm, program);
        if (program != name) continue;
        killed = ::kill(std::stoi(pid), signal) == 0 || killed;
    }
    return killed;
}

// The files the kept folder holds (kept/ENTRY/data/NAME), by name.
std::vector<std::string> keptNames(const std::filesystem::path& staging) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(staging / "kept", ec))
        for (const auto& file : std::filesystem::directory_iterator(entry.path() / "data", ec))
            names.push_back(file.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct ReceiveOnLine : TerminalFixture {
    std::unique_ptr<testsupport::SimulatedLine> line;

    void SetUp() override {
        realTime = true;
        TerminalFixture::SetUp();
        prompter = dlg::ScriptedPrompter{};
        comm->guardTime = 50ms;
        comm->commandTimeout = 3s;
        comm->dialTimeout = 5s;
    }
    void TearDown() override {
        TerminalFixture::TearDown();
        if (line) { EXPECT_EQ(line->finish(), "OK"); }
        line.reset();
    }
    void fresh() {
        TearDown();
        std::filesystem::remove_all(folder / "line");
        std::filesystem::remove_all(folder / "staging");
        SetUp();
    }
    std::filesystem::path boardFiles() { return folder / "line" / "board-files"; }
    void boardFile(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories((boardFiles() / name).parent_path());
        testsupport::writeBytes(boardFiles() / name, bytes);
    }
    void useLine(const std::string& plan) {
        line = std::make_unique<testsupport::SimulatedLine>(folder / "line", plan);
        db::Database(data).exec("UPDATE CARRIER SET MODEM_NAME = ? WHERE CAR_ABBR = 'AB'",
                                {line->linePath().string()});
        testsupport::writeBytes(carrierFolder("AB") / "AB050103.F00", std::string(3000, 'C') + "END");
    }
    // Runs `receive` in a forked child process, on a line dialled with "GO"
    // sent; the child, still running, once the receive has kept `files`
    // files (kept false when the child ended before).
    std::pair<pid_t, bool> receiveInAChildUntilKept(std::size_t files, const std::function<void(Terminal&)>& receive) {
        const std::string staging = comm->stagingFolder;
        int ready[2];
        if (::pipe(ready) != 0) return {-1, false};
        pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            Terminal& t = open("AB");
            t.dial(Terminal::Dial::Manual);
            setNumber("TransferTimeout", 120);
            comm->SendLine("GO");
            bool told = false;
            int timer = loop->addTimer(5ms, true, [&] {
                if (told || keptNames(staging).size() < files) return;
                told = true;
                [[maybe_unused]] auto n = ::write(ready[1], "k", 1);
            });
            receive(t);
            loop->removeTimer(timer);
            ::_exit(told ? 3 : 4);  // never reached before the kill when the files were kept
        }
        ::close(ready[1]);
        char byte = 0;
        // Waits for the event; the board's slow line bounds it.
        const bool kept = child > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return {child, kept};
    }
    // A ZModem receive of the report batch in a forked child, until its
    // first file is kept (see receiveInAChildUntilKept). `before` changes the
    // child's line first.
    std::pair<pid_t, bool> receiveInAChildUntilAFileIsKept(const std::function<void()>& before = {}) {
        return receiveInAChildUntilKept(1, [&](Terminal& t) {
            comm->Protocol = 5;
            if (before) before();
            t.blnUploadFlag = false;
            if (comm->ReceiveFile("")) t.WaitUntilTransferFinished();
        });
    }
    Terminal& connect(const std::string& plan) {
        useLine(plan);
        Terminal& t = open("AB");
        t.dial(Terminal::Dial::Manual);
        return t;
    }
    // Runs `receive` (a command that waits for its transfer). A generous
    // limit without progress holds while the sender sends; once `event`
    // holds, `act` runs once and the limit becomes short, since nothing more
    // can come.
    void receiveWithEvent(const std::function<void()>& receive, const std::function<bool()>& event,
                          const std::function<void()>& act) {
        setNumber("TransferTimeout", 120);
        comm->stallLimit = 120s;
        bool done = false;
        int timer = loop->addTimer(20ms, true, [&] {
            if (done || !comm->TransferBusy() || !event()) return;
            done = true;
            if (act) act();
            comm->stallLimit = 1s;
        });
        receive();
        loop->removeTimer(timer);
    }
    std::vector<std::string> reportRows() {
        std::vector<std::string> files;
        for (const auto& row : db::Database(data).queryAll("SELECT FILE FROM RPTS").rows)
            files.push_back(std::get<std::string>(row[0]));
        return files;
    }
};

const std::string kStart = R"({"numbers": {"5551234": "CONNECT 33600"}, "run_may_fail": true, )";

// A download of each sender: what arrived whole is filed, each row names a
// file that exists, and the transfer is complete only when the sender's end
// of the batch came.
TEST_F(ReceiveOnLine, ABatchIsWholeOnlyWithItsEndAndWhatArrivedWholeIsFiled) {
    struct Case {
        const char* name;
        int protocol;
        std::string session;                     // the board's steps after "GO"
        std::vector<std::pair<std::string, std::string>> files;  // the board's files
        std::string killAfterKept;               // the sender killed once this file is kept ("" none)
        std::size_t shortAfterKept;              // with the sender ended and this many kept, the limit is short
        bool complete;
        std::vector<std::string> filedNames;     // the names filed (DLUseSource 1), sorted
        std::vector<std::string> filedBytes;     // what they hold, in the same order
    };
    // Bytes without runs (Kermit would compress a run to a few packets).
    std::string big(300 * 1024, '\0');
    std::uint32_t seed = 69;
    for (char& ch : big) {
        seed = seed * 1103515245u + 12345u;
        ch = static_cast<char>('a' + (seed >> 16) % 26);
    }
    const Case cases[] = {
        {"ZModem sender killed between files", 5, R"(["run_socket", "sz", "-q", "-b", "r1.txt", "fifo"])",
         {{"r1.txt", "REPORT ONE\r\n"}}, "r1.txt", 0, false, {"r1.txt"}, {"REPORT ONE\r\n"}},
        {"YModem sender killed between files", 3,
         R"(["run_socket", "sz", "--ymodem", "-k", "-q", "-b", "r1.txt", "fifo"])", {{"r1.txt", "REPORT ONE\r\n"}},
         "r1.txt", 0, false, {"r1.txt"}, {"REPORT ONE\r\n"}},
        {"Kermit sender dies in its second file", 6,
         R"(["die_after_sent", 20000, "gkermit", "-q", "-i", "-P", "-s", "r1.txt", "big.dat"])",
         {{"r1.txt", "REPORT ONE\r\n"}, {"big.dat", big}}, "", 1, false, {"r1.txt"}, {"REPORT ONE\r\n"}},
        {"Kermit batch whole", 6, R"(["run_socket", "gkermit", "-q", "-i", "-P", "-s", "r1.txt", "r2.txt"])",
         {{"r1.txt", "REPORT ONE\r\n"}, {"r2.txt", "REPORT TWO\r\n"}}, "", 0, true, {"r1.txt", "r2.txt"},
         {"REPORT ONE\r\n", "REPORT TWO\r\n"}},
        {"the receiver stops the batch at an unsafe name", 5,
         R"(["run_socket", "sz", "-q", "-b", "-f", "r1.txt", "../up.txt", "r3.txt"])",
         {{"r1.txt", "REPORT ONE\r\n"}, {"r3.txt", "REPORT THREE\r\n"}, {"../up.txt", "UP\r\n"}}, "", 0, false,
         {"r1.txt"}, {"REPORT ONE\r\n"}},
        {"control characters and blanks, closing OO lost", 5,
         R"(["run_socket", "sz", "-q", "-b", "r1.txt", "a\rb.txt", "trail.txt "])",
         {{"r1.txt", "REPORT ONE\r\n"}, {"a\rb.txt", "CR\r\n"}, {"trail.txt ", "TRAIL\r\n"}}, "", 3, true,
         {"MAIL-AB", "MAIL-AB", "r1.txt"}, {"", "", "REPORT ONE\r\n"}},
        // A whole file whose name holds a line feed is filed in a cut batch
        // as in a whole one.
        {"a name with a line feed, the batch cut", 5,
         R"(["run_socket", "sz", "-q", "-b", "r1.txt", "a\nb.txt", "fifo"])",
         {{"r1.txt", "REPORT ONE\r\n"}, {"a\nb.txt", "LINE FEED\r\n"}}, "a\nb.txt", 0, false, {"MAIL-AB", "r1.txt"},
         {"LINE FEED\r\n", "REPORT ONE\r\n"}},
        {"a name whose second line looks like a label, the batch cut", 5,
         R"(["run_socket", "sz", "-q", "-b", "r1.txt", "a\nmode: x.txt", "fifo"])",
         {{"r1.txt", "REPORT ONE\r\n"}, {"a\nmode: x.txt", "LABEL\r\n"}}, "a\nmode: x.txt", 0, false,
         {"MAIL-AB", "r1.txt"}, {"LABEL\r\n", "REPORT ONE\r\n"}},
        {"a name whose second line looks like a label, YModem batch cut", 3,
         R"(["run_socket", "sz", "--ymodem", "-k", "-q", "-b", "r1.txt", "a\nmode: x.txt", "fifo"])",
         {{"r1.txt", "REPORT ONE\r\n"}, {"a\nmode: x.txt", "LABEL\r\n"}}, "a\nmode: x.txt", 0, false,
         {"MAIL-AB", "r1.txt"}, {"LABEL\r\n", "REPORT ONE\r\n"}},
        {"a name with a line feed, YModem batch cut", 3,
         R"(["run_socket", "sz", "--ymodem", "-k", "-q", "-b", "r1.txt", "a\nb.txt", "fifo"])",
         {{"r1.txt", "REPORT ONE\r\n"}, {"a\nb.txt", "LINE FEED\r\n"}}, "a\nb.txt", 0, false, {"MAIL-AB", "r1.txt"},
         {"LINE FEED\r\n", "REPORT ONE\r\n"}},
        {"a name with a line feed, Kermit batch cut", 6,
         R"(["die_after_sent", 20000, "gkermit", "-q", "-i", "-P", "-s", "r1.txt", "a\nb.txt", "big.dat"])",
         {{"r1.txt", "REPORT ONE\r\n"}, {"a\nb.txt", "LINE FEED\r\n"}, {"big.dat", big}}, "", 2, false,
         {"MAIL-AB", "r1.txt"}, {"LINE FEED\r\n", "REPORT ONE\r\n"}},
        {"a 244-character name", 5, R"(["run_socket", "sz", "-q", "-b", "r1.txt", ")" + std::string(240, 'n') +
                                        R"(.txt", "r2.txt"])",
         {{"r1.txt", "REPORT ONE\r\n"}, {std::string(240, 'n') + ".txt", "LONG\r\n"}, {"r2.txt", "REPORT TWO\r\n"}},
         "", 0, true, {"MAIL-AB", "r1.txt", "r2.txt"}, {"LONG\r\n", "REPORT ONE\r\n", "REPORT TWO\r\n"}},
        {"the same name twice, ZModem", 5, R"(["run_socket", "sz", "-q", "-b", "r1.txt", "sub/r1.txt"])",
         {{"r1.txt", "FIRST\r\n"}, {"sub/r1.txt", "SECOND\r\n"}}, "", 0, true, {"r1(1).txt", "r1.txt"},
         {"SECOND\r\n", "FIRST\r\n"}},
        // G-Kermit makes room for the second by renaming the first; the
        // first received still keeps the name, as with ZModem.
        {"the same name twice, Kermit", 6,
         R"(["run_socket", "gkermit", "-q", "-i", "-P", "-s", "r1.txt", "sub/r1.txt"])",
         {{"r1.txt", "FIRST\r\n"}, {"sub/r1.txt", "SECOND\r\n"}}, "", 0, true, {"r1(1).txt", "r1.txt"},
         {"SECOND\r\n", "FIRST\r\n"}},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) fresh();
        first = false;
        for (const auto& [name, bytes] : c.files) boardFile(name, bytes);
        if (std::string(c.session).find("\"fifo\"") != std::string::npos) {
            ASSERT_EQ(::mkfifo((boardFiles() / "fifo").c_str(), 0600), 0);  // the sender hangs opening it
        }
        common::tables::CreateTerminalReportsTable(data);
        setNumber("DLUseSource", 1);
        const bool oo = std::string(c.name).find("OO lost") != std::string::npos;
        Terminal& t = connect(kStart + (oo ? R"("drop_final": "OO", )" : "") +
                              R"("session": [["expect", "GO\r"], ["pause", 0.3], )" + c.session +
                              R"(, ["mark", "ended"]]})");
        ASSERT_TRUE(comm->Online());
        comm->Protocol = c.protocol;
        t.blnUploadFlag = false;
        comm->SendLine("GO");
        receiveWithEvent(
            [&] {
                ASSERT_TRUE(comm->ReceiveFile("")) << comm->TransferError();
                t.WaitUntilTransferFinished();
            },
            [&] {
                auto kept = keptNames(comm->stagingFolder);
                if (!c.killAfterKept.empty())
                    return std::find(kept.begin(), kept.end(), c.killAfterKept) != kept.end();
                // Otherwise the sender's end (its program has ended) with the
                // files known whole; a batch that ends by itself needs none.
                return c.shortAfterKept > 0 && std::filesystem::exists(boardFiles() / "ended") &&
                       kept.size() >= c.shortAfterKept;
            },
            [&] {
                if (!c.killAfterKept.empty()) {
                    EXPECT_TRUE(killSenderIn(boardFiles(), c.protocol == 6 ? "gkermit" : "sz"));
                }
            });
        EXPECT_EQ(comm->batchComplete(), c.complete);
        EXPECT_EQ(comm->TransferError().empty(), c.complete) << comm->TransferError();
        auto rows = reportRows();
        std::vector<std::pair<std::string, std::string>> filed;
        for (const auto& file : rows) {
            EXPECT_TRUE(std::filesystem::is_regular_file(file)) << "the row names no file: " << file;
            const std::string name = std::filesystem::path(file).filename().string();
            filed.emplace_back(name.rfind("MAIL-AB", 0) == 0 ? "MAIL-AB" : name,
                               std::filesystem::is_regular_file(file) ? testsupport::readBytes(file) : "");
        }
        std::sort(filed.begin(), filed.end());
        ASSERT_EQ(filed.size(), c.filedNames.size());
        std::multiset<std::string> contents, sent;
        for (std::size_t i = 0; i < filed.size(); ++i) {
            EXPECT_EQ(filed[i].first, c.filedNames[i]);
            if (!c.filedBytes[i].empty()) { EXPECT_EQ(filed[i].second, c.filedBytes[i]) << filed[i].first; }
            contents.insert(filed[i].second);
        }
        // Each file filed holds what one file the sender sent held.
        for (const auto& [name, bytes] : c.files) sent.insert(bytes);
        for (const auto& bytes : contents) EXPECT_EQ(sent.count(bytes), 1u);
        EXPECT_EQ(std::set<std::string>(contents.begin(), contents.end()).size(), contents.size());
        // Nothing is left in staging: filed, or partial and gone.
        EXPECT_TRUE(keptNames(comm->stagingFolder).empty());
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(comm->stagingFolder, ec))
            EXPECT_EQ(entry.path().filename(), "kept") << entry.path();
        t.disconnect();
        // A sender that hangs opening its second file is let go.
        if (std::filesystem::exists(boardFiles() / "fifo")) killSenderIn(boardFiles(), "sz");
    }
}

// The manual Receive File and a dialogue's download both say that the batch
// did not complete and what was filed.
TEST_F(ReceiveOnLine, AnIncompleteBatchIsToldWithWhatWasFiled) {
    const std::string plan = kStart + R"("session": [["expect", "GO\r"], ["pause", 0.3],
        ["run_socket", "sz", "-q", "-b", "r1.txt", "fifo"], ["mark", "ended"]]})";
    auto r1Kept = [&] { return !keptNames(comm->stagingFolder).empty(); };
    auto killSender = [&] { EXPECT_TRUE(killSenderIn(boardFiles(), "sz")); };
    for (bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "Receive File" : "download");
        if (!manual) fresh();
        boardFile("r1.txt", "REPORT ONE\r\n");
        ASSERT_EQ(::mkfifo((boardFiles() / "fifo").c_str(), 0600), 0);
        common::tables::CreateTerminalReportsTable(data);
        Terminal& t = connect(plan);
        ASSERT_TRUE(comm->Online());
        const std::string mine = (data / "mine.txt").string();
        host.receiveChooser = [&] {
            shared.gloTermReceiveFile = mine;
            comm->Protocol = 5;
            return true;
        };
        comm->Protocol = 5;
        comm->SendLine("GO");
        prompter.reply(dlg::UserReply::OK);
        if (manual) {
            receiveWithEvent([&] { t.receiveFile(); }, r1Kept, killSender);
            ASSERT_EQ(prompter.calls().size(), 1u);
            const std::string& text = prompter.calls()[0].text;
            EXPECT_NE(text.find("The file received was saved as:\r\n" + mine), std::string::npos) << text;
            EXPECT_NE(text.find("The sender's batch of files did not complete: only the files listed above were "
                                "saved"),
                      std::string::npos)
                << text;
            EXPECT_EQ(t.panels[2], "The batch of files did not complete");
        } else {
            dialogues::Session session(t, dialogues::Procedure::First);
            bool ok = true;
            receiveWithEvent([&] { ok = session.download(); }, r1Kept, killSender);
            EXPECT_FALSE(ok);
            session.lostConnection();
            ASSERT_FALSE(prompter.calls().empty());
            const auto& box = prompter.calls().back();
            EXPECT_EQ(box.title, "Reports not all received");
            EXPECT_NE(box.text.find("The carrier's batch of files did not complete"), std::string::npos) << box.text;
            EXPECT_NE(box.text.find("The files that arrived whole were filed:\r\n" + (data / "Reports").string()),
                      std::string::npos)
                << box.text;
        }
        EXPECT_EQ(reportRows().size(), 1u);
        t.disconnect();
        killSenderIn(boardFiles(), "sz");
    }
}

// A receive killed after its first file arrived whole, while the second
// still arrives: the next start files the first, and says so.
TEST_F(ReceiveOnLine, AFileKnownWholeSurvivesAKillOfTheReceive) {
    boardFile("r1.txt", "REPORT ONE\r\n");
    ASSERT_EQ(::mkfifo((boardFiles() / "fifo").c_str(), 0600), 0);  // the second file never comes
    common::tables::CreateTerminalReportsTable(data);
    const std::string plan = kStart + R"("session": [["expect", "GO\r"], ["pause", 0.3],
        ["run_socket", "sz", "-q", "-b", "r1.txt", "fifo"], ["mark", "ended"]]})";
    useLine(plan);
    const std::string staging = comm->stagingFolder;
    // The program's receive runs in a child process, killed with SIGKILL
    // once the first file is kept.
    const auto [child, kept] = receiveInAChildUntilAFileIsKept();
    ASSERT_GT(child, 0);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(kept) << "the child ended with " << status;
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(reportRows().size(), 0u);
    // The next start: the stale receive is cleaned, the kept file filed.
    killSenderIn(boardFiles(), "sz");
    line.reset();  // the board ends (its verdict does not matter after a kill)
    comm->removeStaleStaging();
    prompter.reply(dlg::UserReply::OK);
    open("AB");
    auto rows = reportRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(testsupport::readBytes(rows[0]), "REPORT ONE\r\n");
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("has now been filed as:\r\n" + rows[0]), std::string::npos)
        << prompter.calls()[0].text;
    EXPECT_TRUE(keptNames(staging).empty());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(staging, ec))
        EXPECT_EQ(entry.path().filename(), "kept") << "the partial second file is gone: " << entry.path();
}

// An XModem-1K or YModem receive killed right after rz closed a file of
// whole 4096-byte buffers, before rz counted it: rz writes the last buffer
// at the close, after it reported the sender's end, so the size alone does
// not tell a closed file from one that lacks its last buffer; the blocks rz
// took do (no block brings more than 1024 bytes). The next start files it.
// rz runs with the sweeps' step counter preloaded: its steps in the staging
// folder are the file made (1) and closed (2), and at the close it ends the
// receive's program and itself with SIGKILL.
TEST_F(ReceiveOnLine, AFileOfWholeBuffersKilledAtItsCloseIsFiledAtTheNextStart) {
    struct Case {
        const char* name;
        int protocol;
        std::string sender;  // the board's sz and its options
        std::size_t size;
    };
    const Case cases[] = {
        {"YModem, one buffer", 4, R"("sz", "--ymodem", "-k", "-q", "-b")", 4096},
        {"YModem, two buffers", 4, R"("sz", "--ymodem", "-k", "-q", "-b")", 8192},
        {"XModem-1K, one buffer", 2, R"("sz", "--xmodem", "-k", "-q", "-b")", 4096},
        {"XModem-1K, three buffers", 2, R"("sz", "--xmodem", "-k", "-q", "-b")", 12288},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) fresh();
        first = false;
        std::string bytes;
        for (std::size_t i = 0; bytes.size() < c.size; ++i) bytes += "CLAIM " + std::to_string(i * 7919 % 100003) + "\r\n";
        bytes.resize(c.size);
        boardFile("r1.txt", bytes);
        common::tables::CreateTerminalReportsTable(data);
        useLine(kStart + R"("session": [["expect", "GO\r"], ["pause", 0.3], ["run_socket", )" + c.sender +
                R"(, "r1.txt"], ["mark", "ended"]]})");
        const std::string staging = comm->stagingFolder;
        const std::filesystem::path counter = folder / "steps.counter", log = folder / "steps.log";
        testsupport::writeBytes(counter, std::string(sizeof(long), '\0'));
        std::filesystem::remove(log);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("LD_PRELOAD", QM_SWEEP_HOOK, 1);
            ::setenv("QM_SWEEP_CHILDREN", "rz", 1);
            ::setenv("QM_SWEEP_COUNTER", counter.c_str(), 1);
            ::setenv("QM_SWEEP_TOP", std::to_string(::getpid()).c_str(), 1);
            ::setenv("QM_SWEEP_ROOTS", staging.c_str(), 1);
            ::setenv("QM_SWEEP_LOG", log.c_str(), 1);
            ::setenv("QM_SWEEP_AT", "2", 1);
            ::setenv("QM_SWEEP_ACTION", "kill", 1);
            Terminal& t = open("AB");
            t.dial(Terminal::Dial::Manual);
            setNumber("TransferTimeout", 120);
            comm->SendLine("GO");
            comm->Protocol = c.protocol;
            t.blnUploadFlag = false;
            if (comm->ReceiveFile("")) t.WaitUntilTransferFinished();
            ::_exit(4);  // never reached: the kill comes first
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << status;
        // The kill came at rz's close of the file, with all its bytes.
        const std::string steps = testsupport::readBytes(log);
        EXPECT_NE(steps.find("2 fclose[" + std::to_string(c.size) + "] " + staging), std::string::npos) << steps;
        EXPECT_EQ(reportRows().size(), 0u);
        killSenderIn(boardFiles(), "sz");
        line.reset();  // the board ends (its verdict does not matter after a kill)
        comm->removeStaleStaging();
        prompter = dlg::ScriptedPrompter{};
        prompter.reply(dlg::UserReply::OK);
        open("AB");
        const auto rows = reportRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(testsupport::readBytes(rows[0]), bytes);
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(staging, ec))
            EXPECT_EQ(entry.path().filename(), "kept") << entry.path();
    }
}

// A Receive File into a name the user chose, killed after its file was
// kept and before it was moved to that name: the next start puts it there.
// When the name is taken or its folder is gone, it is filed with the
// received reports and the user is told where it went; a receive that
// brought two files names neither after the user's choice.
TEST_F(ReceiveOnLine, AReceiveFileKilledBeforeItsMoveIsFiledUnderTheChosenNameAtTheNextStart) {
    struct Case {
        const char* name;
        std::vector<std::string> sent;  // the board's files before the one that never comes
        bool taken;                      // another file has the chosen name by the next start
        bool folderGone;                 // the chosen name's folder is gone by the next start
        bool atChosenName;
    };
    const Case cases[] = {
        {"the name free", {"r1.txt"}, false, false, true},
        {"the name taken", {"r1.txt"}, true, false, false},
        {"its folder gone", {"r1.txt"}, false, true, false},
        {"two files kept", {"r1.txt", "r2.txt"}, false, false, false},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) fresh();
        first = false;
        std::string args;
        for (const auto& name : c.sent) {
            boardFile(name, "REPORT " + name + "\r\n");
            args += "\"" + name + "\", ";
        }
        ASSERT_EQ(::mkfifo((boardFiles() / "fifo").c_str(), 0600), 0);  // the last file never comes
        common::tables::CreateTerminalReportsTable(data);
        useLine(kStart + R"("session": [["expect", "GO\r"], ["pause", 0.3], ["run_socket", "sz", "-q", "-b", )" +
                args + R"("fifo"], ["mark", "ended"]]})");
        std::filesystem::create_directories(data / "mine");
        const std::string mine = (data / "mine" / "mine Þễ.txt").string();  // a blank and letters outside Windows-1252
        const std::string staging = comm->stagingFolder;
        const auto [child, kept] = receiveInAChildUntilKept(c.sent.size(), [&](Terminal& t) {
            host.receiveChooser = [&] {
                shared.gloTermReceiveFile = mine;
                comm->Protocol = 5;
                return true;
            };
            t.receiveFile();
        });
        ASSERT_GT(child, 0);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(kept) << "the child ended with " << status;
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(reportRows().size(), 0u);
        EXPECT_FALSE(std::filesystem::exists(mine));
        killSenderIn(boardFiles(), "sz");
        line.reset();
        // The transfer program outlives the program killed alone, and the next
        // start leaves its folder to it: here it ends too, as it would once the
        // line hung up.
        const std::filesystem::path receiving = std::filesystem::path(staging) / serial::receiveFolderName(child, 1);
        killSenderIn(receiving, "rz");
        for (const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
             killSenderIn(receiving, "rz", 0) && std::chrono::steady_clock::now() < bound;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(killSenderIn(receiving, "rz", 0)) << "rz still runs in " << receiving;
        if (c.taken) testsupport::writeBytes(mine, "THE USER'S OWN\r\n");
        if (c.folderGone) std::filesystem::remove_all(data / "mine");
        // The next start.
        comm->removeStaleStaging();
        prompter = dlg::ScriptedPrompter{};
        prompter.reply(dlg::UserReply::OK);
        open("AB");
        const auto rows = reportRows();
        ASSERT_EQ(rows.size(), c.sent.size());
        ASSERT_EQ(prompter.calls().size(), 1u);
        const std::string& text = prompter.calls()[0].text;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(testsupport::readBytes(rows[i]), "REPORT " + c.sent[i] + "\r\n");
            EXPECT_NE(text.find("\r\n" + rows[i]), std::string::npos) << text;
            if (!c.atChosenName) {
                EXPECT_EQ(std::filesystem::path(rows[i]).parent_path(), data / "Reports") << rows[i];
            }
        }
        if (c.atChosenName) { EXPECT_EQ(rows[0], mine); }
        if (c.taken) { EXPECT_EQ(testsupport::readBytes(mine), "THE USER'S OWN\r\n"); }
        if (c.taken || c.folderGone) {
            EXPECT_NE(text.find("could not be saved under the name chosen for it, and was filed with the received "
                                "reports instead:\r\n" + rows[0] + " (the name chosen for it, " + mine),
                      std::string::npos)
                << text;
        } else {
            EXPECT_EQ(text.find("name chosen"), std::string::npos) << text;
        }
        EXPECT_TRUE(keptNames(staging).empty());
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(staging, ec))
            EXPECT_EQ(entry.path().filename(), "kept") << entry.path();
    }
}

// The processes of the transfer program `name` working in a folder under `staging`.
std::vector<pid_t> transferProgramsUnder(const std::filesystem::path& staging, const std::string& name) {
    std::vector<pid_t> found;
    std::error_code ec;
    const std::string root = std::filesystem::weakly_canonical(staging).string() + "/";
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        const std::string cwd = std::filesystem::read_symlink(entry.path() / "cwd", linkError).string();
        if (linkError || cwd.rfind(root, 0) != 0) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string program;
        std::getline(comm, program);
        if (program == name) found.push_back(std::stoi(pid));
    }
    return found;
}

// The program killed alone while its transfer program still receives the
// batch: the next start leaves that receive to its program (neither filing
// nor removing the file still arriving), files what was kept, and a later
// start files what the program brought after.
TEST_F(ReceiveOnLine, AReceiveWhoseProgramOutlivesItsProgramIsLeftToItUntilItEnds) {
    // Bytes without runs, enough that the second file still arrives when the
    // first is kept.
    std::string big(4 * 1024 * 1024, '\0');
    std::uint32_t seed = 69;
    for (char& ch : big) {
        seed = seed * 1103515245u + 12345u;
        ch = static_cast<char>('a' + (seed >> 16) % 26);
    }
    boardFile("r1.txt", "REPORT ONE\r\n");
    boardFile("big.dat", big);
    common::tables::CreateTerminalReportsTable(data);
    setNumber("DLUseSource", 1);
    // The board holds the sender once a megabyte of the second file went
    // out, until told to go on.
    useLine(kStart + R"("hold_after_sent": 1048576, "session": [["expect", "GO\r"], ["pause", 0.3],
        ["run_socket", "sz", "-q", "-b", "r1.txt", "big.dat"], ["mark", "ended"]]})");
    const std::string staging = comm->stagingFolder;
    const auto [child, kept] = receiveInAChildUntilAFileIsKept([this] { comm->stallLimit = 120s; });
    ASSERT_GT(child, 0);
    // The sender held (the second file half sent), the program is killed
    // alone: its transfer program goes on, waiting for the rest.
    bool held = false;
    for (auto until = std::chrono::steady_clock::now() + 120s; !held && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(20ms))
        held = std::filesystem::exists(boardFiles() / "held");
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(kept) << "the child ended with " << status;
    ASSERT_TRUE(held) << "the board never held the sender";
    ASSERT_EQ(transferProgramsUnder(staging, "rz").size(), 1u);
    // The next start, the transfer program still receiving.
    comm->removeStaleStaging();
    prompter = dlg::ScriptedPrompter{};
    prompter.reply(dlg::UserReply::OK);
    open("AB");
    auto rows = reportRows();
    ASSERT_EQ(rows.size(), 1u);  // the half-sent file is not filed
    EXPECT_EQ(testsupport::readBytes(rows[0]), "REPORT ONE\r\n");
    term.reset();
    // The sender goes on, and the batch ends.
    testsupport::writeBytes(boardFiles() / "go", "");
    for (auto until = std::chrono::steady_clock::now() + 120s;
         !transferProgramsUnder(staging, "rz").empty() && std::chrono::steady_clock::now() < until;)
        loop->runOnce(20ms);
    ASSERT_TRUE(transferProgramsUnder(staging, "rz").empty()) << "the transfer program did not end";
    line.reset();
    // A later start files it.
    comm->removeStaleStaging();
    prompter = dlg::ScriptedPrompter{};
    prompter.reply(dlg::UserReply::OK);
    open("AB");
    rows = reportRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::filesystem::path(rows[1]).filename(), "big.dat");
    EXPECT_TRUE(testsupport::readBytes(rows[1]) == big) << "big.dat is not whole";
    EXPECT_TRUE(keptNames(staging).empty());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(staging, ec))
        EXPECT_EQ(entry.path().filename(), "kept") << entry.path();
}

// A file the user is told has been kept (the receive folder cannot be made)
// survives the next start's clean-up, and that start files it once the
// folder can be made.
TEST_F(ReceiveOnLine, AFileToldKeptIsFiledAtTheNextStart) {
    boardFile("r1.txt", "REPORT ONE\r\n");
    common::tables::CreateTerminalReportsTable(data);
    // The receive folder's parent is a file: the folder cannot be made.
    testsupport::writeBytes(folder / "blocked", "");
    settings().SetRegistryValue("ReceivePath", (folder / "blocked" / "Reports").string(), reg::ValueType::String);
    Terminal& t = connect(kStart + R"("session": [["expect", "GO\r"], ["pause", 0.3],
        ["run_socket", "sz", "-q", "-b", "r1.txt"], ["send", "OO"], ["mark", "ended"]]})");
    ASSERT_TRUE(comm->Online());
    comm->Protocol = 5;
    t.blnUploadFlag = false;
    comm->SendLine("GO");
    prompter.reply(dlg::UserReply::OK);
    setNumber("TransferTimeout", 120);
    ASSERT_TRUE(comm->ReceiveFile(""));
    t.WaitUntilTransferFinished();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("has been kept"), std::string::npos) << prompter.calls()[0].text;
    ASSERT_EQ(keptNames(comm->stagingFolder), std::vector<std::string>{"r1.txt"});
    t.disconnect();
    term.reset();
    // The next start, still blocked: the clean-up keeps it, the user is told again.
    comm->removeStaleStaging();
    prompter = dlg::ScriptedPrompter{};
    prompter.reply(dlg::UserReply::OK);
    open("AB");
    EXPECT_EQ(keptNames(comm->stagingFolder), std::vector<std::string>{"r1.txt"});
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("has been kept"), std::string::npos);
    term.reset();
    // Unblocked: filed at the next start.
    settings().SetRegistryValue("ReceivePath", (data / "Reports").string(), reg::ValueType::String);
    comm->removeStaleStaging();
    prompter = dlg::ScriptedPrompter{};
    prompter.reply(dlg::UserReply::OK);
    open("AB");
    auto rows = reportRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(testsupport::readBytes(rows[0]), "REPORT ONE\r\n");
    EXPECT_TRUE(keptNames(comm->stagingFolder).empty());
}

// A received file a session moved to its place and then ended (killed)
// before its report row was made, or before it let go of the file's kept
// entry, or a power cut that brought its kept name back beside its new
// one: the next start makes the row once, and says so.
TEST_F(ReceiveOnLine, AFileMovedBeforeItsRowIsFiledOnceAtTheNextStart) {
    struct Case {
        const char* name;
        bool moved;        // the file lies at its target (else still in the entry)
        bool rowMade;      // its report row was made before the end
        std::size_t rows;  // RPTS rows after the next start
        bool told;
        bool listMade = true;  // RPTS was there (a first download makes it after the move)
        bool keptToo = false;  // a power cut brought back its kept name as well
    };
    const Case cases[] = {
        {"moved, no row", true, false, 1, true},
        {"moved, no row, no report list yet", true, false, 1, true, false},
        {"moved, row made, entry left", true, true, 1, false},
        {"target recorded, not moved", false, false, 1, true},
        {"moved, no row, its kept name back too", true, false, 1, true, true, true},
    };
    // A process of this machine that has ended: its kept entries are taken over.
    const pid_t gone = endedProcess();
    ASSERT_GT(gone, 0);
    const std::string folderName = serial::receiveFolderName(gone, 1);  // receive-HOST-PID-1
    const std::string entryName = folderName.substr(8);
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) fresh();
        first = false;
        if (c.listMade) common::tables::CreateTerminalReportsTable(data);
        const std::filesystem::path entry = std::filesystem::path(comm->stagingFolder) / "kept" / entryName;
        std::filesystem::create_directories(entry / "data");
        testsupport::writeBytes(entry / "sender", "r1.txt");
        testsupport::writeBytes(entry / "from", "AB");
        const std::filesystem::path target = data / "mine.txt";
        testsupport::writeBytes(entry / "target", target.string());
        testsupport::writeBytes(c.moved ? target : entry / "data" / "r1.txt", "REPORT ONE\r\n");
        if (c.keptToo) testsupport::writeBytes(entry / "data" / "r1.txt", "REPORT ONE\r\n");
        testsupport::writeBytes(carrierFolder("AB") / "AB050103.F00", std::string(3000, 'C') + "END");
        if (c.rowMade) {
            db::Database d(data);
            addReportRow(d, target.string(), "AB");
        }
        prompter = dlg::ScriptedPrompter{};
        prompter.reply(dlg::UserReply::OK);
        open("AB");
        auto rows = reportRows();
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(testsupport::readBytes(rows[0]), "REPORT ONE\r\n");
        if (c.moved) { EXPECT_EQ(rows[0], target.string()); }
        EXPECT_EQ(prompter.calls().size(), c.told ? 1u : 0u);
        if (c.told && !prompter.calls().empty()) {
            EXPECT_NE(prompter.calls()[0].text.find("has now been filed as:\r\n" + rows[0]), std::string::npos)
                << prompter.calls()[0].text;
        }
        EXPECT_TRUE(keptNames(comm->stagingFolder).empty());
        EXPECT_FALSE(std::filesystem::exists(entry));
        if (c.moved) { EXPECT_FALSE(std::filesystem::exists(data / "Reports")) << "filed once, at its target"; }
    }
}

// The files an ended program left, kept or whole in its receives' folders,
// are filed at the next start in the order they arrived: the tenth after
// the ninth, as the MAIL names of one day count them.
TEST_F(ReceiveOnLine, FilesLeftByAnEndedProgramAreFiledInTheOrderTheyArrived) {
    constexpr int kFiles = 12;
    const pid_t gone = endedProcess();
    ASSERT_GT(gone, 0);
    auto bytesOf = [](int n) { return "FILE " + std::to_string(n) + "\r\n"; };
    for (bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "whole files in stale receives' folders" : "kept entries");
        if (stale) fresh();
        common::tables::CreateTerminalReportsTable(data);
        for (int n = 1; n <= kFiles; ++n) {
            // receive-HOST-PID-N: its kept entry is HOST-PID-N.
            const std::string receive = serial::receiveFolderName(gone, static_cast<unsigned>(n));
            const std::string bytes = bytesOf(n);
            if (stale) {
                const std::filesystem::path folder = std::filesystem::path(comm->stagingFolder) / receive;
                std::filesystem::create_directories(folder);
                testsupport::writeBytes(folder / "r.txt", bytes);
                const std::string size = std::to_string(bytes.size());
                testsupport::writeBytes(folder.string() + ".report",
                                        "receive tag: AB\n\r     \rReceiving: r.txt\nzshhdr: ZRPOS 0zgethdr: ZDATA "
                                        "0zrdat32: " + size + " ZCRCE\n\rBytes received: " + size + "/ " + size +
                                            "   BPS:2747    \r\n");
            } else {
                const std::filesystem::path entry =
                    std::filesystem::path(comm->stagingFolder) / "kept" / receive.substr(8);
                std::filesystem::create_directories(entry / "data");
                testsupport::writeBytes(entry / "sender", "r.txt");
                testsupport::writeBytes(entry / "from", "AB");
                testsupport::writeBytes(entry / "data" / "r.txt", bytes);
            }
        }
        testsupport::writeBytes(carrierFolder("AB") / "AB050103.F00", std::string(3000, 'C') + "END");
        comm->removeStaleStaging();
        prompter = dlg::ScriptedPrompter{};
        prompter.reply(dlg::UserReply::OK);
        open("AB");
        const auto rows = reportRows();
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(kFiles));
        ASSERT_EQ(prompter.calls().size(), 1u);
        std::string listed;
        for (int n = 1; n <= kFiles; ++n) {
            // MAIL-AB<date>-n.txt, the n-th name of the day, holds the n-th file.
            const std::string& file = rows[static_cast<std::size_t>(n - 1)];
            const std::string name = std::filesystem::path(file).filename().string();
            EXPECT_EQ(name.substr(name.rfind('-')), "-" + std::to_string(n) + ".txt") << name;
            EXPECT_EQ(testsupport::readBytes(file), bytesOf(n)) << name;
            listed += "\r\n" + file;
        }
        EXPECT_NE(prompter.calls()[0].text.find("have now been filed as:" + listed), std::string::npos)
            << prompter.calls()[0].text;
        EXPECT_TRUE(keptNames(comm->stagingFolder).empty());
    }
}

// A program killed while keeping the second of two received files (its
// entry made, the file still in the receive's folder), then the next start
// killed after it took the kept files over and before it filed them: the
// start after that files them in the order they arrived.
// The ended process's number may be above this one's, or below it (the
// numbers wrapped round): the order is the same.
TEST_F(ReceiveOnLine, AKillWhileKeepingTheSecondFileKeepsTheArrivalOrder) {
    pid_t below = 0;  // a number below this process's that names no process
    for (pid_t p = ::getpid() - 1; p > 300 && !below; --p)
        if (::kill(p, 0) != 0 && errno == ESRCH) below = p;
    for (const pid_t gone : {endedProcess(), below}) {
    if (gone <= 0) continue;
    SCOPED_TRACE("the ended process " + std::to_string(gone) + ", this one " + std::to_string(::getpid()));
    fresh();
    common::tables::CreateTerminalReportsTable(data);
    const std::filesystem::path staging = comm->stagingFolder;
    const std::string host = serial::stagingHostName();
    const std::filesystem::path first = staging / "kept" / (host + "-" + std::to_string(gone) + "-1");
    std::filesystem::create_directories(first / "data");
    testsupport::writeBytes(first / "sender", "r1.txt");
    testsupport::writeBytes(first / "from", "AB");
    testsupport::writeBytes(first / "data" / "r1.txt", "FILE 1\r\n");
    // The second's entry, made before the kill, holds nothing yet.
    std::filesystem::create_directories(staging / "kept" / (host + "-" + std::to_string(gone) + "-2") / "data");
    const std::filesystem::path receive = staging / serial::receiveFolderName(gone, 1);
    std::filesystem::create_directories(receive);
    testsupport::writeBytes(receive / "r2.txt", "FILE 2\r\n");
    testsupport::writeBytes(receive.string() + ".from", "AB");
    testsupport::writeBytes(receive.string() + ".report",
                            zmodemFileReport("r1.txt", 8) + zmodemFileReport("r2.txt", 8));
    testsupport::writeBytes(carrierFolder("AB") / "AB050103.F00", std::string(3000, 'C') + "END");
    // The next start keeps the stale file, takes the kept ones over, and is killed.
    comm->removeStaleStaging();
    EXPECT_EQ(comm->claimKeptFiles().size(), 2u);
    prompter.reply(dlg::UserReply::OK);
    open("AB");
    const auto rows = reportRows();
    ASSERT_EQ(rows.size(), 2u);
    for (int n = 1; n <= 2; ++n) {
        const std::string& file = rows[static_cast<std::size_t>(n - 1)];
        const std::string name = std::filesystem::path(file).filename().string();
        EXPECT_EQ(name.substr(name.rfind('-')), "-" + std::to_string(n) + ".txt") << name;
        EXPECT_EQ(testsupport::readBytes(file), "FILE " + std::to_string(n) + "\r\n") << name;
    }
    EXPECT_TRUE(keptNames(staging).empty());
    }
}

// The transfer program closes each received file without flushing it, and
// may have told its sender it has the file: every file it closed in a
// receive's folder goes to the disk before the first of them is kept, none
// waits for the keeping of another (a power cut meanwhile would lose it).
// Here a stale receive's two files, kept by the next start (the step
// counter of the sweeps, preloaded into this test program run again as a
// child, logs the order of its steps).
TEST_F(ReceiveOnLine, EveryClosedFileOfAReceiveIsFlushedBeforeTheFirstIsKept) {
    if (const char* staging = std::getenv("QM_STALE_RECEIVE_STAGING")) {
        comm->stagingFolder = staging;
        comm->removeStaleStaging();
        ::_exit(0);
    }
    ASSERT_TRUE(std::filesystem::exists(QM_SWEEP_HOOK))
        << QM_SWEEP_HOOK " (the sweeps' step counter) is built with the tests";
    const pid_t gone = endedProcess();
    ASSERT_GT(gone, 0);
    const std::filesystem::path staging = comm->stagingFolder;
    const std::filesystem::path receive = staging / serial::receiveFolderName(gone, 1);
    std::filesystem::create_directories(receive);
    testsupport::writeBytes(receive / "r1.txt", "FILE 1\r\n");
    testsupport::writeBytes(receive / "r2.txt", "FILE 2\r\n");
    testsupport::writeBytes(receive.string() + ".from", "AB");
    testsupport::writeBytes(receive.string() + ".report",
                            zmodemFileReport("r1.txt", 8) + zmodemFileReport("r2.txt", 8));
    const auto log = folder / "steps.log";
    const int status = testsupport::runHookedChild({{"QM_STALE_RECEIVE_STAGING", staging.string()},
                                                    {"QM_SWEEP_ROOTS", staging.string()},
                                                    {"QM_SWEEP_LOG", log.string()},
                                                    {"QM_SWEEP_AT", "0"}});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> steps;
    {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) steps.push_back(line);
    }
    const auto firstStep = [&](const std::string& call, const std::filesystem::path& path) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::string& line = steps[i];
            const auto at = line.find(" " + call + " ");
            if (at == std::string::npos || line.rfind("outside ", 0) == 0) continue;
            const std::string named = line.substr(at + call.size() + 2);
            if (named == path.string() || named.rfind(path.string() + " ", 0) == 0) return i;
        }
        return steps.size();
    };
    const std::size_t keptMade = firstStep("mkdir", staging / "kept");
    const std::size_t secondFlushed = firstStep("fsync", receive / "r2.txt");
    std::string all;
    for (const auto& line : steps) all += line + "\n";
    ASSERT_LT(keptMade, steps.size()) << all;
    ASSERT_LT(secondFlushed, steps.size()) << all;
    EXPECT_LT(secondFlushed, keptMade) << "the second file waited for the first's keeping:\n" << all;
    // Both are kept.
    EXPECT_EQ(comm->claimKeptFiles().size(), 2u);
}

// A power cut during the move of a received file into the kept folder,
// after the kept folder's flush and before the receive folder's: the file's
// old name is back in the stale receive's folder beside its kept copy. The
// next start files it once, and a file of the same name with other bytes is
// still its own.
TEST_F(ReceiveOnLine, AFileWhoseOldNameAPowerCutBroughtBackIsFiledOnce) {
    struct Case {
        const char* name;
        const char* leftBytes;  // r1.txt as the receive's folder holds it
        std::size_t rows;
    };
    const Case cases[] = {
        {"the same bytes: the move's old name", "FILE 1\r\n", 2},
        {"other bytes: a file of its own", "FILE X\r\n", 3},
    };
    const pid_t gone = endedProcess();
    ASSERT_GT(gone, 0);
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) fresh();
        first = false;
        common::tables::CreateTerminalReportsTable(data);
        const std::filesystem::path staging = comm->stagingFolder;
        // receive-HOST-PID-1: its first kept entry is HOST-PID-1.
        const std::filesystem::path entry = staging / "kept" / serial::receiveFolderName(gone, 1).substr(8);
        std::filesystem::create_directories(entry / "data");
        testsupport::writeBytes(entry / "sender", "r1.txt");
        testsupport::writeBytes(entry / "from", "AB");
        testsupport::writeBytes(entry / "data" / "r1.txt", "FILE 1\r\n");
        const std::filesystem::path receive = staging / serial::receiveFolderName(gone, 1);
        std::filesystem::create_directories(receive);
        testsupport::writeBytes(receive / "r1.txt", c.leftBytes);
        testsupport::writeBytes(receive / "r2.txt", "FILE 2\r\n");
        testsupport::writeBytes(receive.string() + ".from", "AB");
        testsupport::writeBytes(receive.string() + ".report",
                                zmodemFileReport("r1.txt", 8) + zmodemFileReport("r2.txt", 8));
        testsupport::writeBytes(carrierFolder("AB") / "AB050103.F00", std::string(3000, 'C') + "END");
        comm->removeStaleStaging();
        prompter = dlg::ScriptedPrompter{};
        prompter.reply(dlg::UserReply::OK);
        open("AB");
        const auto rows = reportRows();
        ASSERT_EQ(rows.size(), c.rows);
        std::multiset<std::string> filed;
        for (const auto& row : rows) filed.insert(testsupport::readBytes(row));
        EXPECT_EQ(filed.count("FILE 1\r\n"), 1u);
        EXPECT_EQ(filed.count("FILE 2\r\n"), 1u);
        EXPECT_TRUE(keptNames(staging).empty());
        EXPECT_FALSE(std::filesystem::exists(receive));
    }
}

// Kept files whose entry names a running program are that program's to
// file, and the user is told which and for whom; an entry whose number a
// process took only after the file was kept is filed here.
TEST_F(ReceiveOnLine, KeptFilesOfARunningProgramAreToldAndAReusedNumberIsNot) {
    common::tables::CreateTerminalReportsTable(data);
    const std::filesystem::path kept = std::filesystem::path(comm->stagingFolder) / "kept";
    auto entry = [&](const std::string& name, const std::string& sender, const std::string& bytes) {
        std::filesystem::create_directories(kept / name / "data");
        testsupport::writeBytes(kept / name / "sender", sender);
        testsupport::writeBytes(kept / name / "from", "AB");
        testsupport::writeBytes(kept / name / "data" / sender, bytes);
        return kept / name;
    };
    const std::string host = serial::stagingHostName();
    // A running program that started before its file was kept (this test's parent).
    entry(host + "-" + std::to_string(::getppid()) + "-1", "held.txt", "HELD\r\n");
    entry("another.example-4242-1", "elsewhere.txt", "ELSEWHERE\r\n");
    // A process that started an hour after the file was kept under its number.
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t reused = ::fork();
    ASSERT_GE(reused, 0);
    if (reused == 0) {
        ::close(hold[1]);
        char byte;
        [[maybe_unused]] auto n = ::read(hold[0], &byte, 1);
        ::_exit(0);
    }
    ::close(hold[0]);
    const auto old = entry(host + "-" + std::to_string(reused) + "-1", "reused.txt", "REUSED\r\n");
    const struct timeval hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ::utimes((old / "sender").c_str(), hourAgo);
    testsupport::writeBytes(carrierFolder("AB") / "AB050103.F00", std::string(3000, 'C') + "END");
    prompter.reply(dlg::UserReply::OK);
    prompter.reply(dlg::UserReply::OK);
    open("AB");
    ::close(hold[1]);
    int status = 0;
    ::waitpid(reused, &status, 0);
    const auto rows = reportRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(testsupport::readBytes(rows[0]), "REUSED\r\n");
    ASSERT_EQ(prompter.calls().size(), 2u);
    const std::string& told = prompter.calls()[0].text;
    for (const std::string& part :
         {std::string("kept for other Quillmark programs"),
          "held.txt (process " + std::to_string(::getppid()) + " on this workstation)",
          std::string("elsewhere.txt (process 4242 on the workstation another.example)")})
        EXPECT_NE(told.find(part), std::string::npos) << told;
    EXPECT_EQ(told.find("reused.txt"), std::string::npos) << told;
    EXPECT_NE(prompter.calls()[1].text.find(rows[0]), std::string::npos) << prompter.calls()[1].text;
    EXPECT_EQ(keptNames(comm->stagingFolder), (std::vector<std::string>{"elsewhere.txt", "held.txt"}));
}

// A table of reports, each asked whether `file` holding `size` bytes had
// its sender's end before its close.
struct EndCase {
    const char* name;
    std::string output;
    std::string file;
    std::uint64_t size;
    bool ended;
};
void expectEnds(const std::vector<EndCase>& cases) {
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        serial::TransferReport report;
        report.take(c.output);
        EXPECT_EQ(report.endedWhole(c.file, c.size), c.ended);
    }
}

// The end of a ZModem file its program took (it closes the file then, and
// reports the file's bytes only after).
TEST(TransferReportOfABatch, TellsAZModemFileEndedBeforeItsClose) {
    const std::string head = "\r     \rReceiving: r1.txt\nzshhdr: ZRPOS 0zgethdr: ZDATA 0zrdat32: 12 ZCRCE";
    expectEnds({
        {"the end at the file's size, the file not yet closed", head + "zgethdr: ZEOF c", "r1.txt", 12, true},
        {"the end taken as normal", head + "zgethdr: ZEOF crzfile: normal EOF\n", "r1.txt", 12, true},
        {"the end at another offset", head + "zgethdr: ZEOF c", "r1.txt", 11, false},
        {"another file", head + "zgethdr: ZEOF c", "r2.txt", 12, false},
        {"an end passed over, data after it", head + "zgethdr: ZEOF 5zrdat32: 7 ZCRCEzgethdr: ZDATA 5", "r1.txt",
         5, false},
        {"an end passed over, then the end", head + "zgethdr: ZEOF 5zgethdr: ZDATA 5zgethdr: ZEOF c", "r1.txt", 12,
         true},
        {"a large offset", "Receiving: big\nzgethdr: ZEOF 2f7erzfile: normal EOF", "big", 12158, true},
        {"closed and counted: whole, no longer open",
         head + "zgethdr: ZEOF crzfile: normal EOF\n\rBytes received: 12/ 12   BPS:9\r\n", "r1.txt", 12, false},
        {"an end before any file", "zgethdr: ZEOF c", "", 12, false},
    });
}

// The end of an XModem or YModem file its program took ("Blocks received:
// -10"): rz holds the file's data in buffers of kBlockBuffer bytes and writes
// the rest at the close, so a file that ends off a buffer's edge was closed.
TEST(TransferReportOfABatch, TellsAYModemFileEndedBeforeItsClose) {
    const std::string head = "\r     \rReceiving: r1.txt\nBlocks received: 1\rBlocks received: 2\r";
    const std::string end = "Blocks received: -10\r";
    const std::uint64_t buffer = serial::TransferReport::kBlockBuffer;
    expectEnds({
        {"the end taken, the file off a buffer's edge: closed", head + end, "r1.txt", 200, true},
        {"the end taken, a buffer and a piece", head + end, "r1.txt", buffer + 1, true},
        {"the end taken, the file on a buffer's edge, more blocks than it holds: not known",
         head + "Blocks received: 3\rBlocks received: 4\rBlocks received: 5\r" + end, "r1.txt", buffer, false},
        {"the end taken, nothing written yet", head + end, "r1.txt", 0, false},
        {"the end not yet come", head, "r1.txt", 200, false},
        {"another file", head + end, "r2.txt", 200, false},
        {"closed and counted: whole, no longer open",
         head + end + "\rBytes received:     200/    200   BPS:3363     \r\n", "r1.txt", 200, false},
        {"the next file started after an end", head + end + "\rBytes received:     200/    200\r\n" +
             "Receiving: r2.txt\nBlocks received: 1\r", "r2.txt", 100, false},
    });
}

// A file on a buffer's edge is whole once it holds 1024 bytes (a 1K block,
// the most one block brings) for every block rz took: rz counts them by
// their number modulo 256.
TEST(TransferReportOfABatch, TellsAFileOnABuffersEdgeWholeByTheBlocksTaken) {
    auto blocks = [](int from, int to) {
        std::string text;
        for (int k = from; k <= to; ++k) text += "Blocks received: " + std::to_string(k % 256) + "\r";
        return text;
    };
    const std::string start = "\r     \rReceiving: r1.txt\n", end = "Blocks received: -10\r";
    const std::string xStart = "\nrz: ready to receive XMODEM-RECEIVE.dat\r\n";
    expectEnds({
        {"four 1K blocks, one buffer", start + blocks(1, 4) + end, "r1.txt", 4096, true},
        {"twelve 1K blocks, three buffers", start + blocks(1, 12) + end, "r1.txt", 12288, true},
        {"XModem-1K, four blocks", xStart + blocks(1, 4) + end, "XMODEM-RECEIVE.dat", 4096, true},
        {"eight blocks, one buffer written: the second may be unwritten", start + blocks(1, 8) + end, "r1.txt",
         4096, false},
        {"128-byte blocks, one buffer: not known", start + blocks(1, 32) + end, "r1.txt", 4096, false},
        {"the count gone round: 259 blocks, not 3", start + blocks(1, 259) + end, "r1.txt", 4096, false},
        {"the count gone round, the file holding them all", start + blocks(1, 259) + end, "r1.txt", 259 * 1024 + 3072,
         true},
        {"the blocks of the file before do not count", start + blocks(1, 8) + end +
             "\rBytes received:    8192/   8192\r\nReceiving: r2.txt\n" + blocks(1, 4) + end, "r2.txt", 4096, true},
        {"four blocks, the end not yet come", start + blocks(1, 4), "r1.txt", 4096, false},
        {"four blocks, nothing written yet", start + blocks(1, 4) + end, "r1.txt", 0, false},
    });
}

// An XModem receive's one file (rz names it as it starts, and counts it
// without a size once it is closed): whole at its count, on a buffer's edge
// too, and no sooner.
TEST(TransferReportOfABatch, TellsAnXModemFileWholeOnceItsCloseIsCounted) {
    const std::uint64_t buffer = serial::TransferReport::kBlockBuffer;
    const std::string head = "\nrz: ready to receive XMODEM-RECEIVE.dat\r\nBlocks received: 1\rBlocks received: "
                             "32\rBlocks received: -10\r";
    serial::TransferReport report;
    report.take(head);
    EXPECT_TRUE(report.wholeFiles().empty());
    EXPECT_FALSE(report.isWhole("XMODEM-RECEIVE.dat", buffer));
    report.take("\rBytes received:    " + std::to_string(buffer) + "   BPS:4069                  \r\n\r\n");
    ASSERT_EQ(report.wholeFiles().size(), 1u);
    EXPECT_EQ(report.wholeFiles()[0].name, "XMODEM-RECEIVE.dat");
    EXPECT_TRUE(report.isWhole("XMODEM-RECEIVE.dat", buffer));
    EXPECT_FALSE(report.isWhole("XMODEM-RECEIVE.dat", buffer - 1));
    // A count before the sender's end closes nothing.
    serial::TransferReport early;
    early.take("\nrz: ready to receive X.dat\r\nBlocks received: 1\r\rBytes received:     128   BPS:9\r\n");
    EXPECT_TRUE(early.wholeFiles().empty());
}

// The end of a Kermit file its program took, from G-Kermit's debug log
// (lines as a receive of r1.txt, 12 bytes, logged them): the program
// writes the last of the data at the close, so the end packet makes the
// file whole only at the length its attribute packet announced.
TEST(TransferReportOfABatch, TellsAKermitFileEndedBeforeItsClose) {
    const std::string start = "rcvfil filename [r1.txt]\nzchko(.) x = 0 errno = 0\nzopeno r1.txt: 0\n";
    const std::string attributes =
        "ttinl length = 13\nPKT<-[^A-\"A\"\"B81\"12#QQ](15) rc=0\nrpacket type=A, seq=02, len=8\ncrc=15473\n"
        "input[A]\ncrc=58689\nPKT->[^A%\"Y.5!](8)\n";
    const std::string data =
        "PKT<-[^A3#DREPORT ONE#M#J#XL](21) rc=0\nrpacket type=D, seq=03, len=14\ncrc=15916\ninput[D]\n";
    const std::string end = "PKT<-[^A%$Z(,*](7) rc=0\nrpacket type=Z, seq=04, len=0\ncrc=33546\ninput[Z]\n";
    expectEnds({
        {"the end at the announced length, not yet closed", start + attributes + data + end, "r1.txt", 12, true},
        {"the end, the file shorter than announced (data still buffered)", start + attributes + data + end,
         "r1.txt", 8, false},
        {"the end, the file longer than announced", start + attributes + data + end, "r1.txt", 13, false},
        {"the data whole, the end not yet come", start + attributes + data, "r1.txt", 12, false},
        {"the end without an attribute packet", start + data + end, "r1.txt", 12, false},
        {"the end with the discard mark",
         start + attributes + data + "PKT<-[^A&$ZD(,*](8) rc=0\nrpacket type=Z, seq=04, len=1\ninput[Z]\n", "r1.txt",
         12, false},
        {"another file", start + attributes + data + end, "r2.txt", 12, false},
        {"closed: whole, no longer open", start + attributes + data + end + "zcloso(r1.txt) cx = 0 keep = 0\n",
         "r1.txt", 12, false},
        {"a three-digit length", "rcvfil filename [h.txt]\nPKT<-[^A.&A\"\"B81#100*4!](16) rc=0\n"
                                 "rpacket type=A, seq=06, len=9\ninput[A]\nPKT<-[^A%(Z\"JJ](7) rc=0\n"
                                 "rpacket type=Z, seq=08, len=0\ninput[Z]\n",
         "h.txt", 100, true},
        {"a seven-digit length", "rcvfil filename [m.txt]\nPKT<-[^A2*A\"\"B81'1000000-&7](20) rc=0\n"
                                 "rpacket type=A, seq=10, len=13\ninput[A]\nPKT<-[^A%3Z%N3](7) rc=0\n"
                                 "rpacket type=Z, seq=19, len=0\ninput[Z]\n",
         "m.txt", 1000000, true},
        {"the length of the file before", start + attributes + data + end + "zcloso(r1.txt) cx = 0 keep = 0\n" +
                                              "rcvfil filename [r2.txt]\n" + data + end,
         "r2.txt", 12, false},
        {"a long attribute packet the log cut after the length",
         start + "PKT<-[^AN\"A\"\"B81\"12#(0123456789...](47) rc=0\nrpacket type=A, seq=02, len=43\n" + end,
         "r1.txt", 12, true},
        {"a long attribute packet the log cut inside the length",
         start + "PKT<-[^AN\"A\"\"B81&12...](47) rc=0\nrpacket type=A, seq=02, len=43\n" + end, "r1.txt", 12,
         false},
        {"an attribute packet of no file", attributes + start + data + end, "r1.txt", 12, false},
    });
}

// A receive ended by a kill after its program closed a file and before the
// file moved out of the receive's folder: the next start keeps what the
// program's report (in a file beside the folder) shows whole, files it and
// says so; the rest of the folder goes.
TEST_F(ReceiveOnLine, AWholeFileLeftInAStaleReceiveIsFiledAtTheNextStart) {
    const std::string zOpen = "\r     \rReceiving: r1.txt\nzshhdr: ZRPOS 0zgethdr: ZDATA 0zrdat32: 12 ZCRCE";
    // G-Kermit's log of r1.txt up to its end packet, the length announced
    // as `length` (two digits).
    auto kermitAnnounced = [](const std::string& length) {
        return "receive tag: AB\nrcvfil filename [r1.txt]\nzopeno r1.txt: 0\nPKT<-[^A-\"A\"\"B81\"" + length +
               "#QQ](15) rc=0\nrpacket type=A, seq=02, len=8\ninput[A]\n"
               "PKT<-[^A3#DREPORT ONE#M#J#XL](21) rc=0\nrpacket type=D, seq=03, len=14\ninput[D]\n"
               "PKT<-[^A%$Z(,*](7) rc=0\nrpacket type=Z, seq=04, len=0\ninput[Z]\n";
    };
    struct Case {
        const char* name;
        std::optional<std::string> report;  // the report file (none: no file)
        bool filed;
        bool tagBeside = false;  // the carrier's tag in a file beside the report (G-Kermit empties the report)
    };
    const Case cases[] = {
        {"ZModem, its end taken, the file closed, not yet counted", "receive tag: AB\n" + zOpen + "zgethdr: ZEOF c",
         true},
        {"ZModem, an end at another offset", "receive tag: AB\n" + zOpen + "zgethdr: ZEOF d", false},
        {"ZModem, counted whole", "receive tag: AB\n" + zOpen + "\n\rBytes received: 12/ 12  BPS:1\r\n", true},
        {"ZModem, its end not yet come", "receive tag: AB\n" + zOpen, false},
        {"Kermit, closed whole", std::string("receive tag: AB\nrcvfil filename [r1.txt]\ninput[Z]\n"
                                             "zcloso(r1.txt) cx = 0 keep = 0\n"),
         true},
        {"Kermit, its end taken at the announced length, the file not yet closed", kermitAnnounced("12"), true},
        {"Kermit, its end taken, the file shorter than announced", kermitAnnounced("13"), false},
        {"YModem, its end taken, the file closed, not yet counted",
         "receive tag: AB\n\r   \rReceiving: r1.txt\nBlocks received: 1\rBlocks received: -10\r", true},
        {"YModem, its end not yet come", "receive tag: AB\n\r   \rReceiving: r1.txt\nBlocks received: 1\r", false},
        // XModem names no file and announces no size: rz names the file it
        // writes, and counts it once closed, after the sender's end.
        {"XModem, closed and counted",
         "receive tag: AB\nrz: ready to receive r1.txt\r\nBlocks received: 1\rBlocks received: -10\r\r"
         "Bytes received:      12   BPS:9                  \r\n\r\nTransfer complete\n",
         true},
        {"XModem, its end taken, not yet counted",
         "receive tag: AB\nrz: ready to receive r1.txt\r\nBlocks received: 1\rBlocks received: -10\r", true},
        {"XModem, its end not yet come", "receive tag: AB\nrz: ready to receive r1.txt\r\nBlocks received: 1\r",
         false},
        {"no report", std::nullopt, false},
        {"Kermit, closed whole, the report emptied by the log, the tag beside it",
         std::string("rcvfil filename [r1.txt]\ninput[Z]\nzcloso(r1.txt) cx = 0 keep = 0\n"), true, true},
    };
    const pid_t gone = endedProcess();
    ASSERT_GT(gone, 0);
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) fresh();
        first = false;
        common::tables::CreateTerminalReportsTable(data);
        setNumber("DLUseSource", 1);
        const std::filesystem::path folder =
            std::filesystem::path(comm->stagingFolder) / serial::receiveFolderName(gone, 1);
        std::filesystem::create_directories(folder);
        testsupport::writeBytes(folder / "r1.txt", "REPORT ONE\r\n");
        testsupport::writeBytes(folder / "part.txt", "PART");  // nothing tells it whole
        if (c.report) testsupport::writeBytes(folder.string() + ".report", *c.report);
        if (c.tagBeside) testsupport::writeBytes(folder.string() + ".from", "AB");
        testsupport::writeBytes(carrierFolder("AB") / "AB050103.F00", std::string(3000, 'C') + "END");
        comm->removeStaleStaging();
        prompter = dlg::ScriptedPrompter{};
        prompter.reply(dlg::UserReply::OK);
        open("AB");
        auto rows = reportRows();
        ASSERT_EQ(rows.size(), c.filed ? 1u : 0u);
        if (c.filed) {
            EXPECT_EQ(std::filesystem::path(rows[0]).filename(), "r1.txt");
            EXPECT_EQ(testsupport::readBytes(rows[0]), "REPORT ONE\r\n");
            ASSERT_EQ(prompter.calls().size(), 1u);
            EXPECT_NE(prompter.calls()[0].text.find("has now been filed as:\r\n" + rows[0]), std::string::npos);
            auto from = db::Database(data).queryAll("SELECT \"FROM\" FROM RPTS").rows;
            EXPECT_EQ(std::get<std::string>(from[0][0]), "Anthem Test");  // the carrier as the carrier list names it
        }
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(comm->stagingFolder, ec))
            EXPECT_EQ(entry.path().filename(), "kept") << entry.path();
        EXPECT_TRUE(keptNames(comm->stagingFolder).empty());
    }
}

}  // namespace
}  // namespace qm::transmission::test
