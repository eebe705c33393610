// The shared values come before any Qt header.
#include "common/shared_values.h"

#include "batch/ui/frmStatus.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include "batch/outbox.h"
#include "batch/outbox_slide.h"
#include "platform/ui/pick_child_window.h"
#include "platform/ui/twips.h"

#include <algorithm>

namespace qm::batch {

namespace {

// Shows the outbox as a list and has its files sent, by button or by countdown. controller_ holds
// the rows and the countdown state; list changes come back through the render() callback, and
// syncCountdown() copies the labels after calls that may alter them. The window opens in a corner
// of the area, slides in timer steps once enableMoveToCtr() is called, and on arrival settles and
// may start the countdown. frmStatusHost, at the end, loads the window on demand and treats a
// closed one as gone.
constexpr const char* kReadyText =
    "Please SELECT the file(s) that you wish to transmit at this time, by clicking on that file once. To "
    "Deselect a file, simply click it again.Then choose the transmit selected button. (Or you may choose to "
    "transmit all files by selecting the Transmit All button)";

// The order has to match that of row.fields, as render() passes the fields on by position: column
// 4, Claim File, takes field(4), which rowIdentity() also reads. Moving a column here alone would
// put values under the wrong headings.
const std::vector<ListColumn>& columns() {
    static const std::vector<ListColumn> list = {
        {"Batch", 800},
        {"Destination Payer", 1440},
        {"Carrier Abbreviation", 0},
        {"Claim Status", 1800},
        {"Claim File", 0},
        {"Claim Count", 1000},
        {"Claim $", 1500},
        {"Auto Send", 0},
        {"BBSPhone", 0},
        {"Protocol", 0},
        {"Emulation", 0},
        {"Sent", 0},
        {"FileFormat", 0},
    };
    return list;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, QRect place) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(place);
    b->setAutoDefault(false);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, QRect place) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(place);
    return l;
}

}  // namespace

// One object serves the whole program and is passed to the controller of each window, so what it
// holds outlasts a closed window.
OutBoxMemory& frmStatus::memory() {
    static OutBoxMemory kept;
    return kept;
}

