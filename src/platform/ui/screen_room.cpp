/*
 * Works out the area a window may occupy and fits the window into it. keepOnScreen takes its
 * limits from screenRoomFor, shrinks first and then places, because the position depends on the
 * final size.
 */
#include "platform/ui/screen_room.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace qm::ui {

// For a child the rectangle starts at 0,0 of the parent, the same coordinates its pos() and move()
// use.
QRect screenRoomFor(const QWidget* window) {
    // A child window inside the main window's work area has the room of
    // what holds it.
    if (!window->isWindow() && window->parentWidget()) return window->parentWidget()->rect();
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect frame = window->frameGeometry(), inner = window->geometry();
    const int sides = std::max(0, frame.width() - inner.width()), top = std::max(0, frame.height() - inner.height());
    return room.adjusted(0, 0, -sides, -top);
}

void keepOnScreen(QWidget* window, bool centre) {
    const QRect room = screenRoomFor(window);
    window->resize(std::min(window->width(), room.width()), std::min(window->height(), room.height()));
    QPoint at = centre ? room.center() - window->rect().center() : window->pos();
    // right() is the last pixel inside, hence the + 1.
    at.setX(std::max(room.left(), std::min(at.x(), room.right() - window->width() + 1)));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() - window->height() + 1)));
    window->move(at);
}

}  // namespace qm::ui
