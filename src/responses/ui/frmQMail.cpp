/*
 * Runs the report mailbox: a folder tree, the list of the chosen folder's reports and a text
 * preview, under a toolbar and menus. Choosing a folder refills the list, which selects and
 * previews its first row. A report command first copies the list's selection into state_, then
 * lets a function outside the window work on state_, and where rows may have changed the list is
 * repainted or refilled from it. state_.rows and state_.selected must keep the same length and the
 * order of the visible rows. The pane layout is held as two fractions, kept in the settings
 * between runs. loaded_ holds back layout and event handling until construction is complete.
 */
#include "responses/ui/frmQMail.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextEdit>
#include <QTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QTreeWidget>

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "finishing/ui/frmShowReport.h"
#include "platform/ui/screen_room.h"
#include "platform/report/report_registry.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"
#include "platform/ui/pick_child_window.h"
#include "responses/mailbox_properties.h"
#include "responses/ui/frm997Progress.h"
#include "responses/ui/frmAddCategory.h"
#include "responses/ui/frmQMailProps.h"
#include "responses/ui/mailbox_tree.h"

namespace qm::responses {
namespace {

// The order must follow the cell numbers of MailboxRow, since repaintList writes cell c into
// column c. Widths are in twips.
const std::vector<ui::ListColumn> kColumns = {
    {"File", 0}, {"Type", 1400}, {"From", 1440}, {"Description", 2800}, {"Received", 1440}, {"First Viewed", 800},
    {"Batch", 0},
};

// Marks drags begun in the folder tree; eventFilter does not handle drags over the tree that lack
// this type.
constexpr const char* kFolderMime = "application/x-quillmark-mailbox-folder";
constexpr int kToolbarHeightTwips = 870;
// Milliseconds between scroll steps during a drag, so at most five steps a second.
constexpr int kScrollInterval = 200;

QString qt(const std::string& text) { return ui::fromCp1252(text); }

}  // namespace

frmQMail::frmQMail(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                   dlg::FileChooser& chooser, MailboxShellPort& shell, QWidget* parent)
    : QMainWindow(parent),
      shared_(shared),
      settings_(settings),
      prompter_(prompter),
      chooser_(chooser),
      shell_(shell) {
    setObjectName(QStringLiteral("frmQMail"));
    setWindowTitle(QStringLiteral("Report Mailbox"));
    surface_ = new QWidget(this);
    surface_->setObjectName(QStringLiteral("surface"));
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // when it passes over a bar.
    surface_->setMouseTracking(true);
    surface_->installEventFilter(this);
    setCentralWidget(surface_);

    Picture1_ = new QWidget(surface_);
    Picture1_->setObjectName(QStringLiteral("Picture1"));
    Picture2_ = new QWidget(surface_);
    Picture2_->setObjectName(QStringLiteral("Picture2"));
    Picture3_ = new QWidget(surface_);
    Picture3_->setObjectName(QStringLiteral("Picture3"));

    tvwCategories_ = new QTreeWidget(Picture1_);
    tvwCategories_->setObjectName(QStringLiteral("tvwCategories"));
    tvwCategories_->setHeaderHidden(true);
    // Timer1_ does the scrolling during a drag, so the tree's own is turned off.
    tvwCategories_->setAutoScroll(false);
    tvwCategories_->setAcceptDrops(true);
    tvwCategories_->viewport()->setAcceptDrops(true);
    // Mouse and drag events reach the viewport while key events reach the tree itself, so the
    // filter is set on both. The list and the preview do the same.
    tvwCategories_->viewport()->installEventFilter(this);
    tvwCategories_->installEventFilter(this);

    lsvReports_ = new QTreeWidget(Picture2_);
    lsvReports_->setObjectName(QStringLiteral("lsvReports"));
    lsvReports_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lsvReports_->resize(ui::toPixels(QSize(9000, 3000)));
    ui::setUpReportList(lsvReports_, kColumns);
    for (int i = 0; i < static_cast<int>(kColumns.size()); ++i)
        if (!lsvReports_->isColumnHidden(i))
            lsvReports_->setColumnWidth(i, std::max(lsvReports_->columnWidth(i),
                                                    ui::toPixels(kColumns[i].widthTwips)));
    lsvReports_->viewport()->installEventFilter(this);
    lsvReports_->installEventFilter(this);

    rtfPreview_ = new QTextEdit(Picture3_);
    rtfPreview_->setObjectName(QStringLiteral("rtfPreview"));
    rtfPreview_->setReadOnly(true);
    rtfPreview_->setLineWrapMode(QTextEdit::NoWrap);
    // Translations line up in columns: a fixed-pitch font.
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    rtfPreview_->setFont(fixed);
    rtfPreview_->viewport()->installEventFilter(this);
    rtfPreview_->installEventFilter(this);

    Timer1_ = new QTimer(this);
    Timer1_->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1_, &QTimer::timeout, this, &frmQMail::Timer1_Timer);

    // Both must come before the loading steps below: loadCarriers changes the Get Mail button, and
    // loadSplit sets the check marks of the View menu.
    buildToolbar();
    buildMenus();

    connect(tvwCategories_, &QTreeWidget::itemClicked, this, [this] { tvwCategories_NodeClick(); });
    connect(lsvReports_, &QTreeWidget::itemClicked, this, [this] { lsvReports_ItemClick(); });
    connect(lsvReports_, &QTreeWidget::itemDoubleClicked, this, [this] { mnuOpenReport_Click(); });
    connect(lsvReports_->header(), &QHeaderView::sectionClicked, this, &frmQMail::lsvReports_ColumnClick);

