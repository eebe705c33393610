/*
 * Builds and runs two windows over the history table: the lookup list and the purge. Both share
 * the filter rows, the F1 help and the way a refused filter is shown. In the list window a lookup
 * becomes a condition, fill() hands it to a BackgroundFill, a timer follows its progress, and
 * finishFill() merges the rows into the model, so the widgets are touched by the window's own code
 * and not by the reading thread. fill_ is set while a fill runs, and reportSources_ records the
 * lookups behind the rows for printing. The purge window holds a running fill while it deletes and
 * has it start again afterwards.
 */
#include "history/ui/frmHx.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeView>

#include "common/error_guard.h"
#include "finishing/ui/frmShowReport.h"
#include "finishing/ui/text_report_viewer.h"
#include "history/history_output.h"
#include "history/history_purge.h"
#include "platform/report/report_registry.h"
#include "platform/ui/child_window.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/qt_file_chooser.h"
#include "platform/ui/twips.h"

namespace qm::history {

namespace {

// Puts a control at a place given in twips; a captioned control grows to show
// its caption whole.
template <class W>
W* place(W* w, int left, int top, int width, int height) {
    w->setGeometry(ui::toPixels(QRect(left, top, width, height)));
    // The width may grow past the one given but never shrinks, so a control's text and font must
    // be set before it is placed.
    const int wanted = w->sizeHint().width();
    if (wanted > w->width()) w->resize(wanted, w->height());
    return w;
}

QComboBox* combo(QWidget* parent, const char* name, const std::vector<FieldEntry>& entries) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // Text the user types stays in the edit line and is not added to the entries.
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const FieldEntry& e : entries) box->addItem(QString::fromLatin1(e.entry));
    // Adding the first item selects it, so the selection and the text are cleared to let the box
    // start blank.
    box->setCurrentIndex(-1);
    box->setEditText(QString());
    return box;
}

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The filter rows of both windows, inside `frame`.
// The rows' options take the captions `dateCaption` and `containsCaption`
// (the same words, each with a letter of its own).
FilterControls makeFilterRows(QGroupBox* frame, const char* dateCaption, const char* containsCaption,
                              int containsTop) {
    // Both option buttons have `frame` as their parent, which makes them exclusive: checking one
    // unchecks the other. The caller keeps the returned pointers, while the frame owns the
    // controls.
    FilterControls c;
    c.optDateLookup = place(named(new QRadioButton(QString::fromLatin1(dateCaption), frame), "optDateLookup"), 120,
                            240, 1815, 255);
    c.cboDateField = place(combo(frame, "cboDateField", dateFields()), 2040, 240, 1935, 315);
    place(new QLabel(QStringLiteral("is "), frame), 4200, 240, 255, 255);
    c.cboDateSign = place(combo(frame, "cboDateSign", dateSigns()), 4560, 240, 2175, 315);
    c.txtDateValue = place(named(new QLineEdit(frame), "txtDateValue"), 6960, 240, 1335, 285);
    c.optContainsLookup = place(
        named(new QRadioButton(QString::fromLatin1(containsCaption), frame), "optContainsLookup"), 120, containsTop,
        2055, 255);
    c.cboContainsField = place(combo(frame, "cboContainsField", containsFields()), 2040, containsTop, 1935, 315);
    auto* contains = place(new QLabel(QStringLiteral("contains the value"), frame), 4080, containsTop, 1575, 255);
    c.txtContainsValue = place(named(new QLineEdit(frame), "txtContainsValue"), 5520, containsTop, 1455, 285);
    // The value box starts after the label's caption.
    if (contains->geometry().right() + 4 > c.txtContainsValue->x())
        c.txtContainsValue->move(contains->geometry().right() + 4, c.txtContainsValue->y());
    c.optDateLookup->setChecked(true);
    return c;
}

void watchFocus(const FilterControls& c, QObject* watcher) {
    // The option buttons are not watched, since a click already checks them.
    for (QWidget* w : {static_cast<QWidget*>(c.cboDateField), static_cast<QWidget*>(c.cboDateSign),
                       static_cast<QWidget*>(c.txtDateValue), static_cast<QWidget*>(c.cboContainsField),
                       static_cast<QWidget*>(c.txtContainsValue)})
        w->installEventFilter(watcher);
}

