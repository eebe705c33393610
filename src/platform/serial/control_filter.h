// Received text without the terminal's control sequences: keeps printable
// characters, tabs and line ends; drops escape sequences (ESC [ ... final
// byte, ESC ] ... BEL, ESC and one character) and other control codes. The
// state carries over between calls, so a sequence split across reads is
// still removed.
#pragma once

#include <string>
#include <string_view>

namespace qm::serial {

class ControlFilter {
public:
    std::string strip(std::string_view bytes);
    void reset() { state_ = 0; }

private:
    int state_ = 0;
};

// Turns VT52 escapes into their ANSI equivalents (cursor moves, erase, direct
// cursor address ESC Y row col); other VT52 escapes are dropped.
class Vt52Translator {
public:
    std::string translate(std::string_view bytes);
    // ESC Z asks the terminal who it is: the VT52 answer to send back.
    bool identifyRequested() {
        bool r = identify_;
        identify_ = false;
        return r;
    }

private:
    int state_ = 0;
    int row_ = 0;
    bool identify_ = false;
};

}  // namespace qm::serial