    resize(ui::toPixels(QSize(12600, 7200)));

    // Form_Load.
    Timer1_->stop();
    Timer1_->setInterval(kScrollInterval);
    // The tree is filled first because the report list asks it for the current folder.
    GetCategories();
    FillReportsListView();
    loadCarriers();
    loadSplit();
    // Set last: from here on eventFilter and ArrangeControls act, and they use the panes and the
    // fractions loaded above.
    loaded_ = true;
}

// Members are torn down after this body runs. With loaded_ false, an event that still arrives is
// not handled by code that uses them.
frmQMail::~frmQMail() { loaded_ = false; }

// Made afresh for each command. The window passes itself in as well, so that the mailbox functions
// can hand over to Notepad, the mail terminal and the acknowledgment window through it.
MailboxContext frmQMail::context() {
    MailboxContext context{shared_, prompter_, chooser_, *this};
    context.unpackLimits = reportUnpackLimits(settings_);
    // A long unpacking shows its progress with a Cancel button.
    auto dialog = std::make_shared<std::unique_ptr<QProgressDialog>>();
    // Returns true to go on and false once Cancel was pressed. The dialog is made at the first
    // call, so an unpacking that reports no progress never has one. The pointer is shared because
    // a std::function may be copied: all copies use the same dialog, and it goes away with the
    // last of them.
    context.unpackProgress = [this, dialog](std::uint64_t written, std::uint64_t expected) {
        constexpr int kSteps = 1000;
        if (!*dialog) {
            *dialog = std::make_unique<QProgressDialog>(tr("Unpacking the zipped report..."), tr("Cancel"), 0, kSteps, this);
            (*dialog)->setObjectName(QStringLiteral("unpackProgress"));
            (*dialog)->setWindowTitle(tr("Report Mailbox"));
            (*dialog)->setWindowModality(Qt::WindowModal);
            (*dialog)->setAutoReset(false);
            (*dialog)->setAutoClose(false);
            (*dialog)->setMinimumDuration(400);
            (*dialog)->setValue(0);
        }
        // Scales to thousandths: 3 MB written of 12 MB gives 250. An expected size of 0 counts as
        // complete, which avoids dividing by zero, and the product is formed in double so that
        // large byte counts do not overflow.
        const int value = expected == 0 ? kSteps : static_cast<int>(static_cast<double>(written) * kSteps / expected);
        // setValue on a modal progress dialog also handles waiting events, which is how a click on
        // Cancel gets through. More bytes than expected stay at the full 1000.
        if (value != (*dialog)->value()) (*dialog)->setValue(std::min(value, kSteps));
        return !(*dialog)->wasCanceled();
    };
    return context;
}

// ---- toolbar and menus -----------------------------------------------------

void frmQMail::buildToolbar() {
    tbrQMail_ = new QWidget(surface_);
    tbrQMail_->setObjectName(QStringLiteral("tbrQMail"));
    auto* row = new QHBoxLayout(tbrQMail_);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    auto separator = [&] {
        auto* line = new QFrame(tbrQMail_);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        row->addWidget(line);
    };
    QStyle* style = this->style();
    // Makes one button and adds it to the row. The key becomes the object name and a property, and
    // it decides what a click does.
    auto button = [&](const char* key, const char* caption, const char* tip, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(tbrQMail_);
        b->setObjectName(QString::fromLatin1(key));
        b->setProperty("key", QString::fromLatin1(key));
        b->setText(QString::fromLatin1(caption));
        b->setToolTip(QString::fromLatin1(tip));
        b->setIcon(style->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        // Room for the caption with a push button's padding and a picture's width.
        QStyleOptionButton option;
        option.initFrom(b);
        // Adds up the style's button margin, a frame on both sides, the icon width and 8 spare
        // pixels; the button takes this plus the caption, or its own size hint if that is larger.
        const int padding = style->pixelMetric(QStyle::PM_ButtonMargin, &option, b) +
                            2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, b) +
                            b->iconSize().width() + 8;
        b->setFixedWidth(std::max(b->sizeHint().width(), b->fontMetrics().horizontalAdvance(b->text()) + padding));
        row->addWidget(b);
        // The key is read from the property at the moment of the click, not captured, because
        // loadCarriers may replace it later.
        connect(b, &QToolButton::clicked, this,
                [this, b] { tbrQMail_ButtonClick(ui::toCp1252(b->property("key").toString())); });
        return b;
    };
    QToolButton* folders = button("Categories", "Folders", "", QStyle::SP_DirIcon);
    auto* foldersMenu = new QMenu(folders);
    foldersMenu->setObjectName(QStringLiteral("mnuFolders"));
    for (auto [key, caption] : {std::pair{"AddCat", "Add Folder"}, std::pair{"DelCat", "Remove Folder"},
                                std::pair{"EmptyRecycle", "Empty Recycle Bin"}}) {
        QAction* entry = foldersMenu->addAction(QString::fromLatin1(caption));
        entry->setObjectName(QString::fromLatin1(key));
        // The string is copied so that each menu entry's handler owns its key.
        const std::string k = key;
        connect(entry, &QAction::triggered, this, [this, k] { tbrQMail_ButtonMenuClick(k); });
    }
    folders->setMenu(foldersMenu);
    // A click on this button opens the menu and does not run the button's own action.
    folders->setPopupMode(QToolButton::InstantPopup);
    separator();
    button("View", "Read Mail", "Open the Selected Report File", QStyle::SP_DialogOpenButton);
    button("Mark", "Mark as Read", "Mark the selected report as viewed", QStyle::SP_DialogApplyButton);
    button("Delete", "Delete", "Move the selected report file(s) to the Recycle Bin", QStyle::SP_TrashIcon);
    button("ViewClaimFile", "Claim File", "View the claim file this report refers to", QStyle::SP_FileIcon);
    button("mnuAddReport", "Add Report", "Add Report from File", QStyle::SP_FileDialogNewFolder);
    button("Properties", "Properties", "Read or set the Properties for your FIle",
           QStyle::SP_FileDialogInfoView);
    separator();
    getMailButton_ = button("mnuGetMail", "Get Mail", "Bring up terminal Screen to get mail", QStyle::SP_ArrowDown);
    row->addStretch(1);
}

