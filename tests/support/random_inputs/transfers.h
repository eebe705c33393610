// Transfers over a line drawn at random: the protocol and block size a
// carrier may choose, and what the board at the other end does (takes the
// file and stays, hangs up right after it, or dies once it holds the file,
// before or after it acknowledged its end; sends a batch of reports under
// names of unusual but legal letters, of sizes at every block's edge, then
// stays, hangs up, or dies before it ends the batch). The sweeps' program
// and the test that checks it draw from one seed, so both see one transfer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/random_inputs/random_seed.h"

namespace qm::random_inputs {

// The protocols as the terminal numbers them (CommControl::Protocol), all
// of which the program sends and receives with.
struct LineProtocol {
    int code;
    const char* name;
};
inline const std::vector<LineProtocol>& lineProtocols() {
    static const std::vector<LineProtocol> all{
        {0, "XModem (checksum, 128-byte blocks)"}, {1, "XModem (CRC, 128-byte blocks)"},
        {2, "XModem-1K (1024-byte blocks)"},       {3, "YModem (1024-byte blocks)"},
        {4, "YModem-G (sent as YModem)"},          {5, "ZModem"},
        {6, "Kermit"}};
    return all;
}
inline std::string protocolName(int code) {
    for (const auto& p : lineProtocols())
        if (p.code == code) return p.name;
    return "protocol " + std::to_string(code);
}

// What the board of an upload does.
enum class UploadBoard {
    Keeps,                // takes the file whole, acknowledges its end, stays on line
    HangsUpAfterTheFile,  // takes the file whole, acknowledges it, then hangs up
    DiesUnanswered,       // holds the file whole and hangs up before its end is acknowledged
    DiesAnswered,         // acknowledges the file's end, then hangs up at once
};

inline const char* uploadBoardName(UploadBoard b) {
    switch (b) {
    case UploadBoard::Keeps: return "keeps the file and stays on line";
    case UploadBoard::HangsUpAfterTheFile: return "keeps the file, then hangs up";
    case UploadBoard::DiesUnanswered: return "dies with the file whole, before it acknowledges the end";
    case UploadBoard::DiesAnswered: return "dies right after it acknowledged the file's end";
    }
    return "?";
}

struct LineSendDraw {
    int protocol = 5;
    UploadBoard board = UploadBoard::Keeps;
    std::string describe() const {
        return protocolName(protocol) + ", the board " + uploadBoardName(board);
    }
};

// A send of the out-box over the line; `protocols`: those the road may
// choose from (empty: every one).
inline LineSendDraw drawLineSend(Draw& d, std::vector<int> protocols = {}) {
    if (protocols.empty())
        for (const auto& p : lineProtocols()) protocols.push_back(p.code);
    LineSendDraw s;
    s.protocol = d.pick(protocols);
    static const std::vector<UploadBoard> boards{UploadBoard::Keeps, UploadBoard::HangsUpAfterTheFile,
                                                 UploadBoard::DiesUnanswered, UploadBoard::DiesAnswered};
    s.board = d.pick(boards);
    return s;
}

// The size an XModem receiver holds of a file of `size` bytes: its last
// block padded to 128 bytes (1K blocks go only while more than 896 bytes
// are left, so the padding is the same with them).
inline std::uint64_t xmodemPadded(std::uint64_t size) { return (size + 127) / 128 * 128; }

// What the board of a download does after (or before) the batch's end.
enum class DownloadBoard {
    SendsAll,          // sends the batch and its end, stays on line
    HangsUpAfter,      // sends the batch and its end, then hangs up
    DiesBeforeTheEnd,  // dies once the receiver acknowledged the last file, before the batch's end
};

inline const char* downloadBoardName(DownloadBoard b) {
    switch (b) {
    case DownloadBoard::SendsAll: return "sends the batch and stays on line";
    case DownloadBoard::HangsUpAfter: return "sends the batch, then hangs up";
    case DownloadBoard::DiesBeforeTheEnd: return "dies after the last file, before the batch's end";
    }
    return "?";
}

struct DownloadDraw {
    int protocol = 5;
    std::vector<std::string> names;    // the files, in the order the board sends them
    std::vector<std::uint64_t> sizes;  // their sizes
    DownloadBoard board = DownloadBoard::SendsAll;
    std::string describe() const {
        std::string text = protocolName(protocol) + ", the board " + downloadBoardName(board) + "; files:";
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string shown;
            for (unsigned char c : names[i]) {
                if (c < 0x20 || c == 0x7f) {
                    static const char hex[] = "0123456789ABCDEF";
                    shown += std::string("\\x") + hex[c >> 4] + hex[c & 15];
                } else {
                    shown += static_cast<char>(c);
                }
            }
            text += " '" + shown + "' (" + std::to_string(sizes[i]) + " bytes)";
        }
        return text;
    }
};

