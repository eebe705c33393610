// The board of the transmission roads' sweeps: what it sends, so that the
// rules can tell a file received whole from one cut short. Each file names
// the program it was sent to, so that the files of the first program, of a
// second one and of the run that finishes the road are told apart.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm::sweep::board {

// The files of the dialogue's download, in the order the board sends them.
inline const std::vector<std::string>& downloadBatch() {
    static const std::vector<std::string> names{"r1.txt", "r2.txt"};
    return names;
}

// The bytes the board sends as `name` to the program `pid`: a short first
// report and a second one of some 9,000 bytes (more than one block of every
// protocol, no runs that Kermit would pack).
inline std::optional<std::string> sentBytes(const std::string& name, long pid) {
    // The download's batch, and the one file of each manual receive
    // (manual-z.txt, manual-y.txt, manual-k.txt).
    if (name != "r1.txt" && name != "r2.txt" && name.rfind("manual-", 0) != 0) return std::nullopt;
    std::string bytes = "REPORT " + name + " FOR " + std::to_string(pid) + "\r\n";
    if (name == "r2.txt") {
        for (int line = 1; bytes.size() < 9000; ++line)
            bytes += "CLAIM " + std::to_string(line * 7919 % 100003) + " PAID " + std::to_string(line * 31 % 977) +
                     ".00\r\n";
    }
    return bytes;
}

}  // namespace qm::sweep::board
