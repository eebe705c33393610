/*
 * Shows the registered reports as a sortable list and runs the button commands on the selected
 * rows. state_ holds the rows and their selection, and the tree widget is a picture of it. A
 * command that works on rows first copies the widget's selection into state_, then changes state_,
 * then repaints the widget from it. A refill replaces state_ and applies the last chosen sort
 * again before painting.
 */
#include "responses/ui/frmReports.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "common/error_guard.h"
#include "common/routines.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"
#include "platform/ui/pick_child_window.h"
#include "platform/ui/twips.h"
#include "responses/ui/frmReadClaimFile.h"
#include "platform/ui/help_viewer.h"

namespace qm::responses {
namespace {

// The position of a column here is the index that repaintList and applySort pass to cell(), so a
// column cannot be moved without changing the cells too. Widths are in twips; the last four
// columns have width 0 and carry data for sorting and lookup.
const std::vector<ui::ListColumn> kColumns = {
    {"Report File", 3000}, {"Viewed", 1200},     {"From", 1200},  {"Size", 1440, true}, {"Date", 1200},
    {"Sort Date", 0},      {"Sort Viewed", 0},   {"Batch", 0},    {"FileWithPath", 0},
};

QPushButton* button(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                    int height) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(ui::toPixels(QRect(left, top, width, height)));
    return b;
}

}  // namespace

frmReports::frmReports(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                       dlg::FileChooser& chooser, ReportHandOvers& handOvers, QWidget* parent)
    : QWidget(parent),
      shared_(shared),
      settings_(settings),
      prompter_(prompter),
      chooser_(chooser),
      handOvers_(handOvers) {
    setObjectName(QStringLiteral("frmReports"));
    setWindowTitle(QStringLiteral("View Reports"));
    // Wide enough that the list shows every column whole.
    resize(ui::toPixels(QSize(10200, 3210)));

    txtSearchWithin_ = new QLineEdit(this);
    txtSearchWithin_->setObjectName(QStringLiteral("txtSearchWithin"));
    txtSearchWithin_->setGeometry(ui::toPixels(QRect(120, 120, 2655, 285)));
    cmdSearch_ = button(this, "cmdSearch", "S&earch", 2880, 120, 1215, 285);
    cboDisplay_ = new QComboBox(this);
    cboDisplay_->setObjectName(QStringLiteral("cboDisplay"));
    cboDisplay_->setGeometry(ui::toPixels(QRect(4200, 120, 2175, 315)));
    lsvReports_ = new QTreeWidget(this);
    lsvReports_->setObjectName(QStringLiteral("lsvReports"));
    lsvReports_->setGeometry(ui::toPixels(QRect(120, 720, 4575, 2415)));
    lsvReports_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lsvReports_->setStyleSheet(QStringLiteral("QTreeWidget { background: white; }"));
    // The columns are set up first because the loop below asks which of them are hidden; those
    // keep their width, so they do not come into view.
    ui::setUpReportList(lsvReports_, kColumns);
    for (int i = 0; i < static_cast<int>(kColumns.size()); ++i)
        if (!lsvReports_->isColumnHidden(i)) lsvReports_->setColumnWidth(i, ui::toPixels(kColumns[i].widthTwips));
    cmdView_ = button(this, "cmdView", "&View Report", 4920, 720, 1455, 375);
    cmdMark_ = button(this, "cmdMark", "&Mark as Read", 4920, 1200, 1455, 375);
    cmdBrowse_ = button(this, "cmdBrowse", "&Browse...", 4920, 1680, 1455, 375);
    cmdViewClaims_ = button(this, "cmdViewClaims", "View C&laim Batch", 4920, 2160, 1455, 375);
    cmdClose_ = button(this, "cmdClose", "&Close", 4920, 2760, 1455, 375);

    setTabOrder(lsvReports_, cmdClose_);
    setTabOrder(cmdClose_, cmdView_);
    setTabOrder(cmdView_, cmdMark_);
    setTabOrder(cmdMark_, cboDisplay_);
    setTabOrder(cboDisplay_, cmdBrowse_);
    setTabOrder(cmdBrowse_, cmdViewClaims_);
    setTabOrder(cmdViewClaims_, txtSearchWithin_);
    setTabOrder(txtSearchWithin_, cmdSearch_);

    connect(cmdSearch_, &QPushButton::clicked, this, &frmReports::cmdSearch_Click);
    connect(cmdView_, &QPushButton::clicked, this, &frmReports::cmdView_Click);
    connect(cmdMark_, &QPushButton::clicked, this, &frmReports::cmdMark_Click);
    connect(cmdBrowse_, &QPushButton::clicked, this, &frmReports::cmdBrowse_Click);
    connect(cmdViewClaims_, &QPushButton::clicked, this, &frmReports::cmdViewClaims_Click);
    connect(cmdClose_, &QPushButton::clicked, this, &frmReports::cmdClose_Click);
    connect(lsvReports_, &QTreeWidget::itemDoubleClicked, this, [this] { cmdView_Click(); });
    // Header sections count from 0 but the click handler takes columns from 1: section 0 arrives
    // as column 1.
    connect(lsvReports_->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { lsvReports_ColumnClick(section + 1); });

    // Form_Load
    shared_.HelpTopicID = kHelpTopic;
    qm::ui::setHelpTopic(this, kHelpTopic);
    // Picked up before the first fill, so that reports just registered are already in the list.
    CheckDownloadedReports(shared_.DataFolder, prompter_);
    cboDisplay_->addItem(QStringLiteral("View Unread Only"));
    cboDisplay_->addItem(QStringLiteral("View All"));
    cboDisplay_->setCurrentIndex(0);
    // The activated signal comes from the user's choice, not from setCurrentIndex, so the first
    // fill is called directly. It reads index 0 as "unread only", which is why the index is set
    // before it.
    cboDisplay_Click();
    connect(cboDisplay_, &QComboBox::activated, this, &frmReports::cboDisplay_Click);
    // One empty entry stands for "no temporary files"; closeEvent tests for more than one.
    shared_.TempFileList.assign(1, std::string());
}