void frmQMail::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    QAction* open = file->addAction(QStringLiteral("&Open Report"));
    open->setObjectName(QStringLiteral("mnuOpen"));
    connect(open, &QAction::triggered, this, &frmQMail::mnuOpenReport_Click);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mnuView"));
    mnuCategories_ = view->addAction(QStringLiteral("Categories"));
    mnuCategories_->setObjectName(QStringLiteral("mnuCategories"));
    mnuCategories_->setCheckable(true);
    mnuCategories_->setChecked(true);
    // triggered comes from the user's choice and not from setChecked, so loadSplit can set the
    // mark without running the handler. The mark has already flipped when the handler reads it.
    connect(mnuCategories_, &QAction::triggered, this, &frmQMail::mnuCategories_Click);
    mnuPreview_ = view->addAction(QStringLiteral("Preview Pane"));
    mnuPreview_->setObjectName(QStringLiteral("mnuPreview"));
    mnuPreview_->setCheckable(true);
    mnuPreview_->setChecked(true);
    connect(mnuPreview_, &QAction::triggered, this, &frmQMail::mnuPreview_Click);

    QMenu* utilities = menuBar()->addMenu(QStringLiteral("&Utilities"));
    utilities->setObjectName(QStringLiteral("mnuUtilities"));
    QAction* assign = utilities->addAction(QStringLiteral("Auto Assign Report Types"));
    assign->setObjectName(QStringLiteral("mnuAutoAssignTypes"));
    connect(assign, &QAction::triggered, this, &frmQMail::mnuAutoAssignTypes_Click);

    // Adds one popup entry, named for lookup and connected to a handler without arguments.
    auto entry = [this](QMenu* menu, const char* name, const char* caption, void (frmQMail::*slot)()) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    mnuCategoryPopup_ = new QMenu(this);
    mnuCategoryPopup_->setObjectName(QStringLiteral("mnuCategoryPopup"));
    entry(mnuCategoryPopup_, "mnuOpenFolder", "Open Folder", &frmQMail::mnuAutoAssignTypes_Click)->setVisible(false);
    entry(mnuCategoryPopup_, "mnuNewFolder", "New Folder", &frmQMail::mnuNewFolder_Click);
    entry(mnuCategoryPopup_, "mnuRenameCategory", "Rename Folder", &frmQMail::mnuRenameCategory_Click);
    entry(mnuCategoryPopup_, "mnuDeleteCategory", "Delete Folder", &frmQMail::mnuDeleteCategory_Click);
    mnuTrashCanPopup_ = new QMenu(this);
    mnuTrashCanPopup_->setObjectName(QStringLiteral("mnuTrashCanPopup"));
    entry(mnuTrashCanPopup_, "mnuEmptyRecycle", "Empty Recycle Bin", &frmQMail::mnuEmptyRecycle_Click);
    mnuReportsPopup_ = new QMenu(this);
    mnuReportsPopup_->setObjectName(QStringLiteral("mnuReportsPopup"));
    // Text after the tab is shown as a key hint at the right of the entry. Del and F4 are acted on
    // in eventFilter.
    entry(mnuReportsPopup_, "mnuOpenReport", "Open Report\tCtrl+O", &frmQMail::mnuOpenReport_Click);
    entry(mnuReportsPopup_, "mnuMark", "Mark as Read\tCtrl+R", &frmQMail::mnuMark_Click);
    entry(mnuReportsPopup_, "mnuDeleteReport", "Delete\tDel", &frmQMail::mnuDeleteReport_Click);
    entry(mnuReportsPopup_, "mnuViewClaims", "View Claim File", &frmQMail::mnuViewClaims_Click);
    entry(mnuReportsPopup_, "mnuAddNote", "Add\\Edit Report Note\tF4", &frmQMail::mnuAddNote_Click);
    entry(mnuReportsPopup_, "mnuReportProperties", "Properties\tF8", &frmQMail::mnuReportProperties_Click);
}

// The Get Mail button from the carriers: one carrier is its key; several
// are its entries; none leaves it a plain button for the terminal's choice.
void frmQMail::loadCarriers() {
    common::ErrorGuard guard(prompter_, "Form_Load");
    std::vector<MailCarrier> carriers;
    // If reading fails, the vector stays empty and the button keeps its plain form.
    guard.step(40, [&] { carriers = mailCarriers(shared_.DataFolder); });
    // Filled before the early returns, because the toolbar handlers look keys up in this list
    // however many carriers there are.
    mailCarrierList_ = responses::mailCarrierList(carriers);
    if (carriers.size() == 1) {
        // With one carrier, a click on the button passes that carrier's abbreviation as its key
        // and needs no menu.
        getMailButton_->setProperty("key", qt(carriers.front().abbr));
        return;
    }
    if (carriers.empty()) return;
    auto* menu = new QMenu(getMailButton_);
    menu->setObjectName(QStringLiteral("mnuGetMailFrom"));
    for (const MailCarrier& c : carriers) {
        QAction* entry = menu->addAction(qt("From " + c.name));
        entry->setObjectName(qt(c.abbr));
        const std::string key = c.abbr;
        connect(entry, &QAction::triggered, this, [this, key] { tbrQMail_ButtonMenuClick(key); });
    }
    getMailButton_->setMenu(menu);
    // The arrow opens the list of carriers, while the button proper can still be clicked with its
    // original key.
    getMailButton_->setPopupMode(QToolButton::MenuButtonPopup);
}