// A name a board may give a report: letters a payer's system may use in a
// file's name (blanks inside it, punctuation, upper- and lower-case
// extensions, UTF-8 and Windows-1252 letters, a decomposed letter, a name
// that looks like a second copy's ".1" or a backup's ".~1~", a long name).
// Never a "/" (no name holds one), a leading "." or "-" (a hidden file, an
// option to the board's sender) or a line feed: the sweeps' step log holds
// one path per line (names with line feeds are the mailbox road's and the
// receive's own tests').
inline std::string drawReportName(Draw& d, int index) {
    const std::string n = std::to_string(index);
    static const std::vector<std::string> extensions{".txt", ".TXT", ".997", ".835", "", ".rpt", ".Rpt"};
    switch (d.between(0, 11)) {
    case 0: return "R" + n + " " + "REPORT" + d.pick(extensions);
    case 1: return "R" + n + "#(1)&'x'" + d.pick(extensions);
    case 2: return "\xc3\x9e" "ORN-\xe1\xbb\x85-" + n + d.pick(extensions);      // UTF-8: Þ, ễ
    case 3: return "Jose\xcc\x81-" + n + d.pick(extensions);                      // a decomposed é
    case 4: return "CAF\xc9-" + n + d.pick(extensions);                           // Windows-1252: É
    case 5: return "R" + n + ".txt.1";
    case 6: return "R" + n + ".txt.~1~";
    case 7: return "R" + n + "..";
    case 8: return std::string(d.between(60, 180), 'L') + n + d.pick(extensions);
    case 9: return "R" + n + " ";
    case 10: return "r" + n + ";v=1,+%@!~$" + d.pick(extensions);
    default: return "r" + n + d.pick(extensions);
    }
}

// A download's batch: one file in XModem (it carries one, unnamed, whose
// size is whole blocks, as the receiver keeps the padding), one to three
// in the other protocols, each of a size at a block's or a buffer's edge.
inline DownloadDraw drawDownload(Draw& d) {
    DownloadDraw b;
    std::vector<int> protocols;
    for (const auto& p : lineProtocols()) protocols.push_back(p.code);
    b.protocol = d.pick(protocols);
    static const std::vector<std::uint64_t> edges{60,   127,  128,  129,  895,  896,  897,  1023, 1024,
                                                  1025, 4095, 4096, 4097, 8191, 9000, 12288, 20000};
    const int files = b.protocol <= 2 ? 1 : d.between(1, 3);
    auto ascii = [](const std::string& name) {
        for (unsigned char c : name)
            if (c >= 0x80) return false;
        return true;
    };
    for (int i = 0; i < files; ++i) {
        std::string name = drawReportName(d, i + 1);
        // G-Kermit's receive cuts a name at its first byte outside ASCII
        // ("Jose" of "Jose\xcc\x81-2.997"): the file is filed whole, under
        // a sender's name the rules cannot tell. Kermit batches carry ASCII
        // names.
        while (b.protocol == 6 && !ascii(name)) name = drawReportName(d, i + 1);
        b.names.push_back(name);
        std::uint64_t size = d.pick(edges);
        if (b.protocol <= 2) size = xmodemPadded(size);
        b.sizes.push_back(size);
    }
    // A board that dies does so only once its sender was told that the
    // receiver took the last file's end, and the receive that then waits is
    // stopped only after the board's session is over: every run of a seed
    // sees the same files taken whole.
    static const std::vector<DownloadBoard> boards{DownloadBoard::SendsAll, DownloadBoard::HangsUpAfter,
                                                   DownloadBoard::DiesBeforeTheEnd};
    b.board = d.pick(boards);
    return b;
}

}  // namespace qm::random_inputs
