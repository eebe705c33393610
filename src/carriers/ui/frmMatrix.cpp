/*
 * Shows the rows of one matrix table in a tree list and writes edited rows back to the carrier's
 * database. The constructor only builds the widgets; the first show queues tmrFillListBox_Timer,
 * which opens carrierDb_ and turns each table row into a list item. From then on the item's cells
 * are the working copy: cmdEditSelected_Click lends the item to a modal editor, reads the cells
 * back and writes them through the same connection. kind_, derived from the table name, picks the
 * columns, the editor, the writer and the starting sort column.
 */
#include "carriers/ui/frmMatrix.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "carriers/ui/frmEditMatrixRow.h"
#include "common/error_guard.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/pick_child_window.h"

namespace qm::carriers::ui {

namespace {
const SearchPrompts kSearchPrompts{
    "What would you like to search for?",
    "Please enter the Segment value, or the beginning part of the segment value to search for",
    "Please enter a Segment value, or the beginning part of the Segment value to search for"};
}

// The function-local static is one string for all windows of this class, so text stored through
// the reference outlives the window that stored it.
std::string& frmMatrix::searchText() {
    static std::string text;
    return text;
}

// kind_ is worked out from the member table_, not from the parameter, which has been moved from by
// then. This relies on table_ being declared before kind_ in the class.
frmMatrix::frmMatrix(std::string carrierFolder, std::string table, dlg::Prompter& prompter, QWidget* parent)
    : QDialog(parent),
      folder_(std::move(carrierFolder)),
      table_(std::move(table)),
      kind_(matrixKindOf(table_)),
      prompter_(prompter),
      runEditor_([](QDialog& editor) { editor.exec(); }) {
    setObjectName("frmMatrix");
    setWindowTitle("Modify Carrier Matrix");
    auto* layout = new QVBoxLayout(this);
    lblHeader = new QLabel(
        "You may modify any entry by double-clicking on it. If you want to search for a value, then press F3, or "
        "<ctrl> + F. You may re-order the information by clicking on the column headers. All changes are final!",
        this);
    lblHeader->setObjectName("lblHeader");
    lblHeader->setWordWrap(true);
    lblHeader->setTextFormat(Qt::PlainText);
    layout->addWidget(lblHeader);
    auto* line = new QFrame(this);
    line->setObjectName("Line1");
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    lsvMatrix = new QTreeWidget(this);
    lsvMatrix->setObjectName("lsvMatrix");
    lsvMatrix->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lsvMatrix->setMinimumSize(qm::ui::twipsRect(0, 0, 7215, 2535).size());
    layout->addWidget(lsvMatrix, 1);
    auto* bottom = new QHBoxLayout;
    progbarLoading = new QProgressBar(this);
    progbarLoading->setObjectName("progbarLoading");
    progbarLoading->setVisible(false);
    bottom->addWidget(progbarLoading, 1);
    bottom->addStretch(0);
    cmdEditSelected = new QPushButton("&Edit Selected", this);
    cmdEditSelected->setObjectName("cmdEditSelected");
    cmdDone = new QPushButton("&Done", this);
    cmdDone->setObjectName("cmdDone");
    for (QPushButton* b : {cmdEditSelected, cmdDone}) {
        // Keeps Enter from pressing one of these buttons, as a QDialog does with auto-default
        // buttons.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);

    connect(cmdEditSelected, &QPushButton::clicked, this, [this] { cmdEditSelected_Click(); });
    connect(cmdDone, &QPushButton::clicked, this, &QDialog::accept);
    connect(lsvMatrix, &QTreeWidget::itemDoubleClicked, this, [this] { cmdEditSelected_Click(); });
    connect(lsvMatrix->header(), &QHeaderView::sectionClicked, this, [this](int s) { lsvMatrix_ColumnClick(s); });
}

frmMatrix::~frmMatrix() = default;

void frmMatrix::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The zero timer fires only after this event has returned to the event loop, so the window
    // comes up before the slow read starts. Two shows in quick succession may queue two timers;
    // the second finds filled_ set and returns.
    if (!filled_) QTimer::singleShot(0, this, [this] { tmrFillListBox_Timer(); });
}

void frmMatrix::tmrFillListBox_Timer() {
    if (filled_) return;
    // Set before the work, so a call arriving while an error prompt is open cannot fill the list
    // twice. A failed read is therefore not repeated by showing the window again.
    filled_ = true;
    std::vector<qm::ui::ListColumn> columns;
    for (const MatrixColumn& c : matrixColumns(kind_)) columns.push_back({c.header.data(), c.widthTwips});
    qm::ui::setUpReportList(lsvMatrix, columns);
    common::ErrorGuard guard(prompter_, "tmrFillListBox_Timer");
    std::vector<MatrixRow> rows;
    guard.step(4, [&] { carrierDb_ = std::make_unique<db::Database>(folder_); });
    // Without the carrier folder (Ignore) the fill ends with an empty list.
    if (!carrierDb_) return;
    guard.step(5, [&] {
        progbarLoading->setVisible(true);
        rows = ReadMatrixRows(*carrierDb_, table_, [this](int done, int total) {
            // The maximum goes first because QProgressBar ignores a value outside its range: with
            // 120 of 250 rows done, 120 would be dropped against the default maximum of 100.
            progbarLoading->setMaximum(total);
            progbarLoading->setValue(done);
        });
    });
    // The items are made without a parent and handed over in one call, which gives the list
    // ownership of them. Cell i of a row becomes column i, the order cmdEditSelected_Click relies
    // on to rebuild the row.
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<int>(rows.size()));
    for (const MatrixRow& row : rows) {
        auto* item = new QTreeWidgetItem;
        for (std::size_t i = 0; i < row.size(); ++i) item->setText(static_cast<int>(i), qm::ui::fromCp1252(row[i]));
        items.append(item);
    }
    lsvMatrix->addTopLevelItems(items);
    fitColumnsToCells(lsvMatrix);
    // The X12 list stands sorted on its hidden key; that column is the sort column now.
    sort_.column = kind_ == MatrixKind::X12 ? static_cast<int>(kX12KeyCell) : 0;
    if (!guard.aborted()) progbarLoading->setVisible(false);
}