void frmQMail::loadSplit() {
    common::RegistryRoutines qmail = common::RegistryRoutines::at(settings_, common::kQmail);
    common::ErrorGuard guard(prompter_, "Form_Load");
    guard.step(80, [&] {
        if (!qmail.KeyExists()) qmail.CreateKey();
        // Stored as whole percentages: the default 20 becomes 0.2, a tree taking a fifth of the
        // width, and 80 becomes 0.8 for the list's share of the height.
        treeFraction_ = static_cast<float>(qmail.getNumber("PercentH", 20)) / 100.0f;
        listFraction_ = static_cast<float>(qmail.getNumber("PercentV", 80)) / 100.0f;
    });
    // The fractions also say whether a pane is shown: 0 means no tree and 1 means no preview. The
    // exact comparison works because 0 / 100 and 100 / 100 have exact float values.
    tvwCategories_->setVisible(treeFraction_ != 0);
    mnuCategories_->setChecked(treeFraction_ != 0);
    rtfPreview_->setVisible(listFraction_ != 1);
    mnuPreview_->setChecked(listFraction_ != 1);
}

// Writes both fractions back as percentages, under the names loadSplit reads.
void frmQMail::saveSplit() {
    common::RegistryRoutines qmail = common::RegistryRoutines::at(settings_, common::kQmail);
    try {
        qmail.SetRegistryValue("PercentH", fractionPercent(treeFraction_), reg::ValueType::DWord);
        qmail.SetRegistryValue("PercentV", fractionPercent(listFraction_), reg::ValueType::DWord);
    } catch (const std::exception&) {
        // A failed write leaves the layout as placed.
    }
}

// ---- layout ---------------------------------------------------------------

void frmQMail::ArrangeControls() {
    // A minimized window has no useful size, and before loading ends the fractions are not yet
    // read.
    if (isMinimized() || !loaded_) return;
    const float width = static_cast<float>(ui::toTwips(surface_->width()));
    const float height = static_cast<float>(ui::toTwips(surface_->height()));
    const PaneLayout layout = arrangePanes(width, height, treeFraction_, listFraction_);
    // Converts the left and right edges separately and takes the width as their difference. Panes
    // that share an edge in twips then share it in pixels, where rounding a width on its own could
    // leave a gap or an overlap. A negative size becomes 0.
    auto place = [this](QWidget* pane, const PaneRect& r) {
        const int left = ui::toPixels(static_cast<int>(r.left));
        const int top = ui::toPixels(static_cast<int>(r.top));
        const int right = ui::toPixels(static_cast<int>(r.right()));
        const int bottom = ui::toPixels(static_cast<int>(r.bottom()));
        pane->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
        // Only the direct child is stretched over the pane; its own viewport and scroll bars are
        // left to its layout.
        for (QWidget* inner : pane->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            inner->setGeometry(0, 0, pane->width(), pane->height());
    };
    place(Picture1_, layout.tree);
    place(Picture2_, layout.list);
    place(Picture3_, layout.preview);
    tbrQMail_->setGeometry(0, 0, surface_->width(), ui::toPixels(kToolbarHeightTwips));
    // During a drag the split is saved once, when the button is released.
    if (!draggingTree_ && !draggingPreview_) saveSplit();
}

void frmQMail::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ArrangeControls();
}

void frmQMail::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Moves the window only when it is shown, after the base class has handled the event.
    ui::keepOnScreen(this, false);
}

void frmQMail::closeEvent(QCloseEvent* event) {
    common::RegistryRoutines qmail = common::RegistryRoutines::at(settings_, common::kQmail);
    // The key may have been removed since loading, so it is made again before the final save.
    if (!qmail.KeyExists()) qmail.CreateKey();
    saveSplit();
    QMainWindow::closeEvent(event);
}

// Hiding the tree sets its fraction to 0, which loadSplit reads as hidden next time. Showing it
// again gives it 20 percent, not the width it had before.
void frmQMail::mnuCategories_Click() {
    if (!mnuCategories_->isChecked()) {
        tvwCategories_->hide();
        treeFraction_ = 0;
    } else {
        tvwCategories_->show();
        treeFraction_ = 0.2f;
    }
    ArrangeControls();
}

// Works like the tree's entry, with 1 as the hidden value because the fraction belongs to the list
// above the preview. Showing the pane again gives the list 80 percent.
void frmQMail::mnuPreview_Click() {
    if (!mnuPreview_->isChecked()) {
        rtfPreview_->hide();
        listFraction_ = 1;
    } else {
        rtfPreview_->show();
        listFraction_ = 0.8f;
    }
    ArrangeControls();
}

