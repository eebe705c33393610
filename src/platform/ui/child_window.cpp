#include "platform/ui/child_window.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>

#include <QWidget>

namespace qm::ui {

void showChildWindow(QMdiArea* area, QWidget* form) {
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (area == nullptr) {
        form->show();
        return;
    }
    // A form that sized itself keeps that size; adjusting the frame to the
    // size hint would fold up a form placed without a layout.
    const bool sized = form->testAttribute(Qt::WA_Resized);
    const QSize wanted = form->size();
    QMdiSubWindow* sub = area->addSubWindow(
        form, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    sub->adjustSize();
    if (sized && form->size() != wanted) sub->resize(sub->size() + (wanted - form->size()));
    // The area places a new child window beside the ones open; one that
    // would then reach past the area's edge moves back inside it (its
    // buttons in reach), to the top left when it is larger than the area.
    const QSize room = area->viewport() ? area->viewport()->size() : area->size();
    const int x = std::max(0, std::min(sub->x(), room.width() - sub->width()));
    const int y = std::max(0, std::min(sub->y(), room.height() - sub->height()));
    if (x != sub->x() || y != sub->y()) sub->move(x, y);
}

QWidget* frameOf(QWidget* form) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) return sub;
    return form;
}

void centreOnScreen(QWidget* window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        window->move(area.x() + (area.width() - window->frameGeometry().width()) / 2,
                     area.y() + (area.height() - window->frameGeometry().height()) / 2);
    }
}

}  // namespace qm::ui