// Giving the focus to a control of a filter row chooses that row's kind.
bool followFocus(const FilterControls& c, QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn) return false;
    if (watched == c.cboDateField || watched == c.cboDateSign || watched == c.txtDateValue)
        c.optDateLookup->setChecked(true);
    else if (watched == c.cboContainsField || watched == c.txtContainsValue)
        c.optContainsLookup->setChecked(true);
    // False lets the event go on to the control, which still has to take the focus.
    return false;
}

void refuse(dlg::Prompter& prompter, const FilterControls& c, const FilterRefusal& refusal) {
    // The focus moves before the box opens, so the user is back at the faulty control when it
    // closes. The move also passes through the event filter and so chooses that control's row.
    if (QWidget* w = c.control(refusal.focus)) w->setFocus();
    prompter.messageBox(refusal.message, kRefusalTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
}

// F1 anywhere in `window` shows the help page of HelpTopicID as it stands at
// the key; without a help port of the caller's, the program's help viewer.
void wireHelp(QWidget* window, HistoryServices& services, std::unique_ptr<dlg::HelpPort>& own) {
    // `own` keeps the viewer alive, while services.help is a plain pointer to it. Both must last
    // as long as the window.
    if (services.help == nullptr) {
        own = std::make_unique<ui::HelpViewer>(ui::HelpViewer::programHelpFolder(), services.prompter, window);
        services.help = own.get();
    }
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
    f1->setObjectName(QStringLiteral("F1"));
    // The key works while the focus is inside this window, so two open windows can each have an F1
    // of their own without a clash.
    f1->setContext(Qt::WidgetWithChildrenShortcut);
    // `services` is captured by reference, so callers must pass the window's own member and not a
    // local copy.
    QObject::connect(f1, &QShortcut::activated, window, [&services] {
        common::ErrorGuard guard(services.prompter, "Form_KeyUp");
        guard.step(10, [&] {
            services.help->showHelp(services.shared.HelpTopicID,
                                    services.shared.IsAltaPoint ? dlg::HelpSet::AltaPoint : dlg::HelpSet::General);
        });
    });
}

// Grows the window to hold every control.
void fitChildren(QWidget* form, int widthTwips, int heightTwips) {
    // The given size is a minimum, and controls that grew to fit their captions enlarge it. This
    // must run after the last control is placed, because the size is fixed from then on.
    const QRect wanted = ui::toPixels(QRect(0, 0, widthTwips, heightTwips)).united(form->childrenRect());
    form->setFixedSize(wanted.width() + 8, wanted.height() + 8);
}

}  // namespace

// ---- the list model ----

int HistoryModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows have no children: the tree view shows a flat list.
    return parent.isValid() ? 0 : static_cast<int>(list_.rows.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kHistoryColumns; }

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // The rows keep their text as Windows-1252 bytes. It is converted per cell when the view asks,
    // so a long list is not converted as a whole.
    return ui::fromCp1252(list_.rows.at(static_cast<std::size_t>(index.row()))[static_cast<std::size_t>(index.column())]);
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kHistoryColumns)
        return {};
    return QString::fromLatin1(historyColumns()[static_cast<std::size_t>(section)].caption);
}

void HistoryModel::reset() {
    // Callers change keyedRows() first and call this in the same handler, before control returns
    // to the event loop and the view reads the rows again.
    beginResetModel();
    endResetModel();
}

// ---- the filter controls ----

HistoryFilter FilterControls::filter() const {
    HistoryFilter f;
    // The kind decides which row counts, but the texts of both rows are handed over.
    f.kind = optContainsLookup->isChecked() ? FilterKind::Contains : FilterKind::Date;
    f.dateField = ui::toCp1252(cboDateField->currentText());
    f.dateSign = ui::toCp1252(cboDateSign->currentText());
    f.dateValue = ui::toCp1252(txtDateValue->text());
    f.containsField = ui::toCp1252(cboContainsField->currentText());
    f.containsValue = ui::toCp1252(txtContainsValue->text());
    return f;
}