// The window's own surface: the bars between the panes.
bool frmQMail::surfaceMouse(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const float width = static_cast<float>(ui::toTwips(surface_->width()));
    const float height = static_cast<float>(ui::toTwips(surface_->height()));
    const float x = static_cast<float>(ui::toTwips(mouse->position().toPoint().x()));
    const float y = static_cast<float>(ui::toTwips(mouse->position().toPoint().y()));
    const SplitterZone zone = splitterZoneAt(arrangePanes(width, height, treeFraction_, listFraction_), x, y);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // At most one of the two flags may be set, since a move looks at the tree's flag
            // first.
            if (zone == SplitterZone::Tree) {
                draggingTree_ = true;
                draggingPreview_ = false;
            } else if (zone == SplitterZone::Preview) {
                draggingPreview_ = true;
                draggingTree_ = false;
            }
            return true;
        case QEvent::MouseMove:
            // Qt keeps sending moves to the widget that took the press, so a drag goes on when the
            // pointer leaves the bar or runs over a pane.
            if (draggingTree_) {
                treeFraction_ = dragFraction(x, width);
                ArrangeControls();
            } else if (draggingPreview_) {
                listFraction_ = dragFraction(y, height);
                ArrangeControls();
            } else {
                surface_->setCursor(zone == SplitterZone::Tree      ? Qt::SizeHorCursor
                                    : zone == SplitterZone::Preview ? Qt::SizeVerCursor
                                                                    : Qt::ArrowCursor);
            }
            return true;
        case QEvent::MouseButtonRelease: {
            // Remembered before the flags are cleared, so that a click beside the bars does not
            // write the settings.
            const bool dragged = draggingTree_ || draggingPreview_;
            draggingTree_ = false;
            draggingPreview_ = false;
            if (dragged) saveSplit();
            return true;
        }
        default:
            return false;
    }
}

// ---- folders ----------------------------------------------------------------

QTreeWidgetItem* frmQMail::folderItem(const std::string& key) const {
    QTreeWidgetItemIterator it(tvwCategories_);
    for (; *it; ++it)
        if (folderKeyOf(*it) == key) return *it;
    return nullptr;
}

std::string frmQMail::currentFolder() const { return folderKeyOf(tvwCategories_->currentItem()); }

void frmQMail::GetCategories() {
    // Refilling the tree replaces its items, so the pointer to the marked one must be dropped
    // first.
    dropTarget_ = nullptr;
    folders_ = responses::GetCategories(shared_.DataFolder, prompter_);
    fillFolderTree(tvwCategories_, folders_);
}

void frmQMail::selectFolder(const std::string& key) {
    if (QTreeWidgetItem* item = folderItem(key)) {
        // setCurrentItem does not count as a click, so the click handler is called directly. An
        // unknown key changes nothing.
        tvwCategories_->setCurrentItem(item);
        tvwCategories_NodeClick();
    }
}

void frmQMail::tvwCategories_NodeClick() {
    QTreeWidgetItem* selected = tvwCategories_->currentItem();
    QTreeWidgetItemIterator it(tvwCategories_);
    for (; *it; ++it) {
        const std::string image = ui::toCp1252((*it)->data(0, kFolderImageRole).toString());
        // Only items that carry the open or closed folder picture are switched; one with another
        // picture keeps it.
        if (image == kImageOpen || image == kImageClosed)
            setFolderImage(*it, std::string(*it == selected ? kImageOpen : kImageClosed));
    }
    FillReportsListView();
}

void frmQMail::mnuNewFolder_Click() {
    common::ErrorGuard guard(prompter_, "mnuNewFolder_Click");
    guard.step(10, [&] {
        frmAddCategory dialog(shared_.DataFolder, prompter_, this);
        dialog.exec();
    });
    // The tree is read again however the dialog ended.
    GetCategories();
    // The list follows the tree, which now has InBox selected.
    FillReportsListView();
}

void frmQMail::mnuRenameCategory_Click() {
    const std::string key = currentFolder();
    common::ErrorGuard guard(prompter_, "mnuRenameCategory_Click");
    guard.step(10, [&] {
        std::string newKey;
        if (RenameFolder(shared_.DataFolder, folders_, key, prompter_, newKey) != FolderChange::Done) return;
        // The folder list and the tree item are changed in place, so the tree need not be
        // refilled. Renaming A to B gives A's own node the key and caption B, and every node whose
        // parent was A now names B, so the children stay attached.
        for (FolderNode& node : folders_.nodes) {
            if (node.key == key) node.key = node.caption = newKey;
            if (node.parent == key) node.parent = newKey;
        }
        // The item still carries the old key at this point, so it is looked up by that.
        if (QTreeWidgetItem* item = folderItem(key)) {
            item->setText(0, qt(newKey));
            item->setData(0, kFolderKeyRole, qt(newKey));
        }
    });
}

void frmQMail::mnuDeleteCategory_Click() {
    const std::string key = currentFolder();
    if (key.empty()) return;
    common::ErrorGuard guard(prompter_, "mnuDeleteCategory_Click");
    guard.step(10, [&] {
        if (DeleteFolder(shared_.DataFolder, folders_, key, prompter_) != FolderChange::Done) return;
        if (QTreeWidgetItem* item = folderItem(key)) {
            // Read before the item is deleted, so that the selection can move to the parent
            // afterwards.
            QTreeWidgetItem* parent = item->parent();
            // Drops the highlight's pointer before the item it refers to is deleted, as
            // setDropTarget would otherwise use it later.
            if (dropTarget_ != nullptr && (dropTarget_ == item || folderKeyOf(dropTarget_).empty())) dropTarget_ = nullptr;
            delete item;
            if (parent != nullptr) tvwCategories_->setCurrentItem(parent);
        }
        // Reads the folder data again to match the disk; the tree itself has already lost the
        // item.
        folders_ = responses::GetCategories(shared_.DataFolder, prompter_);
        FillReportsListView();
    });
}

