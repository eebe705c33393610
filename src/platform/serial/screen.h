// The terminal screen model: what the remote side has drawn, as rows of
// characters with a cursor. ANSI and VT100 go through libvterm; VT52
// escapes are translated to ANSI first; NONE and TTY show the text plain,
// without escape sequences. Received bytes are Windows-1252, one per cell.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace qm::serial {

class Screen {
public:
    Screen(int rows = 24, int cols = 80);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // 0 NONE, 1 TTY, 2 ANSI, 3 VT52, 4 VT100 (other numbers: VT100).
    void setEmulation(int emulation);
    int emulation() const { return emulation_; }
    void feed(std::string_view bytes);
    void resize(int rows, int cols);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // One row as code points (blank cells as spaces).
    std::u32string rowText(int row) const;
    int cursorRow() const;
    int cursorCol() const;
    // Bumped whenever the screen changes, so a view redraws only then.
    unsigned version() const { return version_; }

    // What the terminal answers the remote side (cursor reports, identify).
    std::function<void(std::string_view)> onReply;
    // Bytes a key sends: text as is; arrows and the like as the emulation's sequences.
    std::string keyBytes(int key) const;
    enum Key { Up = 1, Down, Right, Left };

private:
    std::string_view guard(std::string_view bytes, std::string& buffer);
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_;
    int cols_;
    int emulation_ = 4;
    unsigned version_ = 0;
    struct Filters;
    Filters* filters_;
};

}  // namespace qm::serial
