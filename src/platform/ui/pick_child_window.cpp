/*
 * Puts forms into the MDI area and runs the plain multi-column lists that several windows share. A
 * list is first given its columns by setUpReportList, which needs the list's final size, and can
 * then be filled again and again by fillReportList with the same column descriptions. Rows keep
 * the order they were given, as built-in sorting is off, so the flags of selectedRows line up with
 * the rows last filled in.
 */
#include "platform/ui/pick_child_window.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

#include <algorithm>

namespace qm::ui {

void showChildWindow(QMdiArea* area, QWidget* form) {
    // The attribute is set on the form itself too, since without an area there is no sub-window to
    // delete it.
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (area == nullptr) {
        form->show();
        return;
    }
    QMdiSubWindow* sub = area->addSubWindow(
        form, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    // The frame is fitted to the form once it is shown.
    sub->adjustSize();
}

QWidget* frameOf(QWidget* form) {
    // addSubWindow makes the sub-window the form's parent, so the parent's type tells whether the
    // form stands in an area.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) return sub;
    return form;
}

QRect twipsRect(int left, int top, int width, int height) { return toPixels(QRect(left, top, width, height)); }

void setUpReportList(QTreeWidget* list, const std::vector<ListColumn>& columns) {
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSortingEnabled(false);
    list->setColumnCount(static_cast<int>(columns.size()));
    QStringList headers;
    for (const ListColumn& column : columns) headers << QString::fromLatin1(column.header);
    list->setHeaderLabels(headers);
    list->header()->setSectionsClickable(true);
    list->header()->setStretchLastSection(false);
    const int count = static_cast<int>(columns.size());
    // Pixel widths are worked out for all columns before any is applied. Hidden columns keep a
    // header width of 0 and are not counted in `total`.
    std::vector<int> widths(columns.size(), 0);
    std::vector<int> headerWidths(columns.size(), 0);
    int widened = 0;
    int total = 0;
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        list->setColumnHidden(i, columns[at].widthTwips <= 1);
        widths[at] = toPixels(columns[at].widthTwips);
        if (columns[at].widthTwips <= 1)
            continue;
        headerWidths[at] = list->header()->sectionSizeHint(i);
        if (widths[at] < headerWidths[at]) {
            widened += headerWidths[at] - widths[at];
            widths[at] = headerWidths[at];
        }
        total += widths[at];
    }
    // When a column had to grow for its header, the widest columns that have
    // more than their own headers need give up room, as far as the columns
    // would otherwise run past the list's right edge.
    const int room = list->width() - 2 * list->frameWidth();
    // If no header forced a column to grow, the given widths stand, even where they run past the
    // edge. A negative excess means the columns fit, and the loop is skipped.
    int excess = widened > 0 ? total - room : 0;
    // Each pass either uses up the excess or brings one column down to its header width, so the
    // loop ends. With widths 200, 120 and 80, header widths 90, 60 and 80 and an excess of 150,
    // the first column gives 110 and becomes 90, then the second gives the last 40 and becomes 80.
    while (excess > 0) {
        int widest = -1;
        for (int i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (widths[at] > headerWidths[at] && (widest < 0 || widths[at] > widths[static_cast<std::size_t>(widest)]))
                widest = i;
        }
        // Every column is down to its header width; what excess remains is left to run past the
        // edge.
        if (widest < 0)
            break;
        const auto at = static_cast<std::size_t>(widest);
        const int give = std::min(excess, widths[at] - headerWidths[at]);
        widths[at] -= give;
        excess -= give;
    }
    for (int i = 0; i < count; ++i)
        list->setColumnWidth(i, widths[static_cast<std::size_t>(i)]);
}

void fillReportList(QTreeWidget* list, const std::vector<std::vector<std::string_view>>& rows,
                    const std::vector<bool>& selected, const std::vector<ListColumn>& columns) {
    // Both objects are blocked because selection changes are signalled by the list and by its
    // selection model. The view misses them as well, hence the explicit repaint at the end.
    const QSignalBlocker blockList(list);
    const QSignalBlocker blockSelection(list->selectionModel());
    list->clear();
    QList<QTreeWidgetItem*> items;
    for (const auto& texts : rows) {
        auto* item = new QTreeWidgetItem;
        for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
            item->setText(i, fromCp1252(texts[i]));
            if (i < static_cast<int>(columns.size()) && columns[i].alignRight)
                item->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
        }
        items << item;
    }
    list->addTopLevelItems(items);
    // Selecting has to wait until the items are in the list, as an item outside a tree has no
    // selection state. Rows beyond the end of `selected` stay unselected.
    for (int i = 0; i < items.size() && i < static_cast<int>(selected.size()); ++i) items[i]->setSelected(selected[i]);
    list->viewport()->update();
}

std::vector<bool> selectedRows(const QTreeWidget* list) {
    std::vector<bool> flags;
    for (int i = 0; i < list->topLevelItemCount(); ++i) flags.push_back(list->topLevelItem(i)->isSelected());
    return flags;
}

}  // namespace qm::ui
