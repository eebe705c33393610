// Keeping a top-level window within the screen: every window of the program
// fits what the screen gives windows (down to 1024x768), so each of its
// buttons can be reached.
#pragma once

#include <QRect>

class QWidget;

namespace qm::ui {

// The room a window's frame may take: the screen's available area less the
// frame the window manager draws around it; for a child window inside
// another (the main window's work area), that window's area.
QRect screenRoomFor(const QWidget* window);

// Shrinks the window to that room where it is larger, and moves it inside:
// centred when `centre`, else only as far as it must.
void keepOnScreen(QWidget* window, bool centre);

}  // namespace qm::ui
