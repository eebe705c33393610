/*
 * Shows the file associations in a grid, lets the user edit them by keyboard and hands the rows to
 * applyAssociations. The grid's own editors are off: an event filter passes its keys to
 * gridKeyPress, which changes the cell texts, while the Open Action column is filled from a list
 * floating over the cell. Moving between cells runs leaveCell and then enterCell, which share
 * enteredText_ and a mark kept on each item. The enabled state of cmdApply doubles as the record
 * of unsaved edits, and OK relies on it.
 */
#include "options/ui/frm_file_associations.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/error_guard.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::options {

namespace {

constexpr int kOpenAction = 3;
constexpr int kAssociate = 2;
// Item data role holding the mark as a bool. A marked cell has just been entered, and the next
// typed character replaces its text.
constexpr int kMarkRole = Qt::UserRole + 1;

QPushButton* button(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    b->setAutoDefault(false);
    return b;
}

QHBoxLayout* rightAligned(QWidget* a, QWidget* b, QWidget* c) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(a);
    row->addWidget(b);
    row->addWidget(c);
    return row;
}

}  // namespace

// Creates the widgets, connects them and loads the rows last, because Form_Load needs the grid and
// its columns in place.
frmFileAssociations::frmFileAssociations(AssociationPlaces places, dlg::Prompter& prompter, QWidget* parent)
    : QDialog(parent), places_(std::move(places)), prompter_(prompter) {
    setObjectName(QStringLiteral("frmFileAssociations"));
    setWindowTitle(QStringLiteral("File Associations"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* lblHeader = new QLabel(QStringLiteral(
        "Use this form to specify how you want file extensions handled in your windows system. This will allow you "
        "to double-click on an associated file (while in Windows Explorer) and automatically bring up the Quillmark "
        "program."));
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    lblHeader->setWordWrap(true);
    auto* line1 = new QFrame;
    line1->setObjectName(QStringLiteral("Line1"));
    line1->setFrameShape(QFrame::HLine);
    auto* line2 = new QFrame;
    line2->setObjectName(QStringLiteral("Line2"));
    line2->setFrameShape(QFrame::HLine);

    flexGrid = new QTableWidget(1, 4, this);
    flexGrid->setObjectName(QStringLiteral("flexGrid"));
    flexGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Extension"), QStringLiteral("Description"), QStringLiteral("Associate with Quillmark"),
         QStringLiteral("Open Action")});
    flexGrid->verticalHeader()->setVisible(false);
    // Typing is handled in gridKeyPress and the current cell is shown by its mark, so the grid's
    // own editing and selection stay off.
    flexGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flexGrid->setSelectionMode(QAbstractItemView::NoSelection);
    // The designed widths, widened where the header's text needs more; the
    // Associate column is there but shows nothing.
    flexGrid->horizontalHeader()->setMinimumSectionSize(0);
    const int widths[] = {800, 2500, 0, 1650};
    // A width of 0 keeps the Associate column reachable as a current cell, which hiding it would
    // not. The minimum section size of 0 set above is what permits this width.
    for (int c = 0; c < 4; ++c) {
        const int designed = ui::toPixels(widths[c]);
        flexGrid->setColumnWidth(c, c == kAssociate ? 0 : std::max(designed, flexGrid->horizontalHeader()->sectionSizeHint(c)));
    }
    flexGrid->setMinimumSize(ui::toPixels(QSize(4935, 1575)));
    flexGrid->installEventFilter(this);

    cmdAdd = button("cmdAdd", "A&dd Extension", this);
    cmdRemove = button("cmdRemove", "&Remove Extension", this);
    cmdCancel = button("cmdCancel", "&Cancel", this);
    cmdApply = button("cmdApply", "&Apply", this);
    cmdOK = button("cmdOK", "&OK", this);
    // Disabled means nothing to save. Every path that changes a row must enable it, or OK closes
    // without writing the change.
    cmdApply->setEnabled(false);

    auto* side = new QVBoxLayout;
    side->addWidget(cmdAdd);
    side->addStretch();
    side->addWidget(cmdRemove);
    auto* middle = new QHBoxLayout;
    middle->addWidget(flexGrid, 1);
    middle->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblHeader);
    layout->addWidget(line1);
    layout->addLayout(middle, 1);
    layout->addWidget(line2);
    layout->addLayout(rightAligned(cmdCancel, cmdApply, cmdOK));

    // The list belongs to no layout, so enterCell can place it freely over a cell.
    lstActions = new QListWidget(this);
    lstActions->setObjectName(QStringLiteral("lstActions"));
    for (std::string_view item : actionListItems()) lstActions->addItem(ui::fromCp1252(item));
    lstActions->resize(ui::toPixels(QSize(1575, 1035)));
    lstActions->hide();
    lstActions->installEventFilter(this);

    connect(cmdAdd, &QPushButton::clicked, this, &frmFileAssociations::cmdAdd_Click);
    connect(cmdRemove, &QPushButton::clicked, this, &frmFileAssociations::cmdRemove_Click);
    connect(cmdApply, &QPushButton::clicked, this, &frmFileAssociations::cmdApply_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmFileAssociations::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFileAssociations::cmdCancel_Click);
    connect(lstActions, &QListWidget::itemDoubleClicked, this, [this] { chooseAction(); });
    // The old cell must be left first: leaveCell compares against enteredText_, which enterCell
    // overwrites. Row or column is -1 when there is no such cell.
    connect(flexGrid, &QTableWidget::currentCellChanged, this, [this](int row, int column, int oldRow, int oldColumn) {
        if (oldRow >= 0 && oldColumn >= 0) leaveCell(oldRow, oldColumn);
        if (row >= 0 && column >= 0) enterCell(row, column);
    });

    resize(sizeHint().expandedTo(ui::toPixels(QSize(6210, 3195))));
    Form_Load();
}

