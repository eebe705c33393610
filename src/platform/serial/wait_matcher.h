// What a wait for one of several texts sees of the received stream.
//
// Received bytes collect in a buffer (at most the last 64 KiB are kept). A
// wait names its alternatives; the first alternative whose match ends
// earliest in the buffer wins (on a tie the one named first), and the buffer
// is consumed through the end of that match, so the text after it is there
// for the next wait. Matching is exact (letter case counts) and finds texts
// split across any number of reads. An empty alternative never matches.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::serial {

// Splits "A|B|C" at every delimiter; an empty delimiter gives the text whole.
std::vector<std::string> splitAlternatives(std::string_view text, std::string_view delimiter);

class WaitMatcher {
public:
    static constexpr std::size_t kKeep = 64 * 1024;

    // Forgets everything received so far (a dialogue starts afresh).
    void clear();
    // Adds received bytes.
    void append(std::string_view bytes);
    // Starts a wait for these alternatives; the buffer is searched again from its start.
    void begin(std::vector<std::string> alternatives);
    // The index of the alternative found, consuming the buffer through it; nullopt
    // while none is found. Only text not yet searched for this wait is scanned.
    std::optional<int> find();
    // The text consumed by the last successful find (everything up to and including the match).
    const std::string& consumed() const { return consumed_; }
    const std::string& buffered() const { return buffer_; }
    // Counts the waits begun, so a wait can tell that another began inside it.
    unsigned generation() const { return generation_; }

private:
    void trim();
    std::string buffer_;
    std::vector<std::string> alternatives_;
    std::size_t scanned_ = 0;  // bytes of buffer_ searched for the current alternatives
    std::string consumed_;
    unsigned generation_ = 0;
};

}  // namespace qm::serial
