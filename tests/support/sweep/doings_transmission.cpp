// The transmission roads' doings for the sweeps' program: the terminal on
// the data folder's Medicare carrier, over a simulated line of its own (a
// pseudo-terminal with the modem and board, in the installation's out/
// folder), with the real transfer programs.
//   download        a dialogue's download of the board's two-file batch
//                   (ZModem), filed into Reports
//   receive-zmodem  a manual Receive File of one file into a file the user
//   receive-ymodem  names in the data folder (mine-z.txt, mine-y.txt,
//   receive-kermit  mine-k.txt)
//   send-line       the out-box sends each waiting file of MC over the line
//                   (ZModem, a call of its own per file, the board receiving
//                   with rz and keeping every file it received whole under
//                   a name of its own); the terminal stamps a file sent
//                   when its transfer completed
//   send-line-xmodem  the same in XModem (CRC; the board receives with rx
//   send-line-ymodem  and strips the last block's padding), YModem (rb)
//   send-line-kermit  and Kermit (gkermit -r)
// Opening the terminal files what an earlier run kept, as the window does.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "batch/outbox.h"
#include "common/registry_routines.h"
#include "batch/sent_marks.h"
#include "platform/db/database.h"
#include "platform/event/poll_driver.h"
#include "platform/fs/fs.h"
#include "platform/serial/comm.h"
#include "support/pipeline_ports.h"
#include "support/random_inputs/transfers.h"
#include "support/serial_line.h"
#include "support/temp_folder.h"
#include "support/sweep/outbox_files.h"
#include "support/sweep/sweep_program.h"
#include "sweep/download_board.h"
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/session.h"
#include "transmission/scripting.h"
#include "transmission/terminal/terminal.h"

namespace {

using namespace qm;
using namespace std::chrono_literals;
using sweep_program::tell;
namespace stdfs = std::filesystem;

// The window as the terminal sees it: the receive chooser names the file
// and the protocol.
class HeadlessTerminalWindow : public transmission::TerminalHost {
public:
    HeadlessTerminalWindow(common::SharedValues& shared, serial::CommControl& comm) : shared_(shared), comm_(comm) {}
    void closeWindow() override { tell("window", "terminal closed"); }
    std::optional<std::string> chooseCarrier() override { return std::nullopt; }
    bool chooseSendFile() override { return false; }
    bool chooseReceiveFile() override {
        shared_.gloTermReceiveFile = receiveFile;
        comm_.Protocol = protocol;
        return true;
    }
    std::string receiveFile;
    int protocol = 5;

private:
    common::SharedValues& shared_;
    serial::CommControl& comm_;
};

// A text as a JSON string (the board's plan), byte for byte: a control
// character as its \u escape, a byte of 0x80 or more as the lone surrogate
// that Python's file-system encoding turns back into that byte (the board
// passes the names to its sender as arguments).
std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c < 0x80 ? c : 0xdc00 + c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The board's steps for a protocol: it waits for "GO", then sends `names`,
// and then does what `board` says.
std::string boardPlan(int protocol, const std::vector<std::string>& names,
                      random_inputs::DownloadBoard board = random_inputs::DownloadBoard::SendsAll) {
    using random_inputs::DownloadBoard;
    const bool dies = board == DownloadBoard::DiesBeforeTheEnd;
    std::string run = dies ? R"("die_when_said", [)" : R"("run_socket", )";
    if (dies) {
        // The sender's reports of each file's end acknowledged.
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) run += ", ";
            run += protocol == 6 ? R"("seof \\[[^D]", "input\\[Y\\]")" : R"("Bytes Sent:\\s*[0-9]+\\s+BPS")";
        }
        run += "], ";
    }
    const std::string verbose = dies ? "-vv" : "-q";
    if (protocol == 6)
        run += dies ? R"("gkermit", "-q", "-i", "-P", "-d", "/dev/stderr", "-s")" : R"("gkermit", "-q", "-i", "-P", "-s")";
    else if (protocol == 3 || protocol == 4)
        run += R"("sz", "--ymodem", "-k", ")" + verbose + R"(", "-b")";
    else if (protocol == 2)
        run += R"("sz", "--xmodem", "-k", ")" + verbose + R"(", "-b")";
    else if (protocol <= 1)
        run += R"("sz", "--xmodem", ")" + verbose + R"(", "-b")";
    else
        run += R"("sz", ")" + verbose + R"(", "-b")";
    for (const auto& n : names) run += ", " + jsonText(n);
    std::string after = R"(["mark", "ended"])";
    if (board != DownloadBoard::SendsAll) after += R"(, ["drop"])";
    return std::string(R"({"numbers": {"5551234567": "CONNECT 33600"}, "run_may_fail": true, )") +
           R"("session": [["expect", "GO\r"], ["pause", 0.3], [)" + run + "], " + after + "]}";
}