// ---- the report list ----------------------------------------------------------

void frmQMail::repaintList() {
    // Signals are held back so that redrawing does not pass for a change made by the user.
    const QSignalBlocker block(lsvReports_);
    // An equal row count is the whole test for updating in place. FillReportsListView empties the
    // widget first, so rows of another folder always take the other branch.
    if (lsvReports_->topLevelItemCount() == static_cast<int>(state_.rows.size())) {
        // The same rows: their cells and selection change in place, and the
        // list keeps its scroll position.
        const QSignalBlocker blockSelection(lsvReports_->selectionModel());
        for (int i = 0; i < lsvReports_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = lsvReports_->topLevelItem(i);
            for (int c = 0; c < kMailboxColumns; ++c) item->setText(c, qt(state_.rows[i].cell(c)));
            item->setSelected(state_.isSelected(i));
        }
    } else {
        // The cells are views and not copies, so state_.rows must not change until fillReportList
        // returns.
        std::vector<std::vector<std::string_view>> rows;
        rows.reserve(state_.rows.size());
        for (const MailboxRow& row : state_.rows) {
            std::vector<std::string_view> cells;
            for (int c = 0; c < kMailboxColumns; ++c) cells.emplace_back(row.cell(c));
            rows.push_back(std::move(cells));
        }
        ui::fillReportList(lsvReports_, rows, state_.selected, kColumns);
    }
    // A column grows to show its longest cell whole.
    for (int i = 0; i < lsvReports_->columnCount(); ++i) {
        if (lsvReports_->isColumnHidden(i)) continue;
        const int width = lsvReports_->columnWidth(i);
        lsvReports_->resizeColumnToContents(i);
        // Fitting to the contents can also shrink a column, so the old width is put back: 120
        // pixels with a longest cell of 90 stays at 120, and with one of 150 it grows to 150.
        if (lsvReports_->columnWidth(i) < width) lsvReports_->setColumnWidth(i, width);
    }
}

void frmQMail::selectRows(const std::vector<bool>& selected) {
    state_.selected = selected;
    // Brings the flags to one per row: missing ones become unselected and surplus ones are cut
    // off.
    state_.selected.resize(state_.rows.size(), false);
    repaintList();
}

// The widget's selection reaches state_ only here, so a command that works on the selected reports
// must call this first, or it would act on an older choice.
void frmQMail::takeSelection() {
    state_.selected = ui::selectedRows(lsvReports_);
    state_.selected.resize(state_.rows.size(), false);
}

void frmQMail::FillReportsListView() {
    common::ErrorGuard guard(prompter_, "FillReportsListView");
    std::vector<MailboxRow> rows;
    const bool filled = guard.step(10, [&] { rows = responses::FillReportsListView(shared_.DataFolder, currentFolder(), prompter_); });
    // When reading fails, rows is empty and the list is shown empty instead of keeping the former
    // folder's reports.
    state_.rows = std::move(rows);
    sortMailboxRows(state_.rows, sort_);
    // An empty widget makes repaintList build the rows anew.
    lsvReports_->clear();
    state_.selected.assign(state_.rows.size(), false);
    if (!filled || state_.rows.empty()) {
        repaintList();
        return;
    }
    state_.selected[0] = true;
    repaintList();
    // The pane already shows this report: a refill does not preview it again.
    if (state_.rows[0].file == previewedFile_) return;
    previewFirstSelected(true);
}

void frmQMail::lsvReports_ColumnClick(int column) {
    // Taken before sorting, so that the flags moved along with the rows are the ones now visible.
    takeSelection();
    sort_.columnClick(column);
    sortMailboxList(state_, sort_);  // the selection stays with its rows
    repaintList();
}

void frmQMail::showPreview(const PreviewOutcome& outcome) {
    // An outcome without text leaves the pane as it is; an empty text clears it.
    if (outcome.text) rtfPreview_->setPlainText(qt(*outcome.text));
}

void frmQMail::lsvReports_ItemClick() { previewFirstSelected(false); }

// automatic is true when a refill selected the row and false when the user clicked it;
// PreviewReport is told which.
void frmQMail::previewFirstSelected(bool automatic) {
    // This asks whether the pane itself was hidden, not whether it can be seen, so the first
    // preview is also made while the window is still being built.
    if (rtfPreview_->isHidden()) return;
    takeSelection();
    const std::size_t first = state_.firstSelected();
    // With nothing selected, firstSelected gives no valid row number, and the remembered file
    // becomes empty.
    previewedFile_ = first < state_.rows.size() ? state_.rows[first].file : std::string();
    PreviewOutcome outcome;
    common::ErrorGuard guard(prompter_, "lsvReports_ItemClick");
    guard.step(10, [&] { outcome = PreviewReport(context(), state_, automatic); });
    showPreview(outcome);
    if (state_.stale) {
        // Another workstation or window changed the reports: the list is read anew.
        state_.stale = false;
        FillReportsListView();
        return;
    }
    // PreviewReport works on state_ and may have changed cells, so they are written back to the
    // list.
    repaintList();
}

// ---- report commands ---------------------------------------------------------

void frmQMail::mnuOpenReport_Click() {
    takeSelection();
    // OpenReports acts on the selected rows of state_, and the repaint shows what it changed in
    // them.
    OpenReports(context(), state_);
    repaintList();
}