QWidget* FilterControls::control(FilterControl which) const {
    switch (which) {
        case FilterControl::DateField: return cboDateField;
        case FilterControl::DateSign: return cboDateSign;
        case FilterControl::DateValue: return txtDateValue;
        case FilterControl::ContainsField: return cboContainsField;
        case FilterControl::ContainsValue: return txtContainsValue;
    }
    // Reached for a value outside the enum; refuse() then moves no focus.
    return nullptr;
}

// ---- frmHx ----

frmHx::frmHx(HistoryServices services, QWidget* parent) : QWidget(parent), services_(services) {
    setObjectName(QStringLiteral("frmHx"));
    setWindowTitle(QStringLiteral("Claims Submission History"));
    // The F1 handler reads this number when the key is pressed.
    services_.shared.HelpTopicID = 9000;

    // A service the caller left null is made here and owned by the window. services_ then points
    // to it, so the rest of the code needs no null checks for these three.
    if (services_.files == nullptr) {
        ownFiles_ = std::make_unique<ui::QtFileChooser>(this);
        services_.files = ownFiles_.get();
    }
    if (services_.reportWindow == nullptr) {
        // Static, so the report state outlives this window and is shared by later ones that make
        // their own report window.
        static finishing::ReportWindowState reportState;
        static const report::ReportRegistry registry = report::ReportRegistry::standard();
        ownReportWindow_ = std::make_unique<finishing::QtReportWindow>(
            finishing::ReportWindowServices{services_.shared, services_.settings, services_.prompter, registry,
                                            reportState},
            this);
        services_.reportWindow = ownReportWindow_.get();
    }
    if (services_.textViewer == nullptr) {
        ownTextViewer_ = std::make_unique<finishing::QtTextReportViewer>(this);
        services_.textViewer = ownTextViewer_.get();
    }

    auto* frmLookup = place(named(new QGroupBox(QStringLiteral("Please select a lookup criteria:"), this), "frmLookup"),
                            120, 0, 8655, 1575);
    filters_ = makeFilterRows(frmLookup, "Lookup Claims &where", "Loo&kup Claims where", 720);
    auto* cmdClearFilters =
        place(named(new QPushButton(QStringLiteral("&Clear Filters"), frmLookup), "cmdClearFilters"), 7320, 720, 1215, 255);
    // The Replace and Add options get a parent of their own. Directly in frmLookup they would join
    // the exclusive group of the two filter options, and checking one would uncheck the others.
    auto* frame2 = place(new QWidget(frmLookup), 2400, 1080, 4455, 375);
    optReplace_ = place(named(new QRadioButton(QStringLiteral("R&eplace Lookup"), frame2), "optReplace"), 480, 60, 1695, 300);
    optAdd_ = place(named(new QRadioButton(QStringLiteral("&Add to Lookup"), frame2), "optAdd"), 2640, 60, 1815, 300);
    optReplace_->setChecked(true);
    auto* cmdLookup = cmdLookup_ =
        place(named(new QPushButton(QStringLiteral("&Lookup"), frmLookup), "cmdLookup"), 6720, 1080, 1815, 375);
    // The Add option may have grown with its caption, and a child is clipped at its parent's edge.
    frame2->resize(std::max(frame2->width(), optAdd_->geometry().right() + 4), frame2->height());

    lstHx_ = place(named(new QTreeView(this), "lstHx"), 120, 1680, 8655, 2535);
    lstHx_->setRootIsDecorated(false);
    // The view can take one row's height for all of them instead of measuring each, which matters
    // for a long history.
    lstHx_->setUniformRowHeights(true);
    lstHx_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstHx_->setModel(&model_);
    lstHx_->header()->setSectionsClickable(true);
    lstHx_->header()->setStretchLastSection(false);
    connect(lstHx_->header(), &QHeaderView::sectionClicked, this, &frmHx::lstHx_ColumnClick);

    auto* cmdPrintLookup = cmdPrintLookup_ =
        place(named(new QPushButton(QStringLiteral("Pri&nt this List"), this), "cmdPrintLookup"), 7320, 4320, 1455, 300);
    QFont big = font();
    big.setPointSize(12);
    lblShowing_ = named(new QLabel(QStringLiteral("Showing All Claims"), this), "lblShowing");
    // The font is set before place(), which measures the caption with it.
    lblShowing_->setFont(big);
    place(lblShowing_, 120, 4440, 3735, 495);
    lblSortedBy_ = named(new QLabel(QStringLiteral("Sorted by Chart"), this), "lblSortedBy");
    lblSortedBy_->setFont(big);
    place(lblSortedBy_, 3960, 4440, 2895, 375);
    // place() sized the label for "Sorted by Chart". The text changes with each header click, so
    // room is kept for a longer caption.
    lblSortedBy_->setMinimumWidth(lblSortedBy_->fontMetrics().horizontalAdvance(QStringLiteral("Sorted by Date Created")) + 4);
    auto* cmdExport = cmdExport_ =
        place(named(new QPushButton(QStringLiteral("E&xport this List"), this), "cmdExport"), 7320, 4680, 1455, 300);
    prbGettingData_ = place(named(new QProgressBar(this), "prbGettingData"), 120, 4920, 6375, 255);
    prbGettingData_->setMinimum(0);
    prbGettingData_->hide();
    auto* cmdDone = place(named(new QPushButton(QStringLiteral("&Done"), this), "cmdDone"), 7320, 5040, 1455, 300);

    // Each call puts its second control right after its first, so the calls must follow the wanted
    // order. The contains option comes after Done and before Export, away from its own row.
    setTabOrder(filters_.optDateLookup, filters_.cboDateField);
    setTabOrder(filters_.cboDateField, filters_.cboDateSign);
    setTabOrder(filters_.cboDateSign, filters_.txtDateValue);
    setTabOrder(filters_.txtDateValue, filters_.cboContainsField);
    setTabOrder(filters_.cboContainsField, filters_.txtContainsValue);
    setTabOrder(filters_.txtContainsValue, cmdClearFilters);
    setTabOrder(cmdClearFilters, optReplace_);
    setTabOrder(optReplace_, optAdd_);
    setTabOrder(optAdd_, cmdLookup);
    setTabOrder(cmdLookup, lstHx_);
    setTabOrder(lstHx_, cmdPrintLookup);
    setTabOrder(cmdPrintLookup, cmdDone);
    setTabOrder(cmdDone, filters_.optContainsLookup);
    setTabOrder(filters_.optContainsLookup, cmdExport);

    watchFocus(filters_, this);
    connect(cmdLookup, &QPushButton::clicked, this, &frmHx::cmdLookup_Click);
    connect(cmdClearFilters, &QPushButton::clicked, this, &frmHx::cmdClearFilters_Click);
    connect(cmdPrintLookup, &QPushButton::clicked, this, &frmHx::cmdPrintLookup_Click);
    connect(cmdExport, &QPushButton::clicked, this, &frmHx::cmdExport_Click);
    connect(cmdDone, &QPushButton::clicked, this, &frmHx::cmdDone_Click);
    wireHelp(this, services_, ownHelp_);
    fitChildren(this, 8835, 5400);

    fillTimer_ = new QTimer(this);
    fillTimer_->setObjectName(QStringLiteral("tmrFillProgress"));
    // The fill is polled 20 times a second. The timer runs in the window's thread, where widgets
    // may be changed.
    fillTimer_->setInterval(50);
    connect(fillTimer_, &QTimer::timeout, this, &frmHx::followFill);

    // The first fill runs once the window has been drawn.
    tmrAddlstHx_ = new QTimer(this);
    tmrAddlstHx_->setObjectName(QStringLiteral("tmrAddlstHx"));
    tmrAddlstHx_->setSingleShot(true);
    tmrAddlstHx_->setInterval(100);
    connect(tmrAddlstHx_, &QTimer::timeout, this, &frmHx::tmrAddlstHx_Timer);
    tmrAddlstHx_->start();
}