frmStatus::frmStatus(QMdiArea* area, common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                     OutBoxPort& port)
    : area_(area), controller_(shared, settings, prompter, port, memory()) {
    setObjectName(QStringLiteral("frmStatus"));
    setWindowTitle(QStringLiteral("Out-Box"));

    lblReady_ = label(this, "lblReady", QString::fromLatin1(kReadyText), twipsRect(120, 0, 5775, 855));
    lblReady_->setWordWrap(true);
    // The list below is laid over this label's place at first; tmrMoveToCtr_Timer() shows the
    // label and moves the list down once the slide is over.
    lblReady_->hide();

    lsvReadyFiles_ = new QTreeWidget(this);
    lsvReadyFiles_->setObjectName(QStringLiteral("lsvReadyFiles"));
    lsvReadyFiles_->setGeometry(twipsRect(0, 0, 5775, 1695));
    lsvReadyFiles_->setSelectionMode(QAbstractItemView::SingleSelection);
    setUpReportList(lsvReadyFiles_, columns());
    lsvReadyFiles_->installEventFilter(this);
    connect(lsvReadyFiles_, &QTreeWidget::itemClicked, this, &frmStatus::lsvReadyFiles_Click);
    connect(lsvReadyFiles_->header(), &QHeaderView::sectionClicked, this, &frmStatus::lsvReadyFiles_ColumnClick);

    label(this, "Image1", QString(), twipsRect(6000, 0, 1665, 675));
    connect(button(this, "cmdXmitAll", "Transmit &All", twipsRect(6000, 720, 1695, 375)), &QPushButton::clicked, this,
            &frmStatus::cmdXmitAll_Click);
    connect(button(this, "cmdNext", "Transmit S&elected", twipsRect(6000, 1200, 1695, 375)), &QPushButton::clicked,
            this, &frmStatus::cmdNext_Click);
    connect(button(this, "cmdDiscard", "&Discard Selected", twipsRect(6000, 1680, 1695, 375)), &QPushButton::clicked,
            this, &frmStatus::cmdDiscard_Click);
    connect(button(this, "cmdCancel", "&Close", twipsRect(6000, 2160, 1695, 375)), &QPushButton::clicked, this,
            &frmStatus::cmdCancel_Click);

    lblAutoXmit_ = label(this, "lblAutoXmit", QString(), twipsRect(120, 2700, 7455, 255));
    lblSeconds_ = label(this, "lblSeconds", QString(), twipsRect(5040, 2685, 255, 255));
    lblStopAutoTransmit_ = label(this, "lblStopAutoTransmit",
                                 QStringLiteral("To stop this timer and the automatic transmission, click anywhere."),
                                 twipsRect(120, 3000, 7575, 255));
    // The seconds overlap the caption label and would be hidden if that were on top.
    lblSeconds_->raise();

    tmrCountdown_ = new QTimer(this);
    tmrCountdown_->setObjectName(QStringLiteral("tmrCountdown"));
    tmrCountdown_->setInterval(1000);
    connect(tmrCountdown_, &QTimer::timeout, this, &frmStatus::tmrCountdown_Timer);
    tmrMoveToCtr_ = new QTimer(this);
    tmrMoveToCtr_->setObjectName(QStringLiteral("tmrMoveToCtr"));
    tmrMoveToCtr_->setInterval(1);
    connect(tmrMoveToCtr_, &QTimer::timeout, this, &frmStatus::tmrMoveToCtr_Timer);

    // Form_Load.
    controller_.setListChanged([this] { render(); });
    // The callback is set before this, so that a change reported during loading already reaches
    // render(). The widgets must exist by now too, since render() and syncCountdown() write to
    // them.
    controller_.load();
    syncCountdown();
    resize(ui::toPixels(kDesignClientWidthTwips), ui::toPixels(kLoadedHeightTwips));
    showChildWindow(area_, this);
    QWidget* frame = frameOf(this);
    // The frame's extra width can be measured only now that the window is shown in it. It is added
    // to the client width, while the height constant is used as the outer height as it stands.
    const int frameWidth = frame->width() - width();
    setOuterTwips(kDesignClientWidthTwips + ui::toTwips(frameWidth), kLoadedHeightTwips);
    if (area_) {
        const int clientWidth = ui::toTwips(area_->viewport()->width());
        const int clientHeight = ui::toTwips(area_->viewport()->height());
        const QRect place = placeTwips();
        // This puts the window in the bottom right corner: with a client width of 15000 twips and
        // a window of 8000, the left edge is 7000 less the margin.
        frame->move(ui::toPixels(QPoint(clientWidth - place.width() - kCornerMarginTwips,
                                        clientHeight - place.height() - kCornerMarginTwips)));
    }
}

// The cast is needed only because frameOf() is called with a non-const pointer; the frame's
// geometry is just read.
QRect frmStatus::placeTwips() const { return ui::toTwips(frameOf(const_cast<frmStatus*>(this))->geometry()); }

// Only the program changes the size; the user cannot drag it.
void frmStatus::setOuterTwips(int width, int height) {
    frameOf(this)->setFixedSize(ui::toPixels(QSize(width, height)));
}

void frmStatus::refresh() { controller_.resort(); }

namespace {

// Item data role in which render() leaves each row's identity, so that the next render() can tell
// which row an old item stood for.
constexpr int kIdentityRole = Qt::UserRole + 1;

// What a list row is known by through a re-sort or a reload: its key, else
// its file; "" for a row that has neither yet.
QString rowIdentity(const intake::OutboxRow& row) {
    // The prefixes keep keys and files apart: key "12" gives "K12", while file "12" on a row
    // without a key gives "F12".
    if (!row.key.empty()) return QStringLiteral("K") + QString::fromLatin1(row.key.data(), static_cast<qsizetype>(row.key.size()));
    if (!row.field(4).empty()) return QStringLiteral("F") + QString::fromLatin1(row.field(4).data(), static_cast<qsizetype>(row.field(4).size()));
    return {};
}

}  // namespace