// One terminal session: the window opened on MC (filing what earlier runs
// kept), dialled over a line of its own, `act` run, the line hung up.
void terminalSession(sweep_program::Context& c, int protocol, const std::vector<std::string>& names,
                     const std::function<void(transmission::Terminal&, serial::CommControl&,
                                              HeadlessTerminalWindow&)>& act,
                     const std::string& plan = {},
                     random_inputs::DownloadBoard board = random_inputs::DownloadBoard::SendsAll,
                     bool boardDies = false) {
    if (c.shared.DataFolder.empty()) {
        tell("end", "terminal no data folder");
        return;
    }
    ev::SteadyClock clock;
    ev::PollDriver loop(clock);
    serial::CommControl comm(loop);
    comm.devFolder = (c.root / "no-dev").string();
    comm.stagingFolder = fs::EndingSlash(c.shared.DataFolder) + ".receiving";
    comm.removeStaleStaging();  // what receives of an ended run left behind
    comm.guardTime = 50ms;
    comm.commandTimeout = 3s;
    comm.dialTimeout = 5s;
    const long pid = static_cast<long>(::getpid());
    // The installation's out/ folder (a second workstation's settings lie in
    // its "other" folder).
    const stdfs::path out = (c.root.filename() == "other" ? c.root.parent_path() : c.root) / "out";
    static int calls = 0;  // a line of its own for every call of this program
    const stdfs::path lineFolder =
        out / ("line-" + sweep_program::runName() + (calls++ ? "-" + std::to_string(calls) : std::string()));
    std::unique_ptr<testsupport::SimulatedLine> line;
    if (act) {
        line = std::make_unique<testsupport::SimulatedLine>(lineFolder, plan.empty() ? boardPlan(protocol, names, board) : plan,
                                                            lineFolder / "received.log");
        for (const auto& n : names)
            if (auto bytes = sweep::board::sentBytes(n, pid))
                testsupport::writeBytes(line->boardFiles() / n, *bytes);
    }
    HeadlessTerminalWindow window(c.shared, comm);
    transmission::NoScripting scripting;
    c.shared.TermCarrierAbbr = "MC";
    transmission::Terminal term(c.shared, c.store, comm, c.user, window, scripting, loop);
    term.load();
    loop.runOnce(20ms);
    if (!act) {
        tell("end", "terminal opened");
        return;
    }
    if (term.closed) {
        tell("end", "terminal Aborted (the window closed)");
        return;
    }
    comm.ModemName = line->linePath().string();
    comm.Protocol = protocol;
    window.protocol = protocol;
    term.dial(transmission::Terminal::Dial::Manual);
    if (!comm.Online()) {
        tell("box", "terminal | the call did not connect: " + comm.DialResult());
        tell("end", "terminal Aborted (no call)");
        return;
    }
    comm.SendLine("GO");
    // A board that dies before its batch's end (or hangs up after it, or
    // dies holding an upload whole) leaves the program waiting for what never
    // comes: once the board's session is over (it marks "ended" only after
    // its sender was told that the last file's end was taken, or once it hung
    // up on an upload), a transfer still running stops after the short stall
    // limit. Until then the program's own limit holds, so that a loaded
    // machine never stops a transfer that moves, and every run of a seed sees
    // the same files taken whole.
    int boardEnded = 0;
    if (board != random_inputs::DownloadBoard::SendsAll || boardDies)
        boardEnded = loop.addTimer(100ms, true, [&comm, ended = line->boardFiles() / "ended"] {
            std::error_code ec;
            if (stdfs::exists(ended, ec)) comm.stallLimit = std::chrono::seconds(sweep::board::kShortTransferLimit);
        });
    act(term, comm, window);
    if (boardEnded) loop.removeTimer(boardEnded);
    if (comm.Online()) term.disconnect();
    line.reset();
}


