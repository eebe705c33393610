/*
 * Reads the selected claims over the practice connection, shows them in a table where claims can
 * be excluded, and passes the result to the hand-over callback. The constructor copies the
 * practice choice from the shared values and queues fill(), which runs the query and loads grid_.
 * The table is only a picture of grid_: toggleRow() changes grid_ first, then draw() and
 * showCount() repaint from it. next() restores the practice choice, takes the selection hold,
 * writes the batch table, sets the queue and gives the connection away, in that order.
 */
#include "altapoint/ui/frmAPPreviewClaims.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "altapoint/batch_table.h"
#include "altapoint/selection_hold.h"
#include "common/registry_routines.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::altapoint {

namespace {

constexpr const char* kCaption = "Direct Zararudoru Ririvo Preview";
// toggleRow() shows these texts when grid_ refuses to change a row: the first pair for
// RefusedNoPayerId, the second for RefusedApostrophe.
constexpr const char* kNoPayerTitle = "Not enough information to include this claim!";
constexpr const char* kNoPayerText =
    "Unfortunately, we are unable to include this claim in our zararudoru ririvo batch. This claim was automatically "
    "excluded by the system due to a missing Payer ID number, which must be placed in AltaPoint in the Insurance "
    "record of the insurance company for this claim. Without an electronic payer ID, we would be unable to route "
    "this claim to the appropriate payer.";
constexpr const char* kApostropheTitle = "Unprocessable chart number detected!";
constexpr const char* kApostropheText =
    "Unfortunately, we are unable to include this claim in our zararudoru ririvo batch. This claim was automatically "
    "excluded by the system due to the fact that we detected an unprocessable chart number. Though AltaPoint will "
    "allow almost any character in a chart, the Quillmark cannot accept chart nubmers that contain an apostrophe, as "
    "this character will not allow the Quillmark program to properly process the claim.";

// Cells hold Windows-1252 bytes. Read as Latin-1, bytes 0x80 to 0x9F would become control codes;
// 0x80, for one, is the euro sign.
QString text(const std::string& bytes) { return ui::fromCp1252(bytes); }

}  // namespace