// Works in three steps: read highlight and current row from the old items, find them again among
// the controller's rows, then refill the tree and store the new identities. If "K7" was selected
// in row 2 and a sort has moved it to row 0, selected[0] becomes true.
void frmStatus::render() {
    // The highlight and the current row follow their rows wherever the
    // list puts them; a row known by nothing keeps its place.
    QSet<QString> selectedIds;
    std::vector<bool> selectedAt;
    QString currentId;
    int currentAt = -1;
    for (int i = 0; i < lsvReadyFiles_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lsvReadyFiles_->topLevelItem(i);
        const QString id = item->data(0, kIdentityRole).toString();
        selectedAt.push_back(id.isEmpty() && item->isSelected());
        if (!id.isEmpty() && item->isSelected()) selectedIds.insert(id);
        if (item == lsvReadyFiles_->currentItem()) {
            currentId = id;
            currentAt = i;
        }
    }
    const std::vector<intake::OutboxRow>& rows = controller_.list().rows();
    std::vector<bool> selected(rows.size(), false);
    std::vector<QString> ids;
    int current = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ids.push_back(rowIdentity(rows[i]));
        const int at = static_cast<int>(i);
        if (ids.back().isEmpty()) {
            selected[i] = i < selectedAt.size() && selectedAt[i];
            // A row without identity becomes current only if the old current row had none either
            // and stood at the same place. With no current row currentAt is -1, which matches no
            // position.
            if (currentId.isEmpty() && at == currentAt) current = at;
        } else {
            selected[i] = selectedIds.contains(ids.back());
            if (ids.back() == currentId) current = at;
        }
    }
    std::vector<std::vector<std::string_view>> texts;
    // The claim amount shows as money, with two decimals; the row keeps the
    // amount as stored.
    std::vector<std::string> amounts;
    // The cells keep views into these strings, and a growing vector would move them and leave the
    // views dangling. Each row adds at most one amount, so this reserve is enough.
    amounts.reserve(controller_.list().rows().size());
    for (const intake::OutboxRow& row : controller_.list().rows()) {
        std::vector<std::string_view> cells;
        for (const std::string& field : row.fields) cells.push_back(field);
        // A row with too few fields has no amount cell to replace, and its cells are passed on as
        // they are.
        if (cells.size() > kAmountField) {
            amounts.push_back(AmountShown(row.fields[kAmountField]));
            cells[kAmountField] = amounts.back();
        }
        texts.push_back(std::move(cells));
    }
    fillReportList(lsvReadyFiles_, texts, selected, columns());
    // The identities are written after the fill, onto the items as they now stand; without them
    // the next render() could match rows by position only.
    for (int i = 0; i < lsvReadyFiles_->topLevelItemCount() && i < static_cast<int>(ids.size()); ++i)
        lsvReadyFiles_->topLevelItem(i)->setData(0, kIdentityRole, ids[static_cast<std::size_t>(i)]);
    if (current >= 0 && current < lsvReadyFiles_->topLevelItemCount()) {
        // Moves the current row without announcing it, and NoUpdate leaves the highlight as the
        // fill has set it.
        const QSignalBlocker block(lsvReadyFiles_->selectionModel());
        lsvReadyFiles_->selectionModel()->setCurrentIndex(
            lsvReadyFiles_->indexFromItem(lsvReadyFiles_->topLevelItem(current)), QItemSelectionModel::NoUpdate);
    }
}

void frmStatus::syncCountdown() {
    const CountdownLabels& labels = controller_.labels();
    lblAutoXmit_->setText(QString::fromLatin1(labels.autoXmitCaption.c_str()));
    lblAutoXmit_->setVisible(labels.autoXmitVisible);
    lblSeconds_->setText(QString::fromLatin1(labels.seconds.c_str()));
    lblSeconds_->setVisible(labels.secondsVisible);
    lblStopAutoTransmit_->setVisible(labels.stopVisible);
    // This has to follow the setText() calls, since the place is worked out from both texts.
    placeSeconds();
    // The timer is only ever stopped here; starting it is left to tmrMoveToCtr_Timer() and
    // tmrCountdown_Timer().
    if (!controller_.countdownRunning()) tmrCountdown_->stop();
}

