// What the rule-table windows' report lists share: sorting by a header click
// and the F3 / Ctrl+F search over the first column with a remembered text.
#pragma once

#include <Qt>
#include <string>

#include "platform/dialogs/prompter.h"

class QGridLayout;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace qm::carriers::ui {

// A header click: the same column again reverses the order, another column
// keeps it; the list is then sorted by the clicked column's text.
struct ListSort {
    int column = 0;
    Qt::SortOrder order = Qt::AscendingOrder;
    void click(QTreeWidget* list, int section);
};

// Widens each shown column (wider than 1) to its header and cells, and makes
// the list at least as wide as its columns, so every text shows whole.
void fitColumnsToCells(QTreeWidget* list);

// The row editors' heading: the warning in dark red bold Times New Roman
// 9.75 and a line under it, across `span` columns of rows 0 and 1.
void addWarrantyWarning(QWidget* window, QGridLayout* grid, const char* name, int span);

// The row editors' bottom: an etched line on `row`, then Cancel at the left
// and Apply (disabled) and Ok at the right on the next row.
struct EditorButtons {
    QPushButton* cancel;
    QPushButton* apply;
    QPushButton* ok;
};
EditorButtons addEditorButtons(QWidget* window, QGridLayout* grid, int row, int span);

struct SearchPrompts {
    const char* title;
    const char* findNext;   // F3 with no remembered text
    const char* newSearch;  // Ctrl+F
};

// F3 (newSearch false) or Ctrl+F (true): asks when it must, remembers the
// answer in `remembered`, and selects the first row after the selected one
// whose first column begins with the text (letters compared without regard
// to case), or says "No match found".
void searchList(QTreeWidget* list, std::string& remembered, bool newSearch, dlg::Prompter& prompter,
                const SearchPrompts& prompts);

}  // namespace qm::carriers::ui
