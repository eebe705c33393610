/*
 * Helpers that work on widgets owned by the calling window: sorting and sizing a list, searching
 * its first column, and adding the top and bottom parts of an editor's grid. They keep nothing
 * between calls; the sort state lives in the caller's ListSort and the search text in the caller's
 * string. Searching walks the rows in their displayed order, so a sort changes which match comes
 * next.
 */
#include "carriers/ui/rule_lists.h"

#include <algorithm>

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>

#include "platform/ui/cp1252.h"

namespace qm::carriers::ui {

// Starting from column 0 ascending, a first click on column 0 turns it descending, and a click on
// column 2 after that sorts column 2 descending as well.
void ListSort::click(QTreeWidget* list, int section) {
    if (section == column) order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    column = section;
    list->sortItems(column, order);
}

void addWarrantyWarning(QWidget* window, QGridLayout* grid, const char* name, int span) {
    auto* warning = new QLabel(
        "All changes are made directly to the Table, and are immediate and final. Any unauthorized changes will void "
        "your warranty!!!",
        window);
    warning->setObjectName(name);
    warning->setWordWrap(true);
    QFont font("Times New Roman");
    font.setPointSizeF(9.75);
    font.setBold(true);
    warning->setFont(font);
    warning->setStyleSheet("color: rgb(192, 0, 0)");
    grid->addWidget(warning, 0, 0, 1, span);
    auto* line = new QFrame(window);
    line->setObjectName("Line1");
    line->setFrameShape(QFrame::HLine);
    grid->addWidget(line, 1, 0, 1, span);
}

// Takes up two grid rows, `row` and `row + 1`. No clicks are connected here and Apply starts
// disabled, so the caller wires the returned buttons and enables Apply itself.
EditorButtons addEditorButtons(QWidget* window, QGridLayout* grid, int row, int span) {
    auto* etched = new QFrame(window);
    etched->setFrameShape(QFrame::HLine);
    etched->setFrameShadow(QFrame::Sunken);
    grid->addWidget(etched, row, 0, 1, span);
    EditorButtons b{new QPushButton("&Cancel", window), new QPushButton("&Apply", window), new QPushButton("&Ok", window)};
    b.cancel->setObjectName("cmdCancel");
    b.apply->setObjectName("cmdApply");
    b.ok->setObjectName("cmdOK");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(b.cancel);
    buttons->addStretch(1);
    buttons->addWidget(b.apply);
    buttons->addWidget(b.ok);
    for (QPushButton* button : {b.cancel, b.apply, b.ok}) button->setAutoDefault(false);
    b.apply->setEnabled(false);
    grid->addLayout(buttons, row + 1, 0, 1, span);
    return b;
}

void fitColumnsToCells(QTreeWidget* list) {
    int total = 0;
    for (int c = 0; c < list->columnCount(); ++c) {
        const int designed = list->columnWidth(c);
        // Columns of width 0 or 1 count as hidden and keep their width; fitting them to their
        // contents would bring them into view.
        if (designed > 1) {
            list->resizeColumnToContents(c);
            const int header = list->header()->sectionSizeHint(c);
            // Fitting to contents can also shrink a column, so the designed width serves as a
            // floor: designed 80, cells 60 and header 95 give 95.
            list->setColumnWidth(c, std::max({designed, list->columnWidth(c), header}));
        }
        total += list->columnWidth(c);
    }
    const int frame = 2 * list->frameWidth();
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // Room for a vertical scroll bar is reserved even when none is showing. Columns of 400 with a
    // frame of 1 and a bar of 16 need 400 + 2 + 16 + 2 = 420; a larger minimum already set is
    // kept.
    list->setMinimumWidth(std::max(list->minimumWidth(), total + frame + scrollBar + 2));
}

void searchList(QTreeWidget* list, std::string& remembered, bool newSearch, dlg::Prompter& prompter,
                const SearchPrompts& prompts) {
    if (newSearch || remembered.empty()) {
        const auto answer = prompter.inputBox(newSearch ? prompts.newSearch : prompts.findNext, prompts.title, remembered);
        // Cancelling the box counts as an empty answer and also clears the remembered text, so the
        // next F3 asks again.
        remembered = answer.value_or(std::string());
        if (remembered.empty()) return;
    }
    const QString text = qm::ui::fromCp1252(remembered);
    QTreeWidgetItem* current = list->currentItem();
    // Starting one past the selected row lets repeated F3 step through the matches: with row 4
    // selected the scan begins at 5. A current row that is not selected does not count, and the
    // scan begins at 0.
    const int start = current && current->isSelected() ? list->indexOfTopLevelItem(current) + 1 : 0;
    for (int i = start; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (!item->text(0).startsWith(text, Qt::CaseInsensitive)) continue;
        list->clearSelection();
        list->setCurrentItem(item);
        item->setSelected(true);
        list->scrollToItem(item);
        list->setFocus();
        return;
    }
    // The scan ends at the last row without wrapping to the top. The selection and the remembered
    // text stay as they were, so another F3 repeats the same scan.
    prompter.messageBox("No match found", "", dlg::Buttons::OKOnly, dlg::Icon::None);
}

}  // namespace qm::carriers::ui