// The seconds stand over the run of blanks in the countdown caption, wherever
// the font puts it.
void frmStatus::placeSeconds() {
    static const QString blanks(8, QLatin1Char(' '));
    const QString caption = lblAutoXmit_->text();
    const int at = caption.indexOf(blanks);
    // A caption without eight blanks in a row has no gap for the seconds, and the label stays
    // where it was.
    if (at < 0) return;
    const QFontMetrics metrics(lblAutoXmit_->font());
    // If the text before the gap is 120 pixels wide and the label's contents begin at x = 8, the
    // seconds start at 128.
    const int left = lblAutoXmit_->x() + lblAutoXmit_->contentsRect().x() + metrics.horizontalAdvance(caption.left(at));
    // The wider of gap and number is taken, so that the digits are not cut off in a font with
    // narrow blanks.
    const int width = std::max(metrics.horizontalAdvance(blanks), metrics.horizontalAdvance(lblSeconds_->text()));
    lblSeconds_->setGeometry(left, lblSeconds_->y(), width, lblSeconds_->height());
    lblSeconds_->setAlignment(Qt::AlignCenter);
}

void frmStatus::lsvReadyFiles_Click() {
    // Alt counts only while it is held at the click: its release may have
    // gone to another window (a menu, a box the Alt key brought up).
    if (!(QGuiApplication::keyboardModifiers() & Qt::AltModifier)) controller_.keyUp();
    // The controller gets positions, not flags: false, true, false becomes {1}. With nothing
    // highlighted it gets an empty list.
    std::vector<std::size_t> rows;
    const std::vector<bool> selected = selectedRows(lsvReadyFiles_);
    for (std::size_t i = 0; i < selected.size(); ++i)
        if (selected[i]) rows.push_back(i);
    controller_.click(rows);
    syncCountdown();
}

// The section is passed on counted from 0, unlike in frmPreviousFile, which adds 1.
void frmStatus::lsvReadyFiles_ColumnClick(int section) { controller_.columnClick(section); }

bool frmStatus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lsvReadyFiles_) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Only Alt by itself counts; with Shift or Ctrl held as well the comparison is false.
            controller_.keyDown(key->modifiers() == Qt::AltModifier);
            // Space or Enter on a row toggles it, as a click does.
            const bool toggle = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                                key->key() == Qt::Key_Enter;
            // The Enter key of the number pad carries the keypad modifier, which is masked out so
            // that it works like the main one.
            if (toggle && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                if (QTreeWidgetItem* item = lsvReadyFiles_->currentItem()) {
                    // The highlight is first reduced to the current row, because
                    // lsvReadyFiles_Click() reports whatever is highlighted.
                    lsvReadyFiles_->clearSelection();
                    item->setSelected(true);
                    lsvReadyFiles_Click();
                }
                // The key is used up even without a current row, so the tree never applies its own
                // action for it.
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease || event->type() == QEvent::FocusOut)
            controller_.keyUp();
    }
    return QWidget::eventFilter(watched, event);
}

// Presses that a child such as a label does not accept are passed up to its parent, so they end
// the countdown as well.
void frmStatus::mousePressEvent(QMouseEvent* event) {
    controller_.stopCountdown();  // Form_Click
    syncCountdown();
    QWidget::mousePressEvent(event);
}

void frmStatus::cmdNext_Click() {
    // Stopped first, so that no tick can come in while the controller works, even if an event loop
    // runs inside that call.
    tmrCountdown_->stop();
    const bool close = controller_.transmitSelected();
    syncCountdown();
    if (close) unloadWindow();
}

void frmStatus::cmdXmitAll_Click() {
    tmrCountdown_->stop();
    const bool close = controller_.transmitAll();
    syncCountdown();
    if (close) unloadWindow();
}

void frmStatus::cmdDiscard_Click() {
    controller_.discardSelected();
    syncCountdown();
}

void frmStatus::cmdCancel_Click() {
    controller_.stopCountdown();
    syncCountdown();
    unloadWindow();
}

void frmStatus::enableMoveToCtr() {
    // The position is carried in twips from step to step instead of being read back from the
    // frame, whose whole pixels would lose part of it: at 96 dpi a pixel is 15 twips, so 1007 has
    // no exact pixel.
    slideAt_ = placeTwips().topLeft();
    tmrMoveToCtr_->start();
}

