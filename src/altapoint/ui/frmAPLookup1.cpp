/*
 * Shows a modal list of rows from a practice's data, which the user can sort, search and walk by
 * keyboard, and answers the first cell of the chosen row. The constructor builds the window and
 * restores the remembered sort order, and a short timer then runs the first list. Sorting and
 * typing build different commands, but both go through showRows, which queries either a connection
 * lent by the caller or one the dialog opens on a PostgreSQL server. answerCurrent stores the
 * answer before it closes the dialog, so the caller reads it after exec returns.
 */
#include "altapoint/ui/frmAPLookup1.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "platform/ui/child_window.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::altapoint {

namespace {

// Tries each value type in turn; a value that matches none of them, such as a null, becomes an
// empty cell. Text is trimmed here, and since answerCurrent reads the cell back, the answer
// carries no padding either.
QString cellText(const db::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v))
        return ui::fromCp1252(*s).trimmed();
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return QString::number(*n);
    if (const auto* d = std::get_if<double>(&v))
        return QString::number(*d);
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
    return {};
}

}  // namespace

// The connection is borrowed: only its address is kept, so it must outlive the dialog. With no
// server given, showRows never reopens it.
frmAPLookup1::frmAPLookup1(std::string kind, std::string statement, apdb::Connection& connection,
                           reg::Store& settings, dlg::Prompter& prompter, QWidget* parent)
    : frmAPLookup1(std::move(kind), std::move(statement), &connection, std::nullopt, settings, prompter, parent,
                   DetermineOrderField) {}

// Starts without a connection; the first runList makes showRows open one, which the dialog then
// owns. The caller supplies the mapping from sort caption to column.
frmAPLookup1::frmAPLookup1(std::string kind, std::string statement, PostgresSource server, reg::Store& settings,
                           dlg::Prompter& prompter, QWidget* parent, OrderField orderField)
    : frmAPLookup1(std::move(kind), std::move(statement), nullptr, std::move(server), settings, prompter, parent,
                   std::move(orderField)) {}