const sweep_program::AddDoing terminal{"terminal", [](sweep_program::Context& c) {
    terminalSession(c, 5, {}, nullptr);
}};

// The download's batch, protocol and board are drawn from the run's seed
// (sweep::board::drawnDownload).
const sweep_program::AddDoing download{"download", [](sweep_program::Context& c) {
    const auto& drawn = sweep::board::drawnDownload();
    terminalSession(c, drawn.protocol, sweep::board::downloadBatch(),
                    [](transmission::Terminal& term, serial::CommControl&, HeadlessTerminalWindow&) {
                        transmission::dialogues::Session session(term, transmission::dialogues::Procedure::First);
                        if (session.download()) {
                            std::string filed;
                            for (const auto& f : term.filedThisTransfer) filed += " " + stdfs::path(f).filename().string();
                            tell("end", "download Completed" + filed);
                        } else {
                            session.lostConnection();
                            tell("end", "download Aborted");
                        }
                    },
                    {}, drawn.board);
}};

// The board of an upload in `protocol`: it waits for "GO", then receives
// one session, keeping each file whole under a name of its own (each call
// has a board folder of its own). XModem carries no name and pads the last
// block with ^Z: the board keeps the file as "upload.x" without the padding,
// as a board that knows its files' form does.
// What the board does is drawn (random_inputs::UploadBoard): it keeps the
// file and stays on line or hangs up, or it dies once it holds the file
// whole (`file`, of `size` bytes), before or after it acknowledged the end.
std::string uploadPlan(int protocol, random_inputs::UploadBoard board = random_inputs::UploadBoard::Keeps,
                       const std::string& file = {}, std::uint64_t size = 0) {
    using random_inputs::UploadBoard;
    const std::string rx = protocol == 0 ? "rx -q -b upload.part" : "rx -c -q -b upload.part";
    std::string receiver, held = file;
    if (protocol <= 2) {
        receiver = protocol == 0 ? R"("rx", "-q", "-b", "upload.part")" : R"("rx", "-c", "-q", "-b", "upload.part")";
        held = "upload.part";
        size = random_inputs::xmodemPadded(size);
    } else if (protocol == 3 || protocol == 4) {
        receiver = R"("rb", "-q", "-b", "-E")";
    } else if (protocol == 6) {
        receiver = R"("gkermit", "-q", "-i", "-P", "-r")";
    } else {
        receiver = R"("rz", "-q", "-b", "-E")";
    }
    std::string session;
    if (board == UploadBoard::DiesUnanswered || board == UploadBoard::DiesAnswered) {
        session = std::string("[\"") + (board == UploadBoard::DiesAnswered ? "drop_once_whole" : "drop_once_whole_unanswered") +
                  "\", " + jsonText(held) + ", " + std::to_string(size) + ", " + receiver + "]";
    } else {
        if (protocol <= 2)
            session = R"(["run_socket", "sh", "-c", ")" + rx + R"( && /usr/bin/python3 -c \"import os; )"
                      R"(d = open('upload.part', 'rb').read().rstrip(bytes([26])); open('upload.x', 'wb').write(d); )"
                      R"(os.remove('upload.part')\""])";
        else
            session = "[\"run_socket\", " + receiver + "]";
        session += R"(, ["mark", "ended"])";
        if (board == UploadBoard::HangsUpAfterTheFile) session += R"(, ["drop"])";
    }
    return std::string(R"({"numbers": {"5551234567": "CONNECT 33600"}, "run_may_fail": true, )") +
           R"("unpad": ["upload.part", "upload.x"], "session": [["expect", "GO\r"], )" + session + "]}";
}