void frmMatrix::lsvMatrix_ColumnClick(int section) { sort_.click(lsvMatrix, section); }

void frmMatrix::cmdEditSelected_Click() {
    common::ErrorGuard guard(prompter_, "cmdEditSelected_Click");
    const int n = lsvMatrix->topLevelItemCount();
    // Selected rows are edited one after the other in list order, each written before the next
    // editor opens. An abort ends the loop; rows already written stay written.
    for (int i = 0; i < n && !guard.aborted(); ++i) {
        QTreeWidgetItem* item = lsvMatrix->topLevelItem(i);
        if (!item->isSelected()) continue;
        if (kind_ == MatrixKind::X12) {
            // The editor is a local object and the cells are read right after it, so a replacement
            // for runEditor_ must not return before the editing is finished.
            frmEditMx editor(*item, prompter_, separators_, this);
            runEditor_(editor);
        } else {
            frmEditNSFMx editor(*item, prompter_, this);
            runEditor_(editor);
        }
        MatrixRow row;
        // columnCount includes hidden columns, so the hidden key of an X12 row travels back to the
        // writer along with the visible cells.
        for (int c = 0; c < lsvMatrix->columnCount(); ++c) row.push_back(qm::ui::toCp1252(item->text(c)));
        guard.step(3, [&] {
            if (!carrierDb_) carrierDb_ = std::make_unique<db::Database>(folder_);
            if (kind_ == MatrixKind::X12)
                WriteX12MatrixRow(*carrierDb_, table_, row);
            else
                WriteNsfMatrixRow(*carrierDb_, row);
        });
    }
}

void frmMatrix::Form_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_F3) {
        // F3 works with any modifier held, while Ctrl+F must be exact: the mask drops flags such
        // as the keypad's, and Ctrl+Shift+F does nothing.
        searchList(lsvMatrix, searchText(), false, prompter_, kSearchPrompts);
    } else if (key == Qt::Key_F && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
                                       Qt::ControlModifier) {
        searchList(lsvMatrix, searchText(), true, prompter_, kSearchPrompts);
    }
}

void frmMatrix::keyPressEvent(QKeyEvent* event) {
    Form_KeyDown(event->key(), event->modifiers());
    // The key is passed on in every case, so Esc still closes the dialog through QDialog.
    QDialog::keyPressEvent(event);
}

}  // namespace qm::carriers::ui