frmAPLookup1::frmAPLookup1(std::string kind, std::string statement, apdb::Connection* connection,
                           std::optional<PostgresSource> server, reg::Store& settings, dlg::Prompter& prompter,
                           QWidget* parent, OrderField orderField)
    : QDialog(parent), kind_(std::move(kind)), statement_(std::move(statement)), connection_(connection),
      server_(std::move(server)), orderField_(std::move(orderField)), settings_(settings), prompter_(prompter) {
    setObjectName(QStringLiteral("frmAPLookup1"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto* lblFind = new QLabel(tr("Find:"), this);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    txtSearchFor_ = new QLineEdit(this);
    txtSearchFor_->setObjectName(QStringLiteral("txtSearchFor"));
    auto* lblSortBy = new QLabel(tr("Sort By:"), this);
    lblSortBy->setObjectName(QStringLiteral("lblSortBy"));
    cboSortBy_ = new QComboBox(this);
    cboSortBy_->setObjectName(QStringLiteral("cboSortBy"));
    dtaGrid_ = new QTableWidget(this);
    dtaGrid_->setObjectName(QStringLiteral("dtaGrid"));
    dtaGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dtaGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    dtaGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    dtaGrid_->verticalHeader()->hide();
    cmdOK_ = new QPushButton(tr("&OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel_ = new QPushButton(tr("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* b : {cmdOK_, cmdCancel_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // Positions and sizes are given in twips. A widget grows to its size hint when the converted
    // size is smaller, so a larger font does not cut off its text.
    auto place = [](QWidget* w, int l, int t, int wd, int h) {
        const QRect r = ui::toPixels(QRect(l, t, wd, h));
        w->setGeometry(r.x(), r.y(), std::max(r.width(), w->sizeHint().width()),
                       std::max(r.height(), w->sizeHint().height()));
    };
    place(lblFind, 600, 200, 495, 255);
    txtSearchFor_->setGeometry(ui::toPixels(QRect(1080, 120, 1695, 285)).adjusted(0, 0, 0, 4));
    lblSortBy->move(std::max(ui::toPixels(3000), txtSearchFor_->geometry().right() + 12), ui::toPixels(200));
    lblSortBy->resize(std::max(ui::toPixels(855), lblSortBy->sizeHint().width()), lblSortBy->sizeHint().height());
    cboSortBy_->setGeometry(lblSortBy->geometry().right() + 8, ui::toPixels(120), ui::toPixels(2055),
                            std::max(ui::toPixels(315), cboSortBy_->sizeHint().height()));
    dtaGrid_->setGeometry(ui::toPixels(QRect(240, 600, 7335, 2895)));
    const int buttonsLeft = dtaGrid_->geometry().right() + ui::toPixels(105) + ui::toPixels(50);
    const QSize button(std::max(ui::toPixels(1195), cmdCancel_->sizeHint().width()),
                       std::max(ui::toPixels(350), cmdCancel_->sizeHint().height()));
    cmdOK_->setGeometry(QRect(QPoint(buttonsLeft, ui::toPixels(560)), button));
    cmdCancel_->setGeometry(QRect(QPoint(buttonsLeft, cmdOK_->geometry().bottom() + ui::toPixels(50)), button));
    setFixedSize(std::max(ui::toPixels(9075), cmdOK_->geometry().right() + ui::toPixels(120)), ui::toPixels(3585));
    setTabOrder(txtSearchFor_, cboSortBy_);
    setTabOrder(cboSortBy_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);

    ui::centreOnScreen(this);

    // known_ is set only for a kind that has a definition. Without it the sort box stays empty and
    // runList, sortChosen and search send no query.
    if (const auto k = FindLookupKind(kind_)) {
        known_ = true;
        setWindowTitle(QString::fromStdString(k->caption));
        // While this is set sortChosen returns at once, so filling the box can neither store a
        // choice nor start a query.
        filling_ = true;
        for (const auto& choice : k->sortChoices)
            cboSortBy_->addItem(QString::fromStdString(choice));
        const auto routines = common::RegistryRoutines::at(settings_, common::kApplicationSettings);
        routines.CreateKey();
        const int remembered = routines.getNumber(kind_, 0);
        // The stored number is checked against the choices of this kind: with three of them, 0 to
        // 2 are selected, while 3 or -1 leaves the box with no selection.
        cboSortBy_->setCurrentIndex(remembered >= 0 && remembered < cboSortBy_->count() ? remembered : -1);
        filling_ = false;
    }
    // A key press goes first to the control that has the focus, so the filter must sit on each of
    // them as well as on the dialog for the keys to work everywhere.
    for (QWidget* w : {static_cast<QWidget*>(txtSearchFor_), static_cast<QWidget*>(cboSortBy_),
                       static_cast<QWidget*>(dtaGrid_), static_cast<QWidget*>(cmdOK_),
                       static_cast<QWidget*>(cmdCancel_)})
        w->installEventFilter(this);
    installEventFilter(this);

    // activated and textEdited fire for the user's actions only, so changes made by code do not
    // start a query through them.
    connect(cboSortBy_, &QComboBox::activated, this, &frmAPLookup1::sortChosen);
    connect(txtSearchFor_, &QLineEdit::textEdited, this, &frmAPLookup1::search);
    connect(cmdOK_, &QPushButton::clicked, this, [this] { answerCurrent(true); });
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(dtaGrid_, &QTableWidget::cellDoubleClicked, this, [this] { answerCurrent(false); });
    // The delay lets the event loop start before the first query runs. Passing this as context
    // cancels the call if the dialog is destroyed first.
    QTimer::singleShot(5, this, [this] { runList(); });
}

std::string frmAPLookup1::sortColumn() const { return orderField_(ui::toCp1252(cboSortBy_->currentText())); }

// Runs the command and refills the grid. With reconnect set, a server-backed dialog opens a fresh
// connection first; search passes false so that each keystroke reuses the open one. An early
// return leaves only the lambda, so the override cursor is still restored.
void frmAPLookup1::showRows(const apdb::Command& command, const char* procedure, bool reconnect) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    common::ErrorGuard guard(prompter_, procedure);
    guard.step(10, [&] {
        if (server_ && reconnect) {
            own_.reset();
            // Cleared together with own_, because it pointed at the connection just destroyed. If
            // the open fails, a later search finds null instead of a dangling pointer.
            connection_ = nullptr;
            own_ = server_->open(ap7::serverSettings(server_->shared, server_->shared.PGLastDatabase));
            connection_ = own_.get();
        }
        if (!connection_)
            return;  // no list has been read from the server yet
        // The query runs before the grid is cleared, so if it throws, the previous rows stay on
        // show.
        const db::RowSet rows = connection_->query(server_ ? LowerCaseNames(command) : command);
        dtaGrid_->clear();
        dtaGrid_->setColumnCount(static_cast<int>(rows.columns.size()));
        QStringList headings;
        for (const auto& c : rows.columns)
            headings << ui::fromCp1252(c);
        dtaGrid_->setHorizontalHeaderLabels(headings);
        dtaGrid_->setRowCount(static_cast<int>(rows.rows.size()));
        for (std::size_t r = 0; r < rows.rows.size(); ++r)
            for (std::size_t c = 0; c < rows.columns.size(); ++c)
                dtaGrid_->setItem(static_cast<int>(r), static_cast<int>(c),
                                  new QTableWidgetItem(cellText(rows.rows[r][c])));
        // Making the first row current lets Enter answer at once. With an empty result there is no
        // current row, and answerCurrent rejects.
        if (!rows.rows.empty())
            dtaGrid_->setCurrentCell(0, 0);
    });
    QApplication::restoreOverrideCursor();
}

// Lists by the chosen sort column without using the search text, then returns the focus to the
// search box even when no query was run.
void frmAPLookup1::runList() {
    const std::string column = sortColumn();
    if (known_ && !column.empty())
        showRows(LookupListCommand(statement_, column), "tmrRunOnOpen_Timer", true);
    txtSearchFor_->setFocus();
}

void frmAPLookup1::sortChosen(int index) {
    if (filling_ || !known_)
        return;
    if (index >= 0) {
        // The position is stored under the kind's name, so each kind remembers its own order.
        // Reordering a kind's sort choices would change what a stored number selects.
        const auto routines = common::RegistryRoutines::at(settings_, common::kApplicationSettings);
        routines.SetRegistryValue(kind_, std::int32_t{index}, reg::ValueType::DWord);
    }
    runList();
}

void frmAPLookup1::search(const QString& text) {
    const std::string column = sortColumn();
    if (!known_ || column.empty())
        return;
    showRows(LookupSearchCommand(statement_, column, ui::toCp1252(text)), "txtSearchFor_Change", false);
}

// The answer is always column 0, whatever the sort column, so the statement must select the code
// first. OK and Enter turn "ab1" into "AB1"; a double click keeps it as shown.
void frmAPLookup1::answerCurrent(bool upperCase) {
    const int row = dtaGrid_->currentRow();
    const QTableWidgetItem* item = row >= 0 ? dtaGrid_->item(row, 0) : nullptr;
    if (!item) {
        answer_.clear();
        reject();
        return;
    }
    const std::string text = ui::toCp1252(item->text());
    answer_ = upperCase ? common::UCase(text) : text;
    accept();
}

// Returning true swallows the key; returning false lets the focused control handle it too.
bool frmAPLookup1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    switch (key) {
    case Qt::Key_Escape:
        answer_.clear();
        reject();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        answerCurrent(true);
        return true;
    case Qt::Key_Home:
        if (dtaGrid_->rowCount() > 0)
            dtaGrid_->setCurrentCell(0, 0);
        // Home selects the first row from any control but is swallowed only in the grid, so in the
        // search box it still moves the caret.
        return watched == dtaGrid_;
    case Qt::Key_Up:
        if (dtaGrid_->currentRow() > 0)
            dtaGrid_->setCurrentCell(dtaGrid_->currentRow() - 1, std::max(0, dtaGrid_->currentColumn()));
        // The arrows walk the grid while the focus stays in the search box; the sort box also
        // receives them, to step through its own choices.
        return watched != cboSortBy_;
    case Qt::Key_Down:
        // With no current row, -1 + 1 gives 0 and the first row is selected; on the last of three
        // rows, 2 + 1 is not below 3 and nothing moves.
        if (dtaGrid_->currentRow() + 1 < dtaGrid_->rowCount())
            dtaGrid_->setCurrentCell(dtaGrid_->currentRow() + 1, std::max(0, dtaGrid_->currentColumn()));
        return watched != cboSortBy_;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

// Blocks until the dialog closes. A cancelled dialog and a chosen row with an empty first cell
// both return an empty string, so the caller cannot tell them apart.
std::string LookUpCode(const std::string& kind, const std::string& statement, apdb::Connection& connection,
                       reg::Store& settings, dlg::Prompter& prompter, QWidget* parent) {
    frmAPLookup1 dialog(kind, statement, connection, settings, prompter, parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.answer();
}

}  // namespace qm::altapoint