frmAPPreviewClaims::frmAPPreviewClaims(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                                       std::unique_ptr<apdb::Connection> connection, HandOver handOver,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window),
      shared_(shared),
      settings_(settings),
      prompter_(prompter),
      connection_(std::move(connection)),
      handOver_(std::move(handOver)),
      practice_(PracticeChoice::of(shared)) {
    setObjectName(QStringLiteral("frmAPPreviewClaims"));
    setWindowTitle(QString::fromLatin1(kCaption));
    // close() deletes the window later, from the event loop, so a method may still return normally
    // after calling it. The window must be created with new, and pointers kept elsewhere go stale
    // once it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* lblPreviewHeader = new QLabel(QString::fromLatin1(kCaption), this);
    lblPreviewHeader->setObjectName(QStringLiteral("lblPreviewHeader"));
    lblPreviewHeader->setAlignment(Qt::AlignCenter);
    QFont big = lblPreviewHeader->font();
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setBold(true);
    lblPreviewHeader->setFont(big);
    lblPreviewHeader->setStyleSheet(QStringLiteral("color: rgb(0, 0, 192);"));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    auto* lblInstructions = new QLabel(
        tr("Below are the claims that we have selected from your practice based on the criteria you gave on the "
           "previous screen. You may accept the entire batch as is by simply pressing the <Next> button, or you may "
           "choose to exclude any of these claims by clicking the <Exclude> checkbox next to the claim."),
        this);
    lblInstructions->setObjectName(QStringLiteral("lblInstructions"));
    // The text contains <Next> and <Exclude>, which must show as written and not be taken for
    // markup tags.
    lblInstructions->setTextFormat(Qt::PlainText);
    lblInstructions->setWordWrap(true);

    flxGrid_ = new QTableWidget(0, kPreviewColumns, this);
    flxGrid_->setObjectName(QStringLiteral("flxGrid"));
    flxGrid_->verticalHeader()->hide();
    flxGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flxGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    flxGrid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    flxGrid_->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: rgb(192, 192, 255); font-weight: bold; }"));
    // The filter sees key presses before the table does; eventFilter() uses this to make Space
    // toggle a row.
    flxGrid_->installEventFilter(this);
    connect(flxGrid_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 0)
            toggleRow(row);
        else
            showCount();
    });

    lblClaimCount_ = new QLabel(this);
    lblClaimCount_->setObjectName(QStringLiteral("lblClaimCount"));
    lblClaimCount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = lblClaimCount_->font();
    bold.setBold(true);
    lblClaimCount_->setFont(bold);
    progbar_ = new QProgressBar(this);
    progbar_->setObjectName(QStringLiteral("progbar"));
    progbar_->hide();
    ckShowDetail_ = new QCheckBox(tr("Show Detail"), this);
    ckShowDetail_->setObjectName(QStringLiteral("ckShowDetail"));
    // Uses clicked, not toggled: fill() sets the box with setChecked(), which does not emit
    // clicked, so a fill cannot start another fill.
    connect(ckShowDetail_, &QCheckBox::clicked, this, [this] { showDetailClicked(); });
    lblCurrentAction_ = new QLabel(tr("Loading Selected Claims"), this);
    lblCurrentAction_->setObjectName(QStringLiteral("lblCurrentAction"));
    cmdCancel_ = new QPushButton(tr("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdNext_ = new QPushButton(tr("&Next"), this);
    cmdNext_->setObjectName(QStringLiteral("cmdNext"));
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(cmdNext_, &QPushButton::clicked, this, [this] { next(); });

    auto* status = new QHBoxLayout;
    status->addWidget(progbar_, 1);
    status->addWidget(lblClaimCount_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ckShowDetail_);
    buttons->addWidget(lblCurrentAction_, 1);
    buttons->addWidget(cmdCancel_);
    buttons->addWidget(cmdNext_);
    const QSize button(ui::toPixels(1575), ui::toPixels(375));
    for (QPushButton* b : {cmdCancel_, cmdNext_})
        b->setMinimumSize(button.expandedTo(b->sizeHint()));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPreviewHeader);
    layout->addWidget(line);
    layout->addWidget(lblInstructions);
    layout->addWidget(flxGrid_, 1);
    layout->addLayout(status);
    layout->addLayout(buttons);
    resize(ui::toPixels(QSize(9240, 5985)).expandedTo(sizeHint()));

    // The zero timer leaves the caller time to call setAltaPoint7() after construction, as long as
    // it does so before control returns to the event loop.
    QTimer::singleShot(0, this, [this] { fill(); });
}

void frmAPPreviewClaims::setAltaPoint7(AltaPoint7 variant) {
    ap7_ = std::move(variant);
    // raiseOpenPull() finds windows by object name, so a name set here has to be in its list too.
    setObjectName(QStringLiteral("frmAP7PreviewClaims"));
}