// The out-box's send of each waiting file of MC over the line in `protocol`,
// a call of its own per file, stamped by the terminal as the dialogue's
// upload completes.
void sendOverLine(sweep_program::Context& c, const random_inputs::LineSendDraw& drawn, const std::string& doing) {
    if (c.shared.DataFolder.empty()) return;
    const int protocol = drawn.protocol;
    const std::vector<std::string> files = outboxFilesOf(c, "MC");
    int sent = 0;
    for (const auto& file : files) {
        std::error_code ec;
        const auto size = stdfs::file_size(file, ec);
        c.shared.TermFirstFile = file;
        terminalSession(c, protocol, {},
                        [&](transmission::Terminal& term, serial::CommControl&, HeadlessTerminalWindow&) {
                            c.shared.gloTermSendFile = file;
                            c.shared.globlnStatusAvailable = true;
                            transmission::dialogues::Session session(term, transmission::dialogues::Procedure::First);
                            if (session.upload()) {
                                ++sent;
                                tell("sent", stdfs::path(file).filename().string());
                            } else {
                                session.lostConnection();
                            }
                        },
                        uploadPlan(protocol, drawn.board, stdfs::path(file).filename().string(), ec ? 0 : size),
                        random_inputs::DownloadBoard::SendsAll, sweep::board::diesWithTheFile(drawn));
    }
    c.shared.TermFirstFile.clear();
    tell("end", doing + " " + std::to_string(sent));
}

// Each send draws its protocol (the roads of one protocol: among its
// variants) and its board from the run's seed (sweep::board::drawnLineSend).
const sweep_program::AddDoing sendLine{"send-line", [](sweep_program::Context& c) {
    sendOverLine(c, sweep::board::drawnLineSend("send-line"), "send-line");
}};
const sweep_program::AddDoing sendLineX{"send-line-xmodem", [](sweep_program::Context& c) {
    sendOverLine(c, sweep::board::drawnLineSend("send-line-xmodem"), "send-line-xmodem");
}};
const sweep_program::AddDoing sendLineY{"send-line-ymodem", [](sweep_program::Context& c) {
    sendOverLine(c, sweep::board::drawnLineSend("send-line-ymodem"), "send-line-ymodem");
}};
const sweep_program::AddDoing sendLineK{"send-line-kermit", [](sweep_program::Context& c) {
    sendOverLine(c, sweep::board::drawnLineSend("send-line-kermit"), "send-line-kermit");
}};

void manualReceive(sweep_program::Context& c, int protocol, const std::string& target) {
    terminalSession(c, protocol, {"manual-" + target.substr(5)},
                    [&](transmission::Terminal& term, serial::CommControl& comm, HeadlessTerminalWindow& window) {
                        window.receiveFile = (stdfs::path(c.shared.DataFolder) / target).string();
                        term.receiveFile();
                        tell("end", std::string("receive ") +
                                        (comm.TransferError().empty() ? "Completed" : "Aborted"));
                    });
}

const sweep_program::AddDoing receiveZ{"receive-zmodem",
                                       [](sweep_program::Context& c) { manualReceive(c, 5, "mine-z.txt"); }};
const sweep_program::AddDoing receiveY{"receive-ymodem",
                                       [](sweep_program::Context& c) { manualReceive(c, 3, "mine-y.txt"); }};
const sweep_program::AddDoing receiveK{"receive-kermit",
                                       [](sweep_program::Context& c) { manualReceive(c, 6, "mine-k.txt"); }};

// The board of a password rotation (the CABBS dialogue on MC): the login,
// the password called expired, a new one typed twice and taken ("taken"
// marked in the line's folder once the board has it), then the claims
// menu, where the board ends the call.
std::string rotationPlan() {
    return std::string(R"({"numbers": {"5551234567": "CONNECT 33600"}, "session": [["expect", "GO\r"], )") +
           R"(["await", "+\r"], ["send", "\r\nSubmitter ID: "], ["await", "\r"], ["send", "\r\nPassword: "], )"
           R"(["await", "\r"], ["send", "\r\nYour password has expired\r\nEnter a new password: "], )"
           R"(["await", "\r"], ["send", "\r\nPassword Again: "], ["await", "\r"], ["mark", "taken"], )"
           R"(["send", "\r\nPassword Updated\r\nSelection: "], ["await", "\r"], ["drop"]]})";
}

//   password-rotation  a call to MC's board whose password has expired: the
//                   dialogue gives the next password of the rotation, which
//                   the board takes, and stores it in the carrier's row
const sweep_program::AddDoing passwordRotation{"password-rotation", [](sweep_program::Context& c) {
    terminalSession(c, 5, {},
                    [&](transmission::Terminal& term, serial::CommControl&, HeadlessTerminalWindow&) {
                        transmission::dialogues::Session session(term, transmission::dialogues::Procedure::First);
                        transmission::dialogues::runCabbs(session);
                        tell("end", "password-rotation called");
                    },
                    rotationPlan());
}};

}  // namespace