void frmFileAssociations::Form_Load() {
    common::ErrorGuard guard(prompter_, "Form_Load");
    // Starts with one empty row, so the grid still has a row to edit if loading fails.
    std::vector<AssociationRow> stored{AssociationRow{}};
    guard.step(10, [&] { stored = loadAssociations(places_); });
    // Blocked signals keep enterCell from running during the load, so enteredText_ is set by hand
    // below. The first cell gets its mark when the grid receives the focus.
    const QSignalBlocker block(flexGrid);
    flexGrid->setRowCount(static_cast<int>(stored.size()));
    for (int r = 0; r < flexGrid->rowCount(); ++r) setRow(r, stored[static_cast<std::size_t>(r)]);
    flexGrid->setCurrentCell(0, 0);
    enteredText_ = cellText(0, 0);
}

// Replaces all four items of the row, which also drops their marks. It does not enable Apply, so
// callers that make an edit do that themselves.
void frmFileAssociations::setRow(int row, const AssociationRow& values) {
    const std::string* texts[4] = {&values.extension, &values.description, &values.associate, &values.action};
    for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem(ui::fromCp1252(*texts[c]));
        item->setData(kMarkRole, false);
        flexGrid->setItem(row, c, item);
    }
}

QString frmFileAssociations::cellText(int row, int column) const {
    const QTableWidgetItem* item = flexGrid->item(row, column);
    return item ? item->text() : QString();
}

// Only a real difference counts as an edit: typing Y in a cell that already reads "Yes" leaves
// Apply as it was.
void frmFileAssociations::setCellText(int row, int column, const QString& text) {
    QTableWidgetItem* item = flexGrid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        flexGrid->setItem(row, column, item);
    }
    if (item->text() != text) {
        item->setText(text);
        cmdApply->setEnabled(true);  // any change of a cell's text is an edit
    }
}

bool frmFileAssociations::cellMarked(int row, int column) const {
    const QTableWidgetItem* item = flexGrid->item(row, column);
    return item && item->data(kMarkRole).toBool();
}

void frmFileAssociations::setMark(int row, int column, bool marked) {
    QTableWidgetItem* item = flexGrid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        flexGrid->setItem(row, column, item);
    }
    item->setData(kMarkRole, marked);
    // The mark: the inactive title text colour behind the text; else the window's.
    item->setBackground(marked ? palette().color(QPalette::Inactive, QPalette::Highlight)
                               : palette().color(QPalette::Base));
}

// Remembers the text for leaveCell, then either opens the action list or marks the cell. An Open
// Action cell is not marked, since nothing is typed into it.
void frmFileAssociations::enterCell(int row, int column) {
    enteredText_ = cellText(row, column);
    if (column == kOpenAction) {
        const QRect cell = flexGrid->visualItemRect(flexGrid->item(row, column));
        // The cell's rectangle is in viewport coordinates, but the list is a child of the dialog,
        // so the corner is mapped before the move.
        const QPoint topLeft = flexGrid->viewport()->mapTo(this, cell.topLeft());
        lstActions->move(topLeft);
        lstActions->setCurrentRow(0);
        lstActions->show();
        lstActions->raise();
        lstActions->setFocus();
        return;
    }
    if (!cellMarked(row, column)) setMark(row, column, true);
}

void frmFileAssociations::leaveCell(int row, int column) {
    if (cellMarked(row, column)) setMark(row, column, false);
    if (cellText(row, column) != enteredText_) cmdApply->setEnabled(true);
}

