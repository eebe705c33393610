// What lrzsz's transfer programs tell about a running transfer on their
// error output when run with -vv: "Receiving: NAME" as a file starts,
// "Blocks received: K" per block, "Bytes received: N/ M" as data comes and,
// ended by a line break, once more as the file is closed (M is the size the
// sender announced; XModem announces none).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qm::serial {

class TransferReport {
public:
    // Takes the next piece of the program's output.
    void take(std::string_view bytes);
    // Counts the steps of the transfer itself the program has reported (a
    // file announced, a block or bytes of file data taken, a file closed);
    // grows only while file data moves.
    std::uint64_t steps() const { return steps_; }
    // The files the program has closed with all the bytes their sender
    // announced, by name, with their size.
    const std::map<std::string, std::uint64_t>& wholeFiles() const { return whole_; }
    // Whether `name` (as it lies in the staging folder) holding `size` bytes
    // is a file the program reported whole.
    bool isWhole(const std::string& name, std::uint64_t size) const;

private:
    void segment(std::string_view text, bool lineEnd);

    std::string piece_;         // the text since the last \r or \n
    std::string lastSegment_;   // the last non-empty piece of the current line
    std::string file_;          // the file being received
    std::string lastCount_;     // the last block or byte count seen
    std::uint64_t steps_ = 0;
    std::map<std::string, std::uint64_t> whole_;
};

}  // namespace qm::serial
