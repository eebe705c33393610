// The boards of the transmission roads' sweeps: what the download's board
// sends, so that the rules can tell a file received whole from one cut
// short, and what each board does, drawn from the run's seed (the sweep's
// program and the test draw alike). Each file names the program it was
// sent to, so that the files of the first program, of a second one and of
// the run that finishes the road are told apart.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/registry_routines.h"
#include "platform/registry/registry.h"
#include "support/random_inputs/transfers.h"

namespace qm::sweep::board {

// The download's protocol, batch and board, drawn once from the run's seed.
inline const random_inputs::DownloadDraw& drawnDownload() {
    static const random_inputs::DownloadDraw drawn = [] {
        random_inputs::Draw d("line download");
        return random_inputs::drawDownload(d);
    }();
    return drawn;
}

// What a line send's board does, and in which protocol, for the send doing
// `doing` ("send-line": any protocol; "send-line-xmodem": XModem with
// checksum, CRC or 1K blocks; "send-line-ymodem": YModem or YModem-G;
// "send-line-kermit": Kermit), drawn from the run's seed.
// The draw can be pinned, to try one protocol or one board at every step:
// QM_LINE_SEND_PROTOCOL, the terminal's number of a protocol the doing may
// choose, and QM_LINE_SEND_BOARD, one of "keeps", "hangs up", "dies
// unanswered" (the board holds the file whole and hangs up before it
// acknowledges the end) or "dies answered". Both the sweep's program and the
// test read them (neither is a QM_SWEEP_ setting, which the program does not
// get); unset, what the seed drew stands.
inline random_inputs::LineSendDraw drawnLineSend(const std::string& doing) {
    random_inputs::Draw d("line send " + doing);
    std::vector<int> protocols;
    if (doing == "send-line-xmodem") protocols = {0, 1, 2};
    else if (doing == "send-line-ymodem") protocols = {3, 4};
    else if (doing == "send-line-kermit") protocols = {6};
    else
        for (const auto& p : random_inputs::lineProtocols()) protocols.push_back(p.code);
    random_inputs::LineSendDraw drawn = random_inputs::drawLineSend(d, protocols);
    if (const char* p = std::getenv("QM_LINE_SEND_PROTOCOL"); p && *p) {
        const int code = std::atoi(p);
        for (int allowed : protocols)
            if (allowed == code) drawn.protocol = code;
    }
    if (const char* b = std::getenv("QM_LINE_SEND_BOARD"); b && *b) {
        using random_inputs::UploadBoard;
        const std::string pinned = b;
        if (pinned == "keeps") drawn.board = UploadBoard::Keeps;
        else if (pinned == "hangs up") drawn.board = UploadBoard::HangsUpAfterTheFile;
        else if (pinned == "dies unanswered") drawn.board = UploadBoard::DiesUnanswered;
        else if (pinned == "dies answered") drawn.board = UploadBoard::DiesAnswered;
    }
    return drawn;
}

// Whether a send's board dies once it holds the file (the sender then
// waits for an answer that never comes, until its stall limit).
inline bool diesWithTheFile(const random_inputs::LineSendDraw& drawn) {
    return drawn.board == random_inputs::UploadBoard::DiesUnanswered ||
           drawn.board == random_inputs::UploadBoard::DiesAnswered;
}

// A board that dies in the middle of a transfer makes each run wait out
// the transfer's stall limit, more than once: such a draw tries every
// fourth of the steps its road tries, so that CI takes no longer.
// (`Road`: the sweeps' road, which the sweeps' program does not know.)
template <typename Road>
void widenStrides(Road& road) {
    for (int* stride : {&road.stride, &road.secondStride, &road.powerStride, &road.faultStride})
        if (*stride > 0) *stride *= 4;
    for (auto& [mode, stride] : road.modeStride) stride *= 4;
}

// Says once what the road `road` drew (the send doings' or the download's),
// with the seed that repeats it.
inline void tellDrawn(const std::string& road, const std::string& what) {
    std::printf("[sweep] %s: %s\n[sweep] %s\n", road.c_str(), random_inputs::seedNote().c_str(), what.c_str());
    std::fflush(stdout);
}

// Seconds without progress after which the terminal stops a transfer, for a
// board that dies in the middle of one or hangs up (the program's default
// waits a minute). The sweep's program sets it only once the board's session
// is over: a stall limit this short may stop a transfer that still moves on
// a loaded machine.
inline constexpr int kShortTransferLimit = 3;

// The files of the dialogue's download, in the order the board sends them.
inline const std::vector<std::string>& downloadBatch() { return drawnDownload().names; }

// The name an XModem receive gives the one file it takes.
inline const char* kXmodemReceived = "XMODEM-RECEIVE.dat";

// The bytes of `size` (at least a head's) naming the file `index` of the
// program `pid`: a head, then lines of no runs that Kermit would pack.
inline std::string reportBytes(const std::string& head, std::size_t size) {
    std::string bytes = head;
    for (int line = 1; bytes.size() < size; ++line)
        bytes += "CLAIM " + std::to_string(line * 7919 % 100003) + " PAID " + std::to_string(line * 31 % 977) +
                 ".00\r\n";
    if (bytes.size() > size && size >= head.size()) bytes.resize(size);
    return bytes;
}

// The bytes the board sends as `name` to the program `pid` (or that
// program's receive holds as `name`): the download's drawn batch, and the
// one file of each manual receive (manual-z.txt, manual-y.txt,
// manual-k.txt: a short report).
inline std::optional<std::string> sentBytes(const std::string& name, long pid) {
    if (name.rfind("manual-", 0) == 0) return "REPORT " + name + " FOR " + std::to_string(pid) + "\r\n";
    const auto& drawn = drawnDownload();
    for (std::size_t i = 0; i < drawn.names.size(); ++i)
        if (name == drawn.names[i] || (drawn.protocol <= 2 && i == 0 && name == kXmodemReceived))
            return reportBytes("REPORT " + std::to_string(i + 1) + " FOR " + std::to_string(pid) + "\r\n",
                               drawn.sizes[i]);
    return std::nullopt;
}

}  // namespace qm::sweep::board