void frmStatus::tmrMoveToCtr_Timer() {
    QWidget* frame = frameOf(this);
    const QRect place = placeTwips();
    // Without an area there is nothing to slide in, so arrived starts as true and the window
    // settles on the first tick.
    SlidePlace next{place.left(), place.top(), true};
    if (area_) {
        const QSize mainSize = ui::toTwips(area_->window()->frameGeometry().size());
        next =
            SlideStep(slideAt_.x(), slideAt_.y(), place.width(), place.height(), mainSize.width(), mainSize.height());
        slideAt_ = QPoint(next.left, next.top);
        frame->move(ui::toPixels(slideAt_));
    }
    if (!next.arrived) return;
    tmrMoveToCtr_->stop();
    lblReady_->show();
    lsvReadyFiles_->move(0, ui::toPixels(840));
    // settle() tells whether a countdown follows, and the height depends on it: the taller or
    // shorter layout is fixed before the labels are shown.
    const bool countdown = controller_.settle();
    setOuterTwips(kSettledWidthTwips, countdown ? kCountdownHeightTwips : kSettledHeightTwips);
    syncCountdown();
    // The start comes after syncCountdown(), which would stop the timer again if the controller
    // were not counting.
    if (countdown) tmrCountdown_->start();
}

void frmStatus::tmrCountdown_Timer() {
    // Stopping and restarting keeps a slow tick from being overtaken by the next one and gives a
    // full interval after its work.
    tmrCountdown_->stop();  // restarted below while counting
    // With one second left the first row becomes current, and so highlighted in this
    // single-selection list, before countdownTick() runs. An empty list has no row 0 and is passed
    // over.
    if (controller_.countdownRunning() && controller_.secondsLeft() == 1 && lsvReadyFiles_->topLevelItemCount() > 0)
        lsvReadyFiles_->setCurrentItem(lsvReadyFiles_->topLevelItem(0));
    const OutBoxController::Tick tick = controller_.countdownTick();
    syncCountdown();
    if (tick.close) {
        unloadWindow();
        // Returning here keeps the timer from being started again on a window that has just been
        // closed.
        return;
    }
    if (controller_.countdownRunning()) tmrCountdown_->start();
}

void frmStatus::unloadWindow() { frameOf(this)->close(); }

void frmStatus::closeEvent(QCloseEvent* event) {
    // A window can get more than one close event, and the controller must be unloaded once. The
    // flag is set before unload(), so a close arriving during that call does not repeat it, and
    // frmStatusHost reads it to recognise a closed window.
    if (!unloaded_) {
        unloaded_ = true;
        tmrCountdown_->stop();
        tmrMoveToCtr_->stop();
        controller_.unload();
    }
    event->accept();
}

// ---- frmStatusHost ----

frmStatus& frmStatusHost::window() {
    // A closed window may exist a little longer, so a pointer that is not null is not enough and
    // unloaded() is asked too. loader_ must return a window, since the result is dereferenced
    // unchecked.
    if (window_.isNull() || window_->unloaded()) window_ = loader_();
    return *window_;
}

void frmStatusHost::show() {
    QWidget* frame = frameOf(&window());
    frame->show();
    frame->raise();
}

void frmStatusHost::showIfHidden() {
    // window() loads the window if there is none, so this call can create it as well as show it.
    if (!frameOf(&window())->isVisible()) show();
}

intake::OutboxList& frmStatusHost::list() { return window().controller().list(); }

void frmStatusHost::refresh() {
    // Unlike list() and rowCount(), this never loads a window; with none loaded there is nothing
    // to refresh.
    if (!window_.isNull() && !window_->unloaded()) window_->refresh();
}

int frmStatusHost::rowCount() { return static_cast<int>(window().controller().list().size()); }

void frmStatusHost::slideIntoView() { window().enableMoveToCtr(); }

void frmStatusHost::dropRow(const std::string& key) {
    if (window_.isNull() || window_->unloaded()) return;
    // Only a key that was really in the list leads to a refresh; an unknown one leaves the window
    // as it is.
    if (window_->controller().list().remove(key)) window_->refresh();
}

void frmStatusHost::unload() {
    if (!window_.isNull() && !window_->unloaded()) window_->unloadWindow();
    // Forgetting the window at once makes the next window() call load a new one, even if the old
    // one has not been deleted yet.
    window_ = nullptr;
}

}  // namespace qm::batch
