/*
 * Two byte-wise state machines turn received bytes into text, one dropping control sequences, the
 * other rewriting VT52 escapes. Their state lives in members, so an escape cut off by the end of
 * one call is finished by the next. The bytes of one stream must therefore reach the same object
 * in order.
 */
#include "platform/serial/control_filter.h"

namespace qm::serial {

std::string ControlFilter::strip(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char ch : bytes) {
        // Unsigned, so that bytes from 0x80 up pass the test against 0x20 and are kept.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (state_) {
        case 0:
            if (c == 0x1b) state_ = 1;
            else if ((c >= 0x20 && c != 0x7f) || c == '\r' || c == '\n' || c == '\t') text += ch;
            break;
        case 1:  // after ESC
            state_ = c == '[' ? 2 : c == ']' ? 3 : 0;
            break;
        case 2:  // ESC [ ... up to the final byte
            if (c >= 0x40 && c <= 0x7e) state_ = 0;
            break;
        default:  // ESC ] ... up to BEL or ESC
            if (c == 0x07) state_ = 0;
            else if (c == 0x1b) state_ = 1;
            break;
        }
    }
    return text;
}

std::string Vt52Translator::translate(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        switch (state_) {
        case 0:
            if (ch == '\x1b') state_ = 1;
            else out += ch;
            break;
        case 1:
            // Set first, so that one-letter escapes end here; only Y moves on to collect two more
            // bytes.
            state_ = 0;
            switch (ch) {
            case 'A': out += "\x1b[A"; break;
            case 'B': out += "\x1b[B"; break;
            case 'C': out += "\x1b[C"; break;
            case 'D': out += "\x1b[D"; break;
            case 'H': out += "\x1b[H"; break;
            case 'I': out += "\x1bM"; break;
            case 'J': out += "\x1b[J"; break;
            case 'K': out += "\x1b[K"; break;
            case 'Y': state_ = 2; break;
            case 'Z': identify_ = true; break;
            default: break;  // keypad and graphics modes: nothing to show
            }
            break;
        case 2:
            // VT52 sends positions from 0 with 32 added, ANSI counts from 1: a space (32) gives 1,
            // '%' (37) gives 6.
            row_ = static_cast<unsigned char>(ch) - 31;
            state_ = 3;
            break;
        default: {
            int col = static_cast<unsigned char>(ch) - 31;
            out += "\x1b[" + std::to_string(row_ < 1 ? 1 : row_) + ";" + std::to_string(col < 1 ? 1 : col) + "H";
            state_ = 0;
            break;
        }
        }
    }
    return out;
}

}  // namespace qm::serial