// A fill still running is cancelled; its thread stops at its next row.
frmHx::~frmHx() = default;

frmHx* frmHx::open(QMdiArea* area, HistoryServices services) {
    // An area holds one such window: a loaded one is brought forward, and `services` is then not
    // used.
    if (auto* loaded = ui::activateLoaded<frmHx>(area)) return loaded;
    auto* form = new frmHx(services);
    ui::showChildWindow(area, form);
    return form;
}

bool frmHx::eventFilter(QObject* watched, QEvent* event) {
    followFocus(filters_, watched, event);
    return QWidget::eventFilter(watched, event);
}

void frmHx::fill(std::optional<HistoryCondition> condition, bool replace) {
    // Kept for the end of the fill, because the user can switch between Replace and Add while the
    // rows are read.
    fillReplaces_ = replace;
    // The fill gets a copy of the current sort, and finishFill() compares it with the sort in
    // force by then.
    fill_ = std::make_unique<BackgroundFill>(services_.shared.DataFolder, std::move(condition), sort_);
    prbGettingData_->setRange(0, 0);  // busy until the fill knows its row count
    prbGettingData_->show();
    setFilling(true);
    fillTimer_->start();
}

bool frmHx::holdFill() {
    // False tells the caller that no fill was running, so there is nothing to resume.
    if (!fill_) return false;
    // The condition is copied out before the fill that holds it is destroyed. The bar and the
    // disabled buttons stay as they are, since the fill is expected to go on.
    heldCondition_ = fill_->condition();
    fillHeld_ = true;
    fillTimer_->stop();
    fill_.reset();  // cancels it and waits for its thread
    return true;
}