// Loads everything afresh: settings, headers, claims. Exclusions made by hand are held in grid_,
// which is cleared here, so they do not carry over when Show Detail runs the fill again.
void frmAPPreviewClaims::fill() {
    const auto routines = common::RegistryRoutines::at(settings_, common::kApplicationSettings);
    detail_ = routines.getNumber("CK_SHOW_DETAIL", 1) != 0;
    ckShowDetail_->setChecked(detail_);
    grid_.clear();
    flxGrid_->setRowCount(0);
    // Next hands over the claims shown: none until they are.
    cmdNext_->setEnabled(false);
    const auto headers = PreviewGrid::headers(detail_);
    const auto widths = PreviewGrid::widths(detail_);
    for (int c = 0; c < kPreviewColumns; ++c) {
        flxGrid_->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(headers[c].c_str())));
        // A width of 1 or less marks a column as hidden. Other widths are converted to pixels but
        // never fall below the header text plus 24: a header 70 pixels wide gets at least 94.
        flxGrid_->setColumnHidden(c, widths[c] <= 1);
        if (widths[c] > 1)
            flxGrid_->setColumnWidth(c, std::max(ui::toPixels(widths[c]),
                                                 flxGrid_->horizontalHeader()->fontMetrics().horizontalAdvance(
                                                     QString::fromLatin1(headers[c].c_str())) + 24));
    }

    lblCurrentAction_->setStyleSheet(QString());
    lblCurrentAction_->setText(tr("Loading Selected Claims"));
    db::RowSet lines;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The three parts are joined with nothing between them, so any space they need must be
        // inside them. The values travel separately as parameters.
        lines = connection_->query(
            {practice_.lineSelect + practice_.lineWhere + practice_.orderBy, practice_.lineParams});
    } catch (const std::exception& e) {
        // Override cursors stack, so each path needs exactly one restore. It comes before the
        // message box, which would otherwise show the wait cursor.
        QApplication::restoreOverrideCursor();
        // The status line no longer says the claims are being loaded.
        lblCurrentAction_->setStyleSheet(QStringLiteral("color: red;"));
        lblCurrentAction_->setText(tr("The claims could not be read"));
        // A service line whose value cannot be read: the bills are named.
        const std::string bills =
            ap7_.carrierOf ? std::string() : BillsWithUnreadableLines(practice_.apDataFolder, practice_.practicePrefix);
        // The bills are looked up only when no carrierOf is set, that is, outside the AltaPoint 7
        // preview, and the second sentence appears only if some were found.
        prompter_.messageBox(std::string("The claims could not be read from the practice: ") + e.what() +
                                 (bills.empty() ? std::string() : "\r\nThe service lines of these bills cannot be read; "
                                                                  "correct them in AltaPoint:" + bills),
                             "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Critical);
        // The window stays open with Next disabled; clicking Show Detail runs the query again.
        return;
    }
    QApplication::restoreOverrideCursor();
    // A claim the practice holds in letters the program cannot write is
    // named and left out; the others go on.
    if (const std::string leftOut = LeaveOutUnreadableClaims(lines, connection_->rowsWithUnreadableText());
        !leftOut.empty())
        prompter_.messageBox(leftOut, "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
    // Tested after the unreadable claims are taken out, so a selection made up only of those also
    // ends here, after both messages.
    if (lines.rows.empty()) {
        prompter_.messageBox("There were no claims to pull that met the criteria you specified", "Nothing to Pull",
                             dlg::Buttons::OKOnly, dlg::Icon::None);
        connection_->close();
        close();
        return;
    }
    bool missingPayer = false;
    try {
        missingPayer = grid_.fill(lines, detail_, ap7_.carrierOf);
    } catch (const std::exception& e) {
        prompter_.messageBox(e.what(), "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Critical);
    }
    lblCurrentAction_->clear();
    lblCurrentAction_->setStyleSheet(QString());
    if (missingPayer) {
        lblCurrentAction_->setStyleSheet(QStringLiteral("color: red;"));
        lblCurrentAction_->setText(tr("*Some claims excluded due to missing payer IDs"));
    }
    draw();
    showCount();
    // The one place that enables Next: the early returns above leave it off.
    cmdNext_->setEnabled(!grid_.rows().empty());
}

// Rebuilds each cell from grid_. Table row r is always grid row r, which is why a clicked row
// number can go straight to grid_.toggle(). setItem() takes ownership of the new item and deletes
// the one it replaces.
void frmAPPreviewClaims::draw() {
    const auto& rows = grid_.rows();
    flxGrid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const PreviewRow& row = rows[r];
        for (int c = 0; c < kPreviewColumns; ++c) {
            auto* item = new QTableWidgetItem;
            if (c == ColExclude) {
                // The kept mark is drawn as an empty box, the excluded one as a crossed box.
                const std::string& mark = row.cells[c];
                // A cell with neither mark stays blank.
                item->setText(mark == kKeptMark ? QString(QChar(0x2610)) : mark == kExcludedMark ? QString(QChar(0x2612)) : QString());
                item->setTextAlignment(Qt::AlignCenter);
                // The raw mark is kept beside the drawn symbol, so the state can be read from the
                // item without comparing symbols.
                item->setData(Qt::UserRole, text(mark));
                if (row.struck)
                    item->setForeground(Qt::red);
            } else {
                item->setText(text(row.cells[c]));
                // Only the columns up to ColProvider are struck out; the later ones keep their
                // plain look.
                if (row.struck && c <= ColProvider) {
                    QFont f = item->font();
                    f.setStrikeOut(true);
                    item->setFont(f);
                    item->setForeground(Qt::red);
                }
            }
            flxGrid_->setItem(r, c, item);
        }
    }
}

void frmAPPreviewClaims::showCount() {
    lblClaimCount_->setText(tr("Total Claims Selected: %1").arg(grid_.selectedCount()));
}

// grid_ decides whether the row may change. A refusal explains itself and leaves the table as it
// was, Nothing only refreshes the count, and other outcomes redraw the whole table.
void frmAPPreviewClaims::toggleRow(int row) {
    switch (grid_.toggle(row)) {
    case PreviewGrid::Toggle::RefusedNoPayerId:
        prompter_.messageBox(kNoPayerText, kNoPayerTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
        return;
    case PreviewGrid::Toggle::RefusedApostrophe:
        prompter_.messageBox(kApostropheText, kApostropheTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
        return;
    case PreviewGrid::Toggle::Nothing:
        showCount();
        return;
    default:
        break;
    }
    draw();
    // Set after draw(), and to the row grid_ reports, which need not be the one passed in. Column
    // 0 lets the next Space toggle again.
    flxGrid_->setCurrentCell(grid_.currentRow(), 0);
    showCount();
}

bool frmAPPreviewClaims::eventFilter(QObject* watched, QEvent* event) {
    // With no current cell the column is -1, so Space passes through to the table. Returning true
    // keeps the table from also acting on the key.
    if (watched == flxGrid_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && flxGrid_->currentColumn() == 0) {
        toggleRow(flxGrid_->currentRow());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmAPPreviewClaims::showDetailClicked() {
    const auto routines = common::RegistryRoutines::at(settings_, common::kApplicationSettings);
    routines.SetRegistryValue("CK_SHOW_DETAIL", std::int32_t{ckShowDetail_->isChecked() ? 1 : 0},
                              reg::ValueType::DWord);
    // fill() reads the setting back from the store, not from the check box, so the value has to be
    // written first.
    fill();
}

bool frmAPPreviewClaims::raiseOpenPull() {
    static const QStringList names = {QStringLiteral("frmAPGetClaims"), QStringLiteral("frmAP7GetClaims"),
                                      QStringLiteral("frmAPPreviewClaims"), QStringLiteral("frmAP7PreviewClaims")};
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Hidden windows do not count, so a preview that next() has hidden for its hand-over no
        // longer blocks a new pull.
        if (!names.contains(w->objectName()) || !w->isVisible())
            continue;
        w->raise();
        w->activateWindow();
        return true;
    }
    return false;
}

void frmAPPreviewClaims::cancel() {
    // Needs connection_ to be still owned here, so it must not run after next() has moved it out.
    // The title bar's close box skips this method; the connection then goes with the window.
    connection_->close();
    close();
}

void frmAPPreviewClaims::next() {
    if (grid_.rows().empty())
        return;  // nothing was read: nothing to hand over
    // Comes first because the hold and WriteBatchTable() both work from the shared values, which
    // may have been set for another practice since this window opened.
    practice_.restore(shared_);
    // No workstation rewrites the selection another one's generator reads:
    // the runs are held before the table is written, until the generator
    // and its batch run take them over.
    const SelectionHold hold = TakeSelectionHold(shared_);
    // A non-empty refusal means the runs were not held, so nothing is written and the claims stay
    // on screen for another try. hold is a named local so that it lasts through the write and the
    // handOver_ call.
    if (!hold.refusal.empty()) {
        prompter_.messageBox(hold.refusal, "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return;
    }
    try {
        if (ap7_.writeBatch)
            ap7_.writeBatch(grid_);
        else
            WriteBatchTable(*connection_, shared_.APDataFolder, grid_);
    } catch (const std::exception& e) {
        prompter_.messageBox(std::string("The selected claims could not be handed over: ") + e.what(), "Quillmark",
                             dlg::Buttons::OKOnly, dlg::Icon::Critical);
        // The queue is not yet touched and the window is still visible, so Next can be pressed
        // again.
        return;
    }
    hide();
    // Cleared first, so the entry added below is the only one the batch run finds.
    shared_.ClaimFileQueue.clear();
    common::ClaimFileRow queued;
    queued.carrierAbbr = "ZZ";
    queued.fullPath = "APDDL";
    shared_.ClaimFileQueue.add(queued);
    if (handOver_)
        handOver_(std::move(connection_));
    // Runs after handOver_ returns. Closing a window that is already hidden still deletes it, and
    // connection_ is null by now if it was handed over.
    close();
}

}  // namespace qm::altapoint
