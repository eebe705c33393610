#include "platform/serial/screen.h"

#include <vterm.h>

#include <algorithm>

#include "platform/serial/control_filter.h"

namespace qm::serial {

struct Screen::Filters {
    ControlFilter plain;
    Vt52Translator vt52;
    int sequence = 0;    // 0 text, 1 after ESC, 2 inside ESC [ ... (kept across reads)
    int separators = 0;  // parameter separators seen in the current sequence
};

namespace {

void reply(const char* s, size_t len, void* user) {
    auto* screen = static_cast<Screen*>(user);
    if (screen->onReply) screen->onReply(std::string_view(s, len));
}

}  // namespace


Screen::Screen(int rows, int cols) : rows_(rows), cols_(cols), filters_(new Filters) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 0);
    vterm_output_set_callback(vt_, &reply, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    // A "repeat the last character" request before any character has been
    // drawn never ends in the screen library: one blank, then home.
    vterm_input_write(vt_, " \r", 2);
}

Screen::~Screen() {
    vterm_free(vt_);
    delete filters_;
}

void Screen::setEmulation(int emulation) {
    emulation_ = emulation >= 0 && emulation <= 4 ? emulation : 4;
    filters_->plain.reset();
    filters_->vt52 = Vt52Translator();
}

// What reaches the screen library. The emulations are 7-bit terminals:
// bytes 128 to 159 are Windows-1252 characters, never 8-bit control codes.
// Inside a control sequence a ':' (sub-parameters, which these terminals do
// not have) becomes ';', and separators past the fifteenth are dropped. The
// library misbehaves on hostile input of either kind.
std::string_view Screen::guard(std::string_view bytes, std::string& buffer) {
    buffer.clear();
    buffer.reserve(bytes.size());
    int& state = filters_->sequence;
    int& separators = filters_->separators;
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0x9f) ch = '?';
        if (state == 1 && (c < 0x30 || c > 0x7e) && c != 0x1b) {
            // an intermediate byte or a control code: the escape sequence goes on
        } else if (state == 1) {
            state = c == '[' ? 2 : 0;
            separators = 0;
        } else if (state == 2 && (c == ':' || c == ';')) {
            if (++separators > 15) continue;
            ch = ';';
        } else if (state == 2 && c >= 0x40 && c <= 0x7e) {
            state = 0;
        }
        if (c == 0x1b) state = 1;
        buffer += ch;
    }
    return buffer;
}

void Screen::feed(std::string_view raw) {
    ++version_;
    std::string buffer;
    std::string_view bytes = guard(raw, buffer);
    if (emulation_ <= 1) {
        std::string text = filters_->plain.strip(bytes);
        vterm_input_write(vt_, text.data(), text.size());
        return;
    }
    if (emulation_ == 3) {
        std::string text = filters_->vt52.translate(bytes);
        vterm_input_write(vt_, text.data(), text.size());
        if (filters_->vt52.identifyRequested() && onReply) onReply("\x1b/Z");
        return;
    }
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

void Screen::resize(int rows, int cols) {
    if (rows < 1 || cols < 1) return;
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    ++version_;
}

std::u32string Screen::rowText(int row) const {
    std::u32string text;
    text.reserve(static_cast<std::size_t>(cols_));
    VTermScreenCell cell;
    for (int col = 0; col < cols_; ++col) {
        VTermPos pos{row, col};
        if (vterm_screen_get_cell(screen_, pos, &cell) && cell.chars[0])
            text += static_cast<char32_t>(cell.chars[0]);
        else
            text += U' ';
    }
    return text;
}

int Screen::cursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row;
}

int Screen::cursorCol() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col;
}

std::string Screen::keyBytes(int key) const {
    static const char kLetters[] = {0, 'A', 'B', 'C', 'D'};
    if (key < Up || key > Left) return {};
    if (emulation_ == 3) return std::string("\x1b") + kLetters[key];
    if (emulation_ <= 1) return {};
    return std::string("\x1b[") + kLetters[key];
}

}  // namespace qm::serial