// Returns true when the key is used up and false when the grid should handle it, as for the arrow
// keys.
bool frmFileAssociations::gridKeyPress(QKeyEvent* event) {
    const int row = flexGrid->currentRow();
    const int column = flexGrid->currentColumn();
    if (row < 0 || column < 0) return false;
    const int key = event->key();
    // The grid can hold the focus here once the list has closed. These keys are swallowed so that
    // the grid does not act on them, for instance by searching for a typed letter.
    if (column == kOpenAction) return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Backspace ||
                                      (!event->text().isEmpty() && event->text().at(0).isPrint());
    if (key == Qt::Key_Backspace) {
        if (column != kAssociate) {
            const QString text = cellText(row, column);
            if (!text.isEmpty()) setCellText(row, column, text.left(text.size() - 1));
        }
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (column == kAssociate) {
            // Enter walks columns 0, 1, 2 and then goes to column 0 of the next row. With 3 rows,
            // row 1 leads to row 2, while row 2 returns to its own first column.
            const bool lastRow = row == flexGrid->rowCount() - 1;
            flexGrid->setCurrentCell(lastRow ? row : row + 1, 0);
        } else {
            flexGrid->setCurrentCell(row, column + 1);
        }
        return true;
    }
    const QString typed = event->text();
    if (typed.isEmpty()) return false;  // arrows, Home...: the grid moves
    const QChar c = typed.at(0);
    if (column == kAssociate) {
        if (c == QLatin1Char('Y') || c == QLatin1Char('y')) setCellText(row, column, QStringLiteral("Yes"));
        else if (c == QLatin1Char('N') || c == QLatin1Char('n')) setCellText(row, column, QStringLiteral("No"));
        return true;
    }
    if (!c.isPrint()) return true;  // control characters are not typed into a cell
    // The first character after entering replaces the text and later ones append: in a marked
    // "txt", typing c and then l gives "c" and then "cl".
    if (cellMarked(row, column)) {
        setMark(row, column, false);
        setCellText(row, column, QString(c));
    } else {
        setCellText(row, column, cellText(row, column) + c);
    }
    return true;
}

// Reached by double-click or Enter in the list. The grid's current row still names the cell being
// edited, because giving the list the focus does not move it.
void frmFileAssociations::chooseAction() {
    const int row = flexGrid->currentRow();
    const QListWidgetItem* item = lstActions->currentItem();
    if (item && row >= 0 && item->text() != cellText(row, kOpenAction)) setCellText(row, kOpenAction, item->text());
    closeList();
}

void frmFileAssociations::closeList() {
    lstActions->hide();
    flexGrid->setFocus();
}

bool frmFileAssociations::eventFilter(QObject* watched, QEvent* event) {
    if (watched == flexGrid) {
        if (event->type() == QEvent::KeyPress) return gridKeyPress(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::FocusIn) {
            const int row = flexGrid->currentRow();
            const int column = flexGrid->currentColumn();
            // Returning focus marks the cell again and refreshes enteredText_. The action column
            // is excluded because closeList gives the focus back to the grid, and the list would
            // reopen at once.
            if (row >= 0 && column >= 0 && column != kOpenAction) enterCell(row, column);
        }
    } else if (watched == lstActions) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                chooseAction();
                return true;
            }
            if (key == Qt::Key_Escape) {
                closeList();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && lstActions->isVisible()) {
            // Losing the focus closes the list without choosing, and the focus stays where the
            // user moved it.
            lstActions->hide();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmFileAssociations::keyPressEvent(QKeyEvent* event) {
    // No default and no cancel button: Enter and Esc close nothing.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(event);
}

// Returns every row as shown, empty ones included, converted back to code page 1252.
std::vector<AssociationRow> frmFileAssociations::rows() const {
    std::vector<AssociationRow> out;
    for (int r = 0; r < flexGrid->rowCount(); ++r)
        out.push_back({ui::toCp1252(cellText(r, 0)), ui::toCp1252(cellText(r, 1)), ui::toCp1252(cellText(r, 2)),
                       ui::toCp1252(cellText(r, 3))});
    return out;
}

void frmFileAssociations::cmdAdd_Click() {
    const int row = flexGrid->rowCount();
    flexGrid->insertRow(row);
    // The items must exist before the row becomes current, because setRow afterwards would wipe
    // the mark that enterCell sets.
    setRow(row, {});
    cmdApply->setEnabled(true);
    flexGrid->setCurrentCell(row, 0);
}

void frmFileAssociations::cmdRemove_Click() {
    const int row = flexGrid->currentRow();
    if (row < 0) return;
    if (flexGrid->rowCount() == 1) {
        setRow(0, {});  // the grid keeps one row below its header
    } else {
        // Removing the row moves the current cell, and open signals would run leaveCell and
        // enterCell in the middle of the removal.
        const QSignalBlocker block(flexGrid);
        flexGrid->removeRow(row);
    }
    // The current cell now holds another text. A stale enteredText_ would make leaveCell report an
    // edit that nobody made.
    enteredText_ = cellText(flexGrid->currentRow(), flexGrid->currentColumn());
    cmdApply->setEnabled(true);
}

void frmFileAssociations::cmdApply_Click() {
    // On failure the button stays enabled, which is how cmdOK_Click learns that the save did not
    // happen.
    if (applyAssociations(places_, rows(), prompter_)) cmdApply->setEnabled(false);
}

void frmFileAssociations::cmdOK_Click() {
    if (cmdApply->isEnabled()) cmdApply_Click();
    if (cmdApply->isEnabled()) return;  // Apply stopped: the edits stay on screen
    accept();
}

// Drops the edits made since the last successful Apply; what that Apply wrote is not undone.
void frmFileAssociations::cmdCancel_Click() { reject(); }

}  // namespace qm::options