void frmQMail::mnuViewClaims_Click() {
    takeSelection();
    ViewClaimFiles(context(), state_);
}

void frmQMail::mnuAddNote_Click() {
    takeSelection();
    AddNote(context(), state_);
    repaintList();
}

void frmQMail::mnuMark_Click() {
    takeSelection();
    MarkRead(context(), state_);
    repaintList();
}

void frmQMail::mnuDeleteReport_Click() {
    takeSelection();
    DeleteReports(context(), state_);
    // Refilled and not just repainted, because the deleted reports are no longer in this folder's
    // rows.
    FillReportsListView();
}

void frmQMail::mnuEmptyRecycle_Click() {
    EmptyRecycleBin(context());
    FillReportsListView();
}

void frmQMail::mnuReportProperties_Click() {
    takeSelection();
    common::ErrorGuard guard(prompter_, "mnuReportProperties_Click");
    guard.step(10, [&] {
        frmQMailProps dialog(shared_.DataFolder, prompter_, chooser_, state_, false, this);
        // The dialog is shown only if load() succeeds; otherwise the command ends here without
        // opening it.
        if (dialog.load()) dialog.exec();
    });
    repaintList();
}

void frmQMail::mnuAddReport_Click() {
    takeSelection();
    common::ErrorGuard guard(prompter_, "tbrQMail_ButtonClick");
    guard.step(10, [&] {
        // The same dialog as for Properties, with the flag set to true for adding a report.
        frmQMailProps dialog(shared_.DataFolder, prompter_, chooser_, state_, true, this);
        if (dialog.load()) dialog.exec();
    });
    // The dialog works on state_ and may have added a row, so the flags are brought back to one
    // per row before repainting.
    state_.selected.resize(state_.rows.size(), false);
    repaintList();
}

// ---- toolbar -------------------------------------------------------------------

void frmQMail::runAction(const ToolbarAction& action) {
    switch (action.command) {
        case MailboxCommand::None: break;
        case MailboxCommand::AddReport: mnuAddReport_Click(); break;
        case MailboxCommand::GetMail: getMail(action.carrier); break;
        case MailboxCommand::OpenReport: mnuOpenReport_Click(); break;
        case MailboxCommand::Mark: mnuMark_Click(); break;
        case MailboxCommand::Delete: mnuDeleteReport_Click(); break;
        case MailboxCommand::ViewClaimFile: mnuViewClaims_Click(); break;
        case MailboxCommand::Properties: mnuReportProperties_Click(); break;
        case MailboxCommand::NewFolder: mnuNewFolder_Click(); break;
        case MailboxCommand::DeleteFolder: mnuDeleteCategory_Click(); break;
        case MailboxCommand::EmptyRecycle: mnuEmptyRecycle_Click(); break;
    }
}

// The carrier list goes along because a key may be a carrier's abbreviation as well as a fixed
// button name.
void frmQMail::tbrQMail_ButtonClick(const std::string& key) { runAction(toolbarButtonAction(key, mailCarrierList_)); }

void frmQMail::tbrQMail_ButtonMenuClick(const std::string& key) { runAction(toolbarMenuAction(key, mailCarrierList_)); }

// ---- hand-overs --------------------------------------------------------------

void frmQMail::openInNotepad(const std::string& file) { shell_.openInNotepad(file); }

void frmQMail::getMail(const std::string& carrierAbbr) { shell_.getMail(carrierAbbr); }

void frmQMail::showAckDetail(const std::string& ackFile) {
    // A handler that has been set takes over completely, and no window of this class's own is
    // opened.
    if (ackDetail_) {
        ackDetail_(ackFile);
        return;
    }
    if (!reportWindow_) {
        // The report window is made on first use and kept. The state and the registry are static
        // because it is given them to use beyond this call, and all mailbox windows share them.
        static finishing::ReportWindowState reportState;
        static const report::ReportRegistry registry = report::ReportRegistry::standard();
        reportWindow_ = std::make_unique<finishing::QtReportWindow>(
            finishing::ReportWindowServices{shared_, settings_, prompter_, registry, reportState}, this);
    }
    frm997Progress window(shared_, prompter_, *reportWindow_, ackFile, this);
    window.exec();
}

// ---- drag and drop ---------------------------------------------------------------

void frmQMail::setDropTarget(QTreeWidgetItem* item) {
    if (dropTarget_ == item) return;
    // The old item loses its highlight before the pointer moves on, so at most one folder is
    // marked. An empty brush restores the normal background, and null as the new item only clears.
    if (dropTarget_ != nullptr) dropTarget_->setBackground(0, QBrush());
    dropTarget_ = item;
    if (dropTarget_ != nullptr) dropTarget_->setBackground(0, palette().highlight().color().lighter(160));
}

std::string frmQMail::dropTarget() const { return folderKeyOf(dropTarget_); }

bool frmQMail::scrollTimerOn() const { return Timer1_->isActive(); }

void frmQMail::tvwCategories_DragOver(const QPoint& pos) {
    setDropTarget(tvwCategories_->itemAt(pos));
    // Kept for Timer1_Timer, which has no pointer position of its own.
    dragOver_ = pos;
    const float y = static_cast<float>(ui::toTwips(pos.y()));
    const float height = static_cast<float>(ui::toTwips(tvwCategories_->viewport()->height()));
    dragScrollDirection_ = dragScrollDirection(y, height);
    // A negative direction scrolls up and any other nonzero one down; 0 means the pointer is away
    // from the edges. Starting a running timer begins its interval again.
    if (dragScrollDirection_ != 0) Timer1_->start();
    else Timer1_->stop();
}

