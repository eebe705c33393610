#include "platform/serial/screen.h"

#include <vterm.h>

#include <algorithm>

#include "platform/serial/control_filter.h"

namespace qm::serial {

struct Screen::Filters {
    ControlFilter plain;
    Vt52Translator vt52;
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

// The emulations are 7-bit terminals: bytes 128 to 159 are Windows-1252
// characters, never the 8-bit control codes the screen library would take
// them for (their sequences are also where it misbehaves on hostile input).
std::string_view Screen::sevenBitControls(std::string_view bytes, std::string& buffer) {
    auto c1 = [](char c) { return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9f; };
    if (std::none_of(bytes.begin(), bytes.end(), c1)) return bytes;
    buffer.assign(bytes);
    std::replace_if(buffer.begin(), buffer.end(), c1, '?');
    return buffer;
}

void Screen::feed(std::string_view raw) {
    ++version_;
    std::string buffer;
    std::string_view bytes = sevenBitControls(raw, buffer);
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
