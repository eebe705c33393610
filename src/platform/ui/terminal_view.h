// Draws a terminal screen model in a fixed-pitch font and turns key presses
// into the bytes the line is sent.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "platform/serial/screen.h"

namespace qm::ui {

class TerminalView : public QWidget {
    Q_OBJECT
public:
    explicit TerminalView(serial::Screen& screen, QWidget* parent = nullptr);

    // Bytes typed by the user, to go to the line.
    std::function<void(const std::string&)> onTyped;
    // Every key press first (the window acts on F5: key code 116).
    std::function<void(int keyCode)> onKey;
    // Whether Esc goes to the line now; when it does not, Esc is left to the
    // window around the view (a dialog closes on it). Unset: always.
    std::function<bool()> escapeGoesToLine;

    // Redraws when the screen has changed since the last call.
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }  // Tab goes to the line

private:
    serial::Screen& screen_;
    unsigned shown_ = ~0u;
};

}  // namespace qm::ui
