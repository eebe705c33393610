// Windows shown as child windows of the main window's MDI area, one instance
// each: loaded on first use, brought to the front when shown again.
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>

class QWidget;

namespace qm::ui {

// Puts `form` into `area` as a child window with a fixed border, a close box
// and no minimise or maximise button, shown; both are deleted when it
// closes. Without an area the form is shown as a window of its own.
void showChildWindow(QMdiArea* area, QWidget* form);

// Moves a top-level window to the middle of the primary screen.
void centreOnScreen(QWidget* window);

// The form as it stands in its area: its MDI sub-window, or the form itself.
QWidget* frameOf(QWidget* form);

// The loaded window of type T in `area`, or nullptr.
template <class T>
T* loadedIn(QMdiArea* area) {
    if (area == nullptr) return nullptr;
    for (QMdiSubWindow* sub : area->subWindowList())
        if (auto* window = qobject_cast<T*>(sub->widget())) return window;
    return nullptr;
}

// The loaded window of type T in `area`, made the active child window; or
// nullptr when none is loaded.
template <class T>
T* activateLoaded(QMdiArea* area) {
    T* window = loadedIn<T>(area);
    if (window != nullptr) area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(frameOf(window)));
    return window;
}

}  // namespace qm::ui
