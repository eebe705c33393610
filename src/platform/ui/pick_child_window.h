// What windows share as child windows of the main window's MDI area, and as
// report-style lists (the batch pick lists, the out-box, the report list).
#pragma once

#include <QRect>
#include <QString>
#include <string_view>
#include <vector>

class QMdiArea;
class QTreeWidget;
class QWidget;

namespace qm::ui {

// Puts `form` into `area` as a child window with a fixed border, a close box
// and no minimise or maximise button, shown; both are deleted when it
// closes. Without an area the form is shown as a window of its own.
void showChildWindow(QMdiArea* area, QWidget* form);

// The form as it stands in its area: its MDI sub-window, or the form itself.
QWidget* frameOf(QWidget* form);

// The loaded window of type T in `area`, or nullptr.
template <class T>
T* loadedIn(QMdiArea* area);

// The loaded window of type T in `area`, made the active child window; or
// nullptr when none is loaded.
template <class T>
T* activateLoaded(QMdiArea* area);

// A place given in twips (left, top, width, height) in pixels.
QRect twipsRect(int left, int top, int width, int height);

// One column of a report list: header, width in twips (0 and 1 hide the
// column), text aligned right.
struct ListColumn {
    const char* header;
    int widthTwips;
    bool alignRight = false;
};
inline constexpr int kDefaultColumnTwips = 1440;

// Sets up a report-style list: the columns, clickable headers (the window
// sorts itself), no built-in sorting, no tree decoration. Call it once the
// list has its size: a column narrower than its header text grows to show
// it whole, and then the other columns' spare width keeps the columns
// within the list where it can.
void setUpReportList(QTreeWidget* list, const std::vector<ListColumn>& columns);

// Fills the list with rows of texts (Windows-1252 bytes), one per row, and
// selects the rows marked; emits no selection signals.
void fillReportList(QTreeWidget* list, const std::vector<std::vector<std::string_view>>& rows,
                    const std::vector<bool>& selected, const std::vector<ListColumn>& columns);

// The rows of the list that are selected, as flags in list order.
std::vector<bool> selectedRows(const QTreeWidget* list);

}  // namespace qm::ui

#include <QMdiArea>
#include <QMdiSubWindow>

namespace qm::ui {

template <class T>
T* loadedIn(QMdiArea* area) {
    if (area == nullptr) return nullptr;
    for (QMdiSubWindow* sub : area->subWindowList())
        if (auto* window = qobject_cast<T*>(sub->widget())) return window;
    return nullptr;
}

template <class T>
T* activateLoaded(QMdiArea* area) {
    T* window = loadedIn<T>(area);
    if (window != nullptr) area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(frameOf(window)));
    return window;
}

}  // namespace qm::ui

// The batch windows name these as their own.
namespace qm::batch {
using ui::activateLoaded;
using ui::fillReportList;
using ui::frameOf;
using ui::kDefaultColumnTwips;
using ui::ListColumn;
using ui::loadedIn;
using ui::selectedRows;
using ui::setUpReportList;
using ui::showChildWindow;
using ui::twipsRect;
}  // namespace qm::batch