void frmQMail::Timer1_Timer() {
    // While the tree scrolls under a resting pointer no move arrives, so the folder below it is
    // looked up at each tick.
    setDropTarget(tvwCategories_->itemAt(dragOver_));
    tvwCategories_->verticalScrollBar()->triggerAction(dragScrollDirection_ < 0 ? QAbstractSlider::SliderSingleStepSub
                                                                                 : QAbstractSlider::SliderSingleStepAdd);
}

void frmQMail::tvwCategories_DragDrop() {
    const std::string key = dropTarget();
    // Without a folder under the pointer there is nowhere to move the reports, so only the
    // scrolling ends.
    if (key.empty()) {
        Timer1_->stop();
        return;
    }
    takeSelection();
    MoveReports(context(), state_, key);
    // The moved reports have left the shown folder, so the list is read again.
    FillReportsListView();
    setDropTarget(nullptr);
    Timer1_->stop();
}

void frmQMail::beginTreeDrag() {
    QTreeWidgetItem* selected = tvwCategories_->currentItem();
    // Qt disposes of the drag object after the drag, and the drag owns its data.
    auto* drag = new QDrag(tvwCategories_);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kFolderMime), QByteArray::fromStdString(folderKeyOf(selected)));
    drag->setMimeData(mime);
    if (selected != nullptr) drag->setPixmap(selected->icon(0).pixmap(16, 16));
    // Returns only when the drag has ended, dropped or cancelled, so the lines after it clear up
    // in both cases.
    drag->exec(Qt::MoveAction);
    Timer1_->stop();
    setDropTarget(nullptr);
}

bool frmQMail::treeMouse(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Done for every button, so that a right click makes the folder under it current
            // before the popup's commands use it.
            if (QTreeWidgetItem* item = tvwCategories_->itemAt(pos)) tvwCategories_->setCurrentItem(item);
            setDropTarget(nullptr);
            treePressAt_ = pos;
            treePressLeft_ = mouse->button() == Qt::LeftButton;
            return false;
        case QEvent::MouseMove:
            // The panes lie inside the surface and would take over its resize cursor, so it is
            // reset as soon as the pointer is over the tree.
            surface_->unsetCursor();
            // A drag needs the left button alone and enough distance: from (50, 40) to (56, 45) is
            // 6 + 5 = 11, which starts one when the set distance is 10.
            if (mouse->buttons() == Qt::LeftButton && treePressLeft_ &&
                (pos - treePressAt_).manhattanLength() >= QApplication::startDragDistance()) {
                // One press starts at most one drag.
                treePressLeft_ = false;
                beginTreeDrag();
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            Timer1_->stop();
            treePressLeft_ = false;
            if (mouse->button() == Qt::RightButton) {
                QTreeWidgetItem* item = tvwCategories_->itemAt(pos);
                // The recycle bin gets its own menu; other folders, and the empty area below them,
                // get the folder menu.
                QMenu* menu = item != nullptr && folderKeyOf(item) == kDeletedKey ? mnuTrashCanPopup_ : mnuCategoryPopup_;
                menu->popup(tvwCategories_->viewport()->mapToGlobal(pos));
                return true;
            }
            return false;
        default:
            return false;
    }
}

// Returning true keeps the event from the watched widget, and false lets the widget handle it as
// usual.
bool frmQMail::eventFilter(QObject* watched, QEvent* event) {
    if (!loaded_) return QMainWindow::eventFilter(watched, event);  // building or closing down
    const QEvent::Type type = event->type();
    if (watched == surface_ &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease))
        return surfaceMouse(event);
    // The pointer has left the tree for the surface, so scrolling must not go on.
    if (watched == surface_ && type == QEvent::DragMove) Timer1_->stop();
    if (watched == tvwCategories_->viewport()) {
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)
            return treeMouse(event);
        if (type == QEvent::DragEnter || type == QEvent::DragMove) {
            // Fits both event types, as Qt derives the enter event from the move event.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // A drag of another kind is left to the tree's own handling.
            if (!drag->mimeData()->hasFormat(QString::fromLatin1(kFolderMime))) return false;
            tvwCategories_DragOver(drag->position().toPoint());
            drag->acceptProposedAction();
            return true;
        }
        if (type == QEvent::DragLeave) {
            Timer1_->stop();
            return true;
        }
        if (type == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!drop->mimeData()->hasFormat(QString::fromLatin1(kFolderMime))) return false;
            drop->acceptProposedAction();
            // The drop runs once the drag has ended.
            QTimer::singleShot(0, this, &frmQMail::tvwCategories_DragDrop);
            return true;
        }
    }
    // Resets a resize cursor that the list or the preview would otherwise take over from the
    // surface.
    if ((watched == lsvReports_->viewport() || watched == rtfPreview_->viewport()) && type == QEvent::MouseMove)
        surface_->unsetCursor();
    if (watched == lsvReports_->viewport() && type == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // popup returns at once, and the release still goes on to the list.
        mnuReportsPopup_->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return false;
    }
    // Del and F4 work whichever pane has the focus.
    if (type == QEvent::KeyRelease &&
        (watched == tvwCategories_ || watched == lsvReports_ || watched == rtfPreview_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key sends repeated releases. Only the real one counts, so holding Del deletes
        // once.
        if (key->isAutoRepeat()) return false;
        if (key->key() == Qt::Key_Delete) {
            mnuDeleteReport_Click();
            return true;
        }
        if (key->key() == Qt::Key_F4) {
            mnuAddNote_Click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace qm::responses