ReportListContext frmReports::context() {
    return ReportListContext{shared_, settings_, prompter_, chooser_, handOvers_};
}

// Has to run before state_ is sorted, extended or repainted, because repainting selects what
// state_ says and would otherwise undo the user's latest selection. The resize gives each row
// exactly one flag.
void frmReports::takeSelection() {
    state_.selected = ui::selectedRows(lsvReports_);
    state_.selected.resize(state_.rows.size(), false);
}

void frmReports::repaintList() {
    // The cells are views into state_.rows, not copies, so state_ must stay unchanged until
    // fillReportList returns.
    std::vector<std::vector<std::string_view>> rows;
    for (const ReportListRow& row : state_.rows) {
        std::vector<std::string_view> cells;
        for (int i = 0; i <= 8; ++i) cells.emplace_back(row.cell(i));
        rows.push_back(std::move(cells));
    }
    ui::fillReportList(lsvReports_, rows, state_.selected, kColumns);
}

// Sorts a list of row positions and then rebuilds rows and flags together, so each selection stays
// with its report. Case is ignored and equal keys keep their order in both directions: b, A, a
// becomes A, a, b ascending and b, A, a descending.
void frmReports::applySort() {
    if (sortSubItem_ < 0) return;
    std::vector<std::size_t> order(state_.rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const int key = sortSubItem_;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const std::string& x = state_.rows[a].cell(key);
        const std::string& y = state_.rows[b].cell(key);
        // Descending swaps the operands instead of negating the result; a negated test would be
        // true for equal keys, which std::stable_sort does not allow.
        return ascending_ ? common::UCase(x) < common::UCase(y) : common::UCase(y) < common::UCase(x);
    });
    ReportListState sorted;
    for (std::size_t i : order) {
        sorted.rows.push_back(state_.rows[i]);
        sorted.selected.push_back(state_.isSelected(i));
    }
    state_ = std::move(sorted);
}

// Starts from an empty state, so the old selection is gone after a refill. The rows arrive in
// reading order, hence the sort before the repaint.
void frmReports::FillReportsListBox(const std::string& strSearchFor) {
    common::ErrorGuard guard(prompter_, "FillReportsListBox");
    state_ = {};
    guard.step(10, [&] {
        for (ReportListRow& row :
             responses::FillReportsListBox(shared_.DataFolder, cboDisplay_->currentIndex() == 0, strSearchFor))
            state_.append(std::move(row));
    });
    applySort();
    repaintList();
}

void frmReports::cboDisplay_Click() { FillReportsListBox(""); }