void frmHx::resumeFill() {
    if (!fillHeld_ || fill_) return;
    fillHeld_ = false;
    // The fill begins again at the first row. Nothing is listed twice, because rows reach the list
    // in finishFill() and the held fill never got there.
    fill(std::move(heldCondition_), fillReplaces_);
}

void frmHx::setFilling(bool on) {
    // The column headers stay usable, so the sort can change during a fill.
    for (QPushButton* b : {cmdLookup_, cmdPrintLookup_, cmdExport_}) b->setEnabled(!on);
    if (on)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void frmHx::followFill() {
    if (!fill_) {
        fillTimer_->stop();
        return;
    }
    // Checked before the progress, so the last tick goes straight to the end of the fill.
    if (fill_->finished()) {
        finishFill();
        return;
    }
    const std::int64_t total = fill_->total();
    // Until the row count is known the total is 0 and the bar stays in its busy state. After that,
    // 100 rows read of 400 put it at a quarter.
    if (total > 0) {
        prbGettingData_->setMaximum(static_cast<int>(std::min<std::int64_t>(total, INT32_MAX)));
        prbGettingData_->setValue(static_cast<int>(std::min<std::int64_t>(fill_->read(), total)));
    }
}

void frmHx::finishFill() {
    fillTimer_->stop();
    // Taking the fill out of fill_ marks the window as idle before any message box opens, and lets
    // a retry put a new fill there. `done` keeps the results alive to the end of this method.
    std::unique_ptr<BackgroundFill> done = std::move(fill_);
    prbGettingData_->hide();
    setFilling(false);

    common::ErrorGuard guard(services_.prompter, "FillHistoryList");
    if (done->error()) {
        // Retry reads the same rows again from the start.
        bool shown = false;
        // The first pass rethrows the error kept from the reading thread, so the guard reports it
        // like an error of this step. When the guard runs the step again for a retry, `shown` is
        // set and a new fill starts instead.
        guard.step(10, [&] {
            if (!shown) {
                shown = true;
                std::rethrow_exception(done->error());
            }
            fill(done->condition(), fillReplaces_);
        });
        return;
    }
    guard.step(20, [&] {
        if (done->result() == FillResult::NoRows) {
            // A Replace lookup has already emptied the list, so the report's sources are emptied
            // as well. After an Add lookup the old rows and their sources stay.
            if (fillReplaces_) reportSources_.clear();
            // A fill without a condition that finds nothing means the whole table is empty, which
            // has a message of its own.
            services_.prompter.messageBox(done->condition() ? kNoMatchText : kEmptyHistoryText, "",
                                          dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
        // A cancelled fill changes neither the list nor the sources.
        if (done->result() != FillResult::Filled) return;
        if (fillReplaces_) {
            model_.keyedRows().clear();
            reportSources_.clear();
        }
        // Added only when rows were found, in the order the lookups were merged, so a printed
        // report can repeat them.
        reportSources_.push_back(done->condition());
        // The list's sort may have changed while the rows were read.
        if (done->sort().column != sort_.column || done->sort().descending != sort_.descending ||
            done->sort().sorted != sort_.sorted)
            sortHistoryRows(done->keyedRows(), sort_);
        // The merge needs both sides in the order of sort_. The list is kept so by each header
        // click, the new rows by the fill or by the sort just above.
        mergeHistoryRows(model_.keyedRows(), std::move(done->keyedRows()), sort_);
        model_.reset();
    });
}

void frmHx::tmrAddlstHx_Timer() {
    tmrAddlstHx_->stop();
    // No condition means the whole table.
    fill(std::nullopt, optReplace_->isChecked());
}

void frmHx::cmdLookup_Click() {
    // One fill at a time: starting another would drop the one that is running.
    if (fill_) return;
    lblShowing_->setText(QStringLiteral("Showing Some Claims"));
    const auto built = buildCondition(filters_.filter());
    if (const auto* refusal = std::get_if<FilterRefusal>(&built)) {
        // A refused filter starts no fill and leaves the listed rows alone.
        refuse(services_.prompter, filters_, *refusal);
        return;
    }
    const bool replace = optReplace_->isChecked();
    if (replace) {
        // The old rows vanish at once, so they are not taken for the result while the new ones are
        // being read.
        model_.keyedRows().clear();
        model_.reset();
    }
    fill(std::get<HistoryCondition>(built), replace);
}

void frmHx::cmdDone_Click() { ui::frameOf(this)->close(); }

void frmHx::cmdClearFilters_Click() {
    // filter() reads the edit texts, so blanking them is enough. The chosen option and the listed
    // rows don't change.
    filters_.cboDateField->setEditText(QString());
    filters_.cboDateSign->setEditText(QString());
    filters_.txtDateValue->clear();
    filters_.cboContainsField->setEditText(QString());
    filters_.txtContainsValue->clear();
}

void frmHx::lstHx_ColumnClick(int column) {
    // The click updates sort_ itself, which later fills and merges use too. A fill already running
    // keeps its old order until finishFill() sorts its rows again.
    batch::headerClickSort(sort_, sortMemory_, column);
    sortHistoryRows(model_.keyedRows(), sort_);
    model_.reset();
    lblSortedBy_->setText(QStringLiteral("Sorted by ") +
                          QString::fromLatin1(historyColumns()[static_cast<std::size_t>(column)].caption));
}

void frmHx::cmdPrintLookup_Click() {
    if (fill_) return;
    // The context holds references, so it is built per click and must not outlive it.
    HistoryOutputContext context{services_.shared, services_.settings, services_.prompter, *services_.files,
                                 *services_.reportWindow, *services_.textViewer};
    // Rows and sources both go along: the text report prints the rows, the template report reads
    // the sources again from the table.
    printHistoryList(context, model_.rows(), reportSources_);
}

void frmHx::cmdExport_Click() {
    if (fill_) return;
    HistoryOutputContext context{services_.shared, services_.settings, services_.prompter, *services_.files,
                                 *services_.reportWindow, *services_.textViewer};
    // The returned path is not needed, since the export tells the user about a failure itself.
    exportHistoryList(context, model_.rows());
}

// ---- frmPurgeHx ----

frmPurgeHx::frmPurgeHx(HistoryServices services, QWidget* parent) : QWidget(parent), services_(services) {
    setObjectName(QStringLiteral("frmPurgeHx"));
    setWindowTitle(QStringLiteral("Purge History Table"));
    services_.shared.HelpTopicID = 8000;

    auto* lblInstructions = named(
        new QLabel(QStringLiteral(
                       "This feature will remove entries from the Quillmark's history table. The history table is "
                       "an internal table which tracks every claim that you send out electronically using the "
                       "Quillmark. It lists important facts about those claims such as when were they created, "
                       "sent out, then names of the patients, and the charges. After using the program for a "
                       "while, you may want to clear out older entries from the history table in order to reduce "
                       "the size of the file. This feature will do that for you!"),
                   this),
        "lblInstructions");
    // Word wrap must be on before heightForWidth() can give the height of the wrapped text.
    lblInstructions->setWordWrap(true);
    lblInstructions->setGeometry(ui::toPixels(QRect(120, 0, 8535, 1035)));
    lblInstructions->setMinimumHeight(lblInstructions->heightForWidth(lblInstructions->width()));
    lblInstructions->resize(lblInstructions->width(),
                            std::max(lblInstructions->height(), lblInstructions->heightForWidth(lblInstructions->width())));
    const int below = lblInstructions->geometry().bottom() + 6;
    // How far the text reaches below the place planned for the frame. If it ends, with its margin,
    // at pixel 95 and 1200 twips are 80 pixels, all below moves down by 15. A short text moves
    // nothing.
    const int shift = std::max(0, below - ui::toPixels(1200));

    auto* frmLookup =
        place(named(new QGroupBox(QStringLiteral("Please Select a range of claims to purge:"), this), "frmLookup"), 120,
              1200, 8535, 1095);
    frmLookup->move(frmLookup->x(), frmLookup->y() + shift);
    filters_ = makeFilterRows(frmLookup, "Purge Claims &where", "Pur&ge Claims where", 600);
    auto* cmdDone = place(named(new QPushButton(QStringLiteral("&Done"), this), "cmdDone"), 5400, 2400, 1455, 375);
    auto* cmdPurge = place(named(new QPushButton(QStringLiteral("P&urge"), this), "cmdPurge"), 7200, 2400, 1455, 375);
    // The buttons take the same shift as the frame, which keeps the distance between them.
    cmdDone->move(cmdDone->x(), cmdDone->y() + shift);
    cmdPurge->move(cmdPurge->x(), cmdPurge->y() + shift);

    setTabOrder(filters_.optDateLookup, filters_.cboDateField);
    setTabOrder(filters_.cboDateField, filters_.cboDateSign);
    setTabOrder(filters_.cboDateSign, filters_.txtDateValue);
    setTabOrder(filters_.txtDateValue, filters_.optContainsLookup);
    setTabOrder(filters_.optContainsLookup, filters_.cboContainsField);
    setTabOrder(filters_.cboContainsField, filters_.txtContainsValue);
    setTabOrder(filters_.txtContainsValue, cmdDone);
    setTabOrder(cmdDone, cmdPurge);

    watchFocus(filters_, this);
    connect(cmdDone, &QPushButton::clicked, this, &frmPurgeHx::cmdDone_Click);
    connect(cmdPurge, &QPushButton::clicked, this, &frmPurgeHx::cmdPurge_Click);
    wireHelp(this, services_, ownHelp_);
    // The controls have been shifted by now, so their real places enter the window's size.
    fitChildren(this, 8790, 2910);
}

frmPurgeHx* frmPurgeHx::open(QMdiArea* area, HistoryServices services) {
    if (auto* loaded = ui::activateLoaded<frmPurgeHx>(area)) return loaded;
    auto* form = new frmPurgeHx(services);
    ui::showChildWindow(area, form);
    return form;
}

bool frmPurgeHx::eventFilter(QObject* watched, QEvent* event) {
    followFocus(filters_, watched, event);
    return QWidget::eventFilter(watched, event);
}

void frmPurgeHx::cmdPurge_Click() {
    // The history window does not read the table while it changes; a fill it
    // had going starts again afterwards, so its list shows the table as the
    // purge left it.
    auto* frame = qobject_cast<QMdiSubWindow*>(ui::frameOf(this));
    // The purge opens message boxes, during which the history window may be closed. The QPointer
    // turns null then, and the resume is skipped.
    QPointer<frmHx> history = ui::loadedIn<frmHx>(frame ? frame->mdiArea() : nullptr);
    // Without a running fill there is nothing to resume, and the pointer is dropped.
    if (history && !history->holdFill()) history = nullptr;
    const PurgeResult result = purgeHistory(services_.shared.DataFolder, filters_.filter(), services_.prompter);
    // Runs for every outcome, so a declined or failed purge does not leave the history window
    // waiting with its buttons disabled.
    if (history) history->resumeFill();
    // purgeHistory() shows no message for a refusal, because the focus has to move to a control it
    // does not know.
    if (result.outcome == PurgeOutcome::Refused) refuse(services_.prompter, filters_, result.refusal);
    // After any other outcome the window stays open for another try.
    if (result.outcome == PurgeOutcome::Done) cmdDone_Click();
}

void frmPurgeHx::cmdDone_Click() { ui::frameOf(this)->close(); }

}  // namespace qm::history
