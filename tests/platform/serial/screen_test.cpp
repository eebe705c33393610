/*
 * Feeds raw bytes to a Screen under several emulation numbers, then compares the drawn rows, the
 * replies passed to onReply and the bytes for arrow keys. The emulation is set before feeding,
 * because it decides how the bytes are read. The last test runs ControlFilter over text cut in the
 * middle of escape sequences.
 */
#include "platform/serial/screen.h"

#include <gtest/gtest.h>

#include "platform/serial/control_filter.h"

namespace qm::serial {
namespace {

// Narrows each character to one byte, enough for the ASCII expected here, and drops trailing
// blanks so that the cases need not spell out all 20 columns.
std::string row(const Screen& s, int r) {
    std::u32string text = s.rowText(r);
    std::string out;
    for (char32_t c : text) out += static_cast<char>(c);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

TEST(TerminalScreen, DrawsWhatEachEmulationMeans) {
    struct Case {
        int emulation;
        std::string bytes;
        std::vector<std::string> rows;
    };
    for (const Case& c : std::vector<Case>{
             {4, "one\r\ntwo\x1b[1;5HX", {"one X", "two"}},
             {2, "\x1b[2;3Hhi\x1b[1mB\x1b[0m", {"", "  hiB"}},
             {3, "\x1bY!#ab\x1bHZ", {"Z", "   ab"}},   // ESC Y: row 1, column 3 (from 0), then home
             {0, "a\x1b[2Jb\x1b[5;5Hc", {"abc"}},       // escapes dropped, text kept
             {1, "x\x1b]0;title\x07y", {"xy"}},
             {4, "a\x9b" "2Jb\x85", {"a?2Jb?"}},                 // 8-bit controls are characters, not sequences
             {2, "\x1b[b\x1b" "c\x1b[3bX", {"   X"}},             // a repeat before any character: blanks
             {4, "\x1b[" + std::string(40, ':') + "1mY", {"Y"}},  // a sequence with too many parameters
         }) {
        Screen s(4, 20);
        s.setEmulation(c.emulation);
        s.feed(c.bytes);
        for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(row(s, static_cast<int>(i)), c.rows[i]) << c.emulation;
    }
}

TEST(TerminalScreen, AnswersTheRemoteSidesQuestions) {
    Screen s(24, 80);
    std::string answered;
    s.onReply = [&](std::string_view b) { answered += b; };
    s.setEmulation(4);
    // The move and the report both count from 1, so the reply repeats 3;7.
    s.feed("\x1b[3;7H\x1b[6n");  // where is the cursor?
    EXPECT_EQ(answered, "\x1b[3;7R");
    answered.clear();
    s.setEmulation(3);
    s.feed("\x1bZ");
    EXPECT_EQ(answered, "\x1b/Z");
    EXPECT_EQ(s.keyBytes(Screen::Up), "\x1b" "A");
    s.setEmulation(2);
    EXPECT_EQ(s.keyBytes(Screen::Left), "\x1b[D");
}

TEST(ControlFilter, RemovesSequencesSplitAcrossReads) {
    // One filter serves all three calls because it must remember an unfinished sequence: the ESC [
    // of the first read ends at the m of the second.
    ControlFilter f;
    std::string out = f.strip("Hello \x1b[");
    out += f.strip("1;31mWorld\x1b");
    out += f.strip("]0;t\x07!\r\n\x07\x01");
    EXPECT_EQ(out, "Hello World!\r\n");
}

}  // namespace
}  // namespace qm::serial