void frmReports::cmdSearch_Click() {
    const std::string text = ui::toCp1252(txtSearchWithin_->text());
    // An empty search text leaves the list as it is; it does not bring back the full list.
    if (text.empty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FillReportsListBox(text);
    QApplication::restoreOverrideCursor();
}

void frmReports::cmdView_Click() {
    takeSelection();
    ViewReports(context(), state_);
    // Row positions no longer match the reports, so the rows are not repainted but replaced.
    // Refilling with "" also ends a search, and the fill repaints by itself.
    if (state_.stale) {
        // Another workstation or window changed the reports: the list is read anew.
        FillReportsListBox("");
        return;
    }
    repaintList();
}

void frmReports::cmdMark_Click() {
    takeSelection();
    common::ErrorGuard guard(prompter_, "cmdMark_Click");
    // An abort ends the loop, but rows handled before it stay marked. Marked rows also stay in an
    // unread-only list until the next refill.
    for (std::size_t i = 0; i < state_.rows.size() && !guard.aborted(); ++i) {
        if (state_.isSelected(i))
            guard.step(10, [&] { markReportRead(shared_.DataFolder, state_.rows[i], common::DateTime::now()); });
    }
    repaintList();
}

void frmReports::cmdBrowse_Click() {
    const std::optional<std::string> chosen =
        chooser_.openFile({"", "Text Files (*.txt)|*.txt|All Files(*.*)|*.*", "", ""});
    if (!chosen || chosen->empty()) return;
    takeSelection();
    common::ErrorGuard guard(prompter_, "cmdBrowse_Click");
    // Registering comes first: if it throws, no row is appended for the file. The new row goes to
    // the end, whatever the current sort.
    guard.step(10, [&] {
        AddReportByHand(shared_.DataFolder, *chosen);
        state_.append(listRowOfFile(*chosen));
    });
    repaintList();
}

void frmReports::cmdViewClaims_Click() {
    takeSelection();
    ViewClaimBatch(context(), state_);
    repaintList();
}

void frmReports::cmdClose_Click() { ui::frameOf(this)->close(); }

void frmReports::lsvReports_ColumnClick(int column) {
    takeSelection();
    // The direction is shared by all columns and starts as false, so the first click sorts
    // ascending and the second descending, even on another column.
    sortSubItem_ = sortSubItemForColumn(column);
    ascending_ = !ascending_;
    applySort();
    repaintList();
}

void frmReports::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = ui::toTwips(width());
    const int h = ui::toTwips(height());
    // The rules are given for the outer size; the inner area is 165 x 480 twips smaller.
    const int outerW = w + 165;
    const int outerH = h + 480;
    // With an inner width of 10200 twips, outerW is 10365: the list is 8325 wide, the buttons
    // start at 8670 and the display box at 7950, and both end at 10125. Below the limit the box
    // would get a negative position, so nothing moves.
    if (outerW > 2415) {
        QRect r = lsvReports_->geometry();
        r.setLeft(ui::toPixels(120));
        // QRect::setLeft keeps the right edge and so changes the width; the width must be set
        // after it. The same holds for top and height below.
        r.setWidth(ui::toPixels(outerW - 2040));
        lsvReports_->setGeometry(r);
        for (QPushButton* b : {cmdBrowse_, cmdClose_, cmdMark_, cmdView_, cmdViewClaims_})
            b->move(ui::toPixels(outerW - 1695), b->y());
        cboDisplay_->move(ui::toPixels(outerW - 2415), cboDisplay_->y());
    }
    // An inner height of 3210 gives outerH 3690 and a list height of 2415, as in the constructor.
    if (outerH > 1275) {
        QRect r = lsvReports_->geometry();
        r.setTop(ui::toPixels(720));
        r.setHeight(ui::toPixels(outerH - 1275));
        lsvReports_->setGeometry(r);
    }
}

// Esc closes the window as Close does.
void frmReports::keyPressEvent(QKeyEvent* event) {
    // Qt flags keys of the numeric pad with KeypadModifier, which is ignored here; Esc with Shift,
    // Ctrl or Alt is passed on.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        cmdClose_Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmReports::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5 &&
        (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier) {
        // exec returns when the dialog closes, so it can live on the stack and borrow this
        // window's references.
        frmReadClaimFile dialog(chooser_, handOvers_, prompter_, this);
        dialog.exec();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void frmReports::closeEvent(QCloseEvent* event) {
    if (shared_.TempFileList.size() > 1) common::DeleteTempFiles(shared_);
    QWidget::closeEvent(event);
}

}  // namespace qm::responses
