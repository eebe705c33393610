/*
 * Collects what a Tovrel run needs, starts the run and shows its progress. Choosing a folder
 * stores it in shared_.APDataFolder and restarts tmrConnect_, whose handler opens connection_,
 * lists the practices and selects one. The look-up buttons then work on that connection with the
 * chosen practice's prefix. cmdNext_Click copies the controls into TovrelRunOptions and calls the
 * generator, which reports back through the progress methods of this same window. The folder is
 * also the key under which ini_ remembers a practice, so it has to be set before the practice list
 * is handled.
 */
#include "fixedfile/ui/frmGetTovrel.h"
#include "eligibility/ui/code_lookup_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTimer>

#include "altapoint/practice_list.h"
#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/table_prefix.h"
#include "fixedfile/data_dir_list.h"
#include "fixedfile/range_aids.h"
#include "fixedfile/ui/frmTovrelError.h"
#include "intake/working_copy.h"
#include "platform/apdb/connection.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/twips.h"

namespace qm::fixedfile {

namespace {

using ui::makeButton;
using ui::makeLabel;
using ui::twips;

// Outside the widgets text is held as Windows-1252 bytes, so it passes through q on its way into a
// control and through b on its way out.
QString q(const std::string& bytes) { return ui::fromCp1252(bytes); }
std::string b(const QString& text) { return ui::toCp1252(text); }

QLineEdit* makeBox(QWidget* parent, const QString& name, const QRect& place) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(place);
    return box;
}

QComboBox* makeList(QWidget* parent, const char* name, const QRect& place, const QString& tip) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setGeometry(place);
    list->setToolTip(tip);
    return list;
}

// Entry i captions grid row i and pairs with kRowRange[i], so a row must be moved in both arrays
// together.
constexpr const char* kRangeCaptions[9] = {"Insurances From:", "Guarantors From:", "Patients From:",
                                           "Bills From:", "Bill Dates From:", "Providers From:",
                                           "Patient Type 1 From:", "Patient Type 2 From:",
                                           "Insurance Type From:"};
// The range index of each row (-1: the bills and bill-date rows).
constexpr int kRowRange[9] = {0, 1, 2, -1, -2, 3, 4, 5, 6};

// The code look-up dialog of the claim selection, shown over this window.
std::unique_ptr<eligibility::CodeLookupPort> makeLookup(reg::Store& settings, dlg::Prompter& prompter,
                                                        QWidget* parent) {
    // The result has two owners: the caller's unique_ptr and the Qt parent. The window's members
    // are destroyed before QWidget deletes its children, and a destroyed QObject leaves its
    // parent's child list, so it is deleted once.
    auto lookup = std::make_unique<eligibility::CodeLookupWindow>(settings, prompter);
    lookup->setParent(parent);
    return lookup;
}

}  // namespace

frmGetTovrel::frmGetTovrel(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                           dlg::FileChooser& files, eligibility::CodeLookupPort* lookup, QWidget* mainWindow,
                           MissingFieldPort* missingField)
    : QWidget(mainWindow, Qt::Window), shared_(shared), settings_(settings), prompter_(prompter), files_(files),
      ownLookup_(lookup ? nullptr : makeLookup(settings, prompter, this)),
      lookup_(lookup ? lookup : ownLookup_.get()), mainWindow_(mainWindow),
      ownMissingField_(missingField ? nullptr : std::make_unique<QtMissingField>(prompter, mainWindow)),
      missingField_(missingField ? missingField : ownMissingField_.get()),
      today_([] { return common::DateTime::now(); }),
      ini_(common::cIniFile::forDataFolder(common::EndingSlash(shared.DataFolder))) {
    setObjectName(QStringLiteral("frmGetTovrel"));
    // close() also schedules the window's deletion, so the window has to be created on the heap
    // and must not be used by its creator after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Create Tovrel File"));
    setFixedSize(ui::toPixels(QSize(kWidthTwips, kHeightTwips)));

    tabTovrel_ = new QTabBar(this);
    tabTovrel_->setObjectName(QStringLiteral("tabTovrel"));
    tabTovrel_->addTab(QStringLiteral("Options"));
    const int ranges = tabTovrel_->addTab(QStringLiteral("Ranges"));
    tabTovrel_->setTabToolTip(ranges, QStringLiteral("Use this to filter your output"));
    tabTovrel_->setTabData(ranges, QStringLiteral("Ranges"));
    tabTovrel_->setGeometry(twips(120, 120, 6855, 375));
    // The three pages lie on one rectangle and are shown one at a time. Page 2, the progress page,
    // has no tab and appears only through showProgressPage.
    for (int i = 0; i < 3; ++i) {
        picOptions_[i] = new QWidget(this);
        picOptions_[i]->setObjectName(QStringLiteral("picOptions%1").arg(i));
        picOptions_[i]->setGeometry(twips(210, 540, 6675, 3855));
    }
    buildOptionsPage(picOptions_[0]);
    buildRangesPage(picOptions_[1]);
    buildProgressPage(picOptions_[2]);
    picOptions_[1]->hide();
    picOptions_[2]->hide();

    cmdCancel_ = makeButton(this, "cmdCancel", tr("Cancel"), twips(4680, 4560, 1095, 375));
    cmdNext_ = makeButton(this, "cmdNext", tr("&Next"), twips(5880, 4560, 1095, 375));
    tmrConnect_ = new QTimer(this);
    tmrConnect_->setObjectName(QStringLiteral("tmrConnect"));
    // The timer moves the connection attempt out of the constructor or click handler into the
    // event loop. Starting it again while it is pending only restarts the wait, so there is one
    // attempt and not two.
    tmrConnect_->setSingleShot(true);
    tmrConnect_->setInterval(5);

    // Connected after the tabs are added, because adding the first tab emits currentChanged and
    // tabTovrel_Click would then follow page pointers that are still null.
    connect(tabTovrel_, &QTabBar::currentChanged, this, &frmGetTovrel::tabTovrel_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmGetTovrel::cmdCancel_Click);
    connect(cmdNext_, &QPushButton::clicked, this, &frmGetTovrel::cmdNext_Click);
    connect(tmrConnect_, &QTimer::timeout, this, &frmGetTovrel::tmrConnect_Timer);

    // Form_Load. Outside AltaPoint mode the start-up leaves the AltaPoint
    // folder and table type unset: they come from the same settings then.
    DataDirListReady = false;
    const auto appSettings = common::RegistryRoutines::at(settings_, common::kApplicationSettings);
    if (shared_.APTableType.empty()) shared_.APTableType = appSettings.getText("ADSTableType", "ADS_CDX");
    if (shared_.APDataFolder.empty()) shared_.APDataFolder = appSettings.getText("FormPath", "");
    // The position is half of the space left over, so the fixed size must already be set: an area
    // 1920 pixels wide and a window of 480 give an offset of 720.
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    cboPrintOptions_->addItem(QStringLiteral("Print Pending Only"));
    cboPrintOptions_->addItem(QStringLiteral("Reprint All"));
    cboPrintOptions_->setCurrentIndex(0);
    // The first addItem has already made item 0 current, so setCurrentIndex(0) changes nothing and
    // emits no signal. The direct call makes the reprint date boxes start hidden without relying
    // on signals.
    cboPrintOptions_Click();
    // Filled before the event loop can deliver the timeout, since tmrConnect_Timer takes the
    // folder from the text of this list.
    LoadDataDirList();
    tmrConnect_->start();
    DataDirListReady = true;
}

// Defaulted here and not in the header because destroying the unique_ptr to apdb::Connection needs
// the complete type, which the header only forward-declares.
frmGetTovrel::~frmGetTovrel() = default;

void frmGetTovrel::buildOptionsPage(QWidget* page) {
    makeLabel(page, "lblDataDir", tr("Data File Directory:"), twips(0, 260, 1395, 255));
    cboDataDir_ = makeList(page, "cboDataDir", twips(1440, 200, 3975, 315),
                           tr("Select the location where your data files are located..."));
    QPushButton* browse = makeButton(page, "cmdBrowseDataDir", tr("Browse..."), twips(5520, 200, 1095, 315));
    browse->setToolTip(tr("Change Data Directory..."));
    makeLabel(page, "lblBillForThisPractice", tr("Practice Name:"), twips(0, 660, 1395, 255));
    cboAPPractice_ = makeList(page, "cboAPPractice", twips(1440, 600, 5055, 315),
                              tr("Select the practice you wish to get claims from..."));
    ckMarkField_ = new QCheckBox(tr("Mark Claims by using the Last Rx field"), page);
    ckMarkField_->setObjectName(QStringLiteral("ckMarkField"));
    ckMarkField_->setGeometry(twips(0, 1220, 3735, 255));
    ckCopyData_ = new QCheckBox(tr("Copy data files from remote drive first"), page);
    ckCopyData_->setObjectName(QStringLiteral("ckCopyData"));
    ckCopyData_->setGeometry(twips(0, 1560, 3735, 255));
    lblCopyFrom_ = makeLabel(page, "lblCopyFrom", tr("Copy Files From:"), twips(480, 1800, 2895, 255));
    txtCopyFrom_ = makeBox(page, QStringLiteral("txtCopyFrom"), twips(480, 2040, 2895, 285));
    lblCopyTo_ = makeLabel(page, "lblCopyTo", tr("Copy Files To:"), twips(480, 2400, 2895, 255));
    txtCopyTo_ = makeBox(page, QStringLiteral("txtCopyTo"), twips(720, 2760, 2655, 285));
    // Hidden to match the unchecked box; ckCopyData_Click shows and hides the same four controls.
    for (QWidget* w : {static_cast<QWidget*>(lblCopyFrom_), static_cast<QWidget*>(txtCopyFrom_),
                       static_cast<QWidget*>(lblCopyTo_), static_cast<QWidget*>(txtCopyTo_)})
        w->hide();

    auto* frame = new QGroupBox(tr("Reprint Claims"), page);
    frame->setObjectName(QStringLiteral("fraReprintClaims"));
    frame->setGeometry(twips(3840, 1080, 2655, 2505));
    makeLabel(frame, "lblPrintOptions", tr("Print Options:"), twips(120, 360, 2055, 255));
    cboPrintOptions_ = makeList(frame, "cboPrintOptions", twips(360, 600, 2055, 315), QString());
    // lastPrinted_ gathers the controls that cboPrintOptions_Click shows or hides as one group.
    // That handler follows all five pointers, so each slot must be filled before the connection
    // below is made.
    lastPrinted_[0] = makeLabel(frame, "lblDatesLastPrinted", tr("Dates Last Printed"), twips(120, 1080, 2055, 255));
    lastPrinted_[1] = makeLabel(frame, "lblDateLastPrintedFrom", tr("From:"), twips(360, 1470, 465, 255));
    txtDtLastPrintedFrom_ = makeBox(frame, QStringLiteral("txtDtLastPrintedFrom"), twips(840, 1440, 1575, 300));
    lastPrinted_[2] = txtDtLastPrintedFrom_;
    lastPrinted_[3] = makeLabel(frame, "lblDtLastPrintedTo", tr("To:"), twips(360, 1950, 465, 255));
    txtDtLastPrintedTo_ = makeBox(frame, QStringLiteral("txtDtLastPrintedTo"), twips(840, 1920, 1575, 300));
    lastPrinted_[4] = txtDtLastPrintedTo_;
    txtDtLastPrintedFrom_->installEventFilter(this);
    txtDtLastPrintedTo_->installEventFilter(this);

    // activated comes only from a choice by the user, so refilling the folder list does not
    // reconnect. The practice list uses currentIndexChanged instead, so that a practice selected
    // by tmrConnect_Timer is remembered just like one the user picks.
    connect(cboDataDir_, &QComboBox::activated, this, &frmGetTovrel::cboDataDir_Click);
    connect(browse, &QPushButton::clicked, this, &frmGetTovrel::cmdBrowseDataDir_Click);
    connect(cboAPPractice_, &QComboBox::currentIndexChanged, this, &frmGetTovrel::cboAPPractice_Click);
    connect(ckCopyData_, &QCheckBox::clicked, this, &frmGetTovrel::ckCopyData_Click);
    connect(cboPrintOptions_, &QComboBox::currentIndexChanged, this, &frmGetTovrel::cboPrintOptions_Click);
}

void frmGetTovrel::buildRangesPage(QWidget* page) {
    for (int row = 0; row < 9; ++row) {
        // Rows are 360 twips apart: row 0 starts at 240 and row 8 at 240 + 8 * 360 = 3120, inside
        // the page height of 3855.
        const int top = 240 + row * 360;
        makeLabel(page, QStringLiteral("lblRange%1").arg(row).toLatin1().constData(), tr(kRangeCaptions[row]),
                  twips(120, top + 30, 1875, 255));
        makeLabel(page, QStringLiteral("lblRangeTo%1").arg(row).toLatin1().constData(), tr("To:"),
                  twips(4200, top + 30, 330, 255));
        const int range = kRowRange[row];
        if (range >= 0) {
            for (int side = 0; side < 2; ++side) {
                // From boxes take indexes 0 to 6 and To boxes 7 to 13. The Providers row has range
                // 3, so its boxes are 3 and 10; cmdLookup_Click and the copy in cmdNext_Click rely
                // on this numbering.
                const int index = range + side * 7;
                txtRange_[index] =
                    makeBox(page, QStringLiteral("txtRange%1").arg(index), twips(side ? 4560 : 2040, top, 1455, 300));
                cmdLookup_[index] = makeButton(page, QStringLiteral("cmdLookup%1").arg(index).toLatin1().constData(),
                                               QStringLiteral("..."), twips(side ? 6000 : 3480, top, 300, 300));
                cmdLookup_[index]->setToolTip(tr("Look up a code"));
                cmdLookup_[index]->setEnabled(lookup_ != nullptr);
                // The index is captured by value, since the loop variable is gone by the time a
                // button is clicked.
                connect(cmdLookup_[index], &QPushButton::clicked, this, [this, index] { cmdLookup_Click(index); });
            }
        } else if (range == -1) {
            // The bill and bill-date rows have no look-up button and lie outside txtRange_. Their
            // aids come from eventFilter, which recognises the boxes by these pointers.
            txtBilllingFrom_ = makeBox(page, QStringLiteral("txtBilllingFrom"), twips(2040, top, 1455, 300));
            txtBilllingTo_ = makeBox(page, QStringLiteral("txtBilllingTo"), twips(4560, top, 1455, 300));
            txtBilllingFrom_->installEventFilter(this);
            txtBilllingTo_->installEventFilter(this);
        } else {
            txtBillDateFrom_ = makeBox(page, QStringLiteral("txtBillDateFrom"), twips(2040, top, 1750, 300));
            txtBillDateTo_ = makeBox(page, QStringLiteral("txtBillDateTo"), twips(4560, top, 1750, 300));
            txtBillDateFrom_->installEventFilter(this);
            txtBillDateTo_->installEventFilter(this);
        }
    }
}

void frmGetTovrel::buildProgressPage(QWidget* page) {
    makeLabel(page, "lblCurrentPatient", tr("Current Patient:"), twips(120, 240, 1455, 255));
    lblCurrentPatientIs_ = makeLabel(page, "lblCurrentPatientIs", QString(), twips(1680, 240, 4815, 255));
    makeLabel(page, "lblCurrentInvoice", tr("Current Invoice:"), twips(120, 600, 1455, 255));
    lblCurrentInvoiceIs_ = makeLabel(page, "lblCurrentInvoiceIs", QString(), twips(1680, 600, 4815, 255));
    makeLabel(page, "lblCurrentAction", tr("Current Action:"), twips(120, 960, 1455, 255));
    lblCurrentActionIs_ = makeLabel(page, "lblCurrentActionIs", tr("Writing the Tovrel file"),
                                    twips(1680, 960, 4815, 255));
    progBar_ = new QProgressBar(page);
    progBar_->setObjectName(QStringLiteral("progBar"));
    progBar_->setGeometry(twips(120, 1440, 6375, 300));
}

// ---- folder list, connection, practice ----

void frmGetTovrel::LoadDataDirList() {
    // The qualified name is needed because this method hides the free function of the same name,
    // and an unqualified call would look for a member with two parameters.
    const std::vector<std::string> list = fixedfile::LoadDataDirList(ini_, shared_.APDataFolder);
    // While the flag is false cboDataDir_Click returns at once, so a refill cannot be taken for a
    // choice of folder.
    DataDirListReady = false;
    cboDataDir_->clear();
    for (const std::string& folder : list) cboDataDir_->addItem(q(folder));
    // The first entry becomes the current folder when the timer fires. With an empty list the
    // combo text is empty, and tmrConnect_Timer then keeps the APDataFolder it finds.
    if (cboDataDir_->count() > 0) cboDataDir_->setCurrentIndex(0);
    DataDirListReady = true;
}

void frmGetTovrel::cboDataDir_Click() {
    if (!DataDirListReady) return;
    changeFolder(b(cboDataDir_->currentText()));
}

void frmGetTovrel::changeFolder(const std::string& folder) {
    // The shared folder is set first because LoadDataDirList passes it on when it rebuilds the
    // list. The registry value is what the constructor reads when it finds no shared folder.
    shared_.APDataFolder = folder;
    common::RegistryRoutines::at(settings_, common::kApplicationSettings)
        .SetRegistryValue("FormPath", folder, reg::ValueType::String);
    txtCopyFrom_->setText(q(folder));
    // Starting the timer before the list is rebuilt does no harm: the timeout is delivered only
    // after this method has returned to the event loop.
    tmrConnect_->start();
    LoadDataDirList();
}

void frmGetTovrel::cmdBrowseDataDir_Click() {
    const bool five = shared_.APTableType == "ADS_CDX";
    dlg::FileRequest request =
        altapoint::DataFileRequest(shared_.APTableType, common::EndingSlash(shared_.APDataFolder));
    // The table type decides which files the dialog offers: ADS_CDX looks for *01.dbf, any other
    // type for *01.adt.
    request.fileName = five ? "*01.dbf" : "*01.adt";
    const auto chosen = files_.openFile(request);
    // A cancelled dialog, an empty name or a path without a folder leaves the current folder and
    // connection untouched.
    if (!chosen || chosen->empty()) return;
    const BrowsedFile file = BrowsedDataFile(*chosen);
    if (file.folder.empty()) return;
    shared_.APDataFolder = file.folder;
    // The prefix has to wait here, as the practices of the new folder are not known until
    // tmrConnect_Timer has listed them.
    if (file.prefix) BrowsedPracticePrefix = *file.prefix;
    LoadDataDirList();
    changeFolder(file.folder);
}

void frmGetTovrel::tmrConnect_Timer() {
    if (!cboDataDir_->currentText().isEmpty()) shared_.APDataFolder = b(cboDataDir_->currentText());
    tmrConnect_->stop();
    // The old connection is dropped before anything can fail. After an unsupported table type or a
    // failed open the pointer is null, and cmdLookup_Click then does nothing instead of querying
    // the previous folder.
    connection_.reset();
    if (apdb::versionOf(shared_.APTableType) != apdb::Version::AltaPoint5) {
        cboAPPractice_->clear();
        // Without a usable table type there is no practice to run for, so Next is disabled along
        // with the emptied list.
        cmdNext_->setEnabled(false);
        prompter_.messageBox(NotAvailableText(shared_.APTableType), std::string(intake::kApplicationTitle),
                             dlg::Buttons::OKOnly, dlg::Icon::Information);
        return;
    }
    common::ErrorGuard guard(prompter_, "tmrConnect_Timer");
    guard.step(30, [&] {
        apdb::ConnectionSettings settings;
        settings.tableType = shared_.APTableType;
        settings.dataFolder = common::EndingSlash(shared_.APDataFolder);
        connection_ = apdb::openConnection(settings);
    });
    if (guard.aborted()) return;
    std::vector<std::string> entries;
    // Tested separately from aborted(), because the step before may end without an abort and still
    // leave no connection to dereference.
    if (connection_)
        guard.step(40, [&] {
            entries = altapoint::ListPractices(common::EndingSlash(shared_.APDataFolder), shared_.APTableType,
                                               *connection_);
        });
    if (guard.aborted()) return;
    {
        // Without the blocker the first addItem would select entry 0, and cboAPPractice_Click
        // would overwrite the practice remembered for this folder before getValue reads it below.
        const QSignalBlocker block(cboAPPractice_);
        cboAPPractice_->clear();
        for (const std::string& entry : entries) cboAPPractice_->addItem(q(entry));
        // Starting from -1 makes any later selection a real change, entry 0 included, so
        // currentIndexChanged fires and the choice is stored. If ChoosePractice returns a negative
        // index, no practice stays selected.
        cboAPPractice_->setCurrentIndex(-1);
    }
    const std::string remembered = ini_.getValue(kAltaSection, PracticeKey(shared_.APDataFolder));
    const std::string setting =
        common::RegistryRoutines::at(settings_, common::kApplicationSettings).getText("PRACTICE", "");
    bool browsedFound = false;
    const int chosen = altapoint::ChoosePractice(entries, BrowsedPracticePrefix, remembered, setting, &browsedFound);
    // A browsed prefix is used up once it has been found; until then it is kept for the next
    // connection.
    if (browsedFound) BrowsedPracticePrefix.clear();
    if (chosen >= 0) cboAPPractice_->setCurrentIndex(chosen);
}

void frmGetTovrel::cboAPPractice_Click() {
    // Clearing the list reports index -1; returning here keeps that from replacing the remembered
    // practice with an empty text.
    if (cboAPPractice_->currentIndex() < 0) return;
    ini_.setValue(kAltaSection, PracticeKey(shared_.APDataFolder), b(cboAPPractice_->currentText()));
}

// ---- pages and options ----

void frmGetTovrel::tabTovrel_Click(int index) {
    // The loop covers just the two tabbed pages; the progress page is left to showProgressPage and
    // returnToPages.
    for (int i = 0; i < 2; ++i) {
        picOptions_[i]->setVisible(i == index);
        picOptions_[i]->setEnabled(i == index);
    }
}

void frmGetTovrel::cboPrintOptions_Click() {
    // Index 0 is "Print Pending Only", for which the last-printed dates are hidden.
    const bool show = cboPrintOptions_->currentIndex() != 0;
    for (QWidget* w : lastPrinted_) w->setVisible(show);
}

void frmGetTovrel::ckCopyData_Click() {
    const bool show = ckCopyData_->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblCopyFrom_), static_cast<QWidget*>(txtCopyFrom_),
                       static_cast<QWidget*>(lblCopyTo_), static_cast<QWidget*>(txtCopyTo_)})
        w->setVisible(show);
    // Only an empty box is filled, so a source folder typed earlier survives switching the option
    // off and on. changeFolder, in contrast, overwrites it.
    if (show && txtCopyFrom_->text().isEmpty()) txtCopyFrom_->setText(q(shared_.APDataFolder));
}

void frmGetTovrel::cmdLookup_Click(int index) {
    if (cboAPPractice_->currentText().isEmpty()) {
        prompter_.messageBox("You must first select a practice to pull your claims from on the Options screen.",
                             "Please Select a Practice", dlg::Buttons::OKOnly, dlg::Icon::None);
        tabTovrel_->setCurrentIndex(0);
        // Called directly because setCurrentIndex emits nothing when the Options tab is already
        // current.
        tabTovrel_Click(0);
        return;
    }
    const std::string prefix = TovrelGenerator::PrefixOf(b(cboAPPractice_->currentText()));
    // The prefix goes into the look-up query, so one that cannot serve as a table prefix stops
    // here, before it reaches the shared state.
    if (!lookup_ || !connection_ || !common::IsUsableTablePrefix(prefix)) return;
    shared_.APPracticePrefix = prefix;
    const RangeLookup list = RangeLookupFor(index, prefix);
    const std::string reply = lookup_->choose(list.kind, list.query, *connection_);
    // An empty reply means that nothing was chosen, and the box keeps its text.
    if (reply.empty()) return;
    txtRange_[index]->setText(q(reply));
    // A From code also fills an empty To box, giving a range of one code: a reply for box 2 is
    // copied to box 9. A To button changes only its own box, and the test on index comes first to
    // keep index + 7 within the 14 entries.
    if (index < 7 && txtRange_[index + 7]->text().isEmpty()) txtRange_[index + 7]->setText(q(reply));
}

// ---- keys and focus of the range boxes ----

bool frmGetTovrel::dateKey(QLineEdit* box, QEvent* event) {
    // The cast holds because eventFilter passes only KeyPress events to this method.
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only the plus and minus of the numeric keypad step the date; the main keyboard's keys still
    // type their characters, so a date can be written with hyphens.
    if (!(key->modifiers() & Qt::KeypadModifier) || (key->key() != Qt::Key_Plus && key->key() != Qt::Key_Minus))
        return false;
    // The keypad flag is masked out before comparing, as it is set for these keys anyway. Shift
    // with keypad plus gives true, Ctrl+Shift with keypad plus gives false.
    const bool shiftAlone = (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
    common::ErrorGuard guard(prompter_, "txtBillDate_KeyDown");
    guard.step(10, [&] {
        // With no stepped date the box keeps its text, but the key is still consumed below.
        if (const auto stepped = StepDateBox(b(box->text()), key->key() == Qt::Key_Plus, shiftAlone, today_()))
            box->setText(q(*stepped));
    });
    return true;  // handled: no character reaches the box
}

bool frmGetTovrel::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && event->type() == QEvent::KeyPress &&
        (box == txtBillDateFrom_ || box == txtBillDateTo_ || box == txtDtLastPrintedFrom_ ||
         box == txtDtLastPrintedTo_))
        return dateKey(box, event);
    if (box && event->type() == QEvent::FocusIn) {
        // Entering an empty To date proposes the From date, so a single day needs to be typed
        // once.
        if (box == txtBillDateTo_ && box->text().isEmpty() && !txtBillDateFrom_->text().isEmpty())
            box->setText(txtBillDateFrom_->text());
        if ((box == txtBilllingFrom_ || box == txtBilllingTo_) && !box->text().isEmpty()) {
            const int start = box->cursorPosition();
            // The selection waits for a zero timer because the box still has to process this focus
            // event, which can change cursor and selection itself. It runs from the cursor to the
            // end: in "1234" a cursor at 0 selects everything, at 2 only "34". Passing box as
            // context drops the call if the box is destroyed first.
            QTimer::singleShot(0, box, [box, start] { box->setSelection(start, box->text().size()); });
        }
    }
    // The bill range is completed when From is left, not when To is entered, and a To value
    // already present is kept.
    if (box == txtBilllingFrom_ && event->type() == QEvent::FocusOut && !box->text().isEmpty() &&
        txtBilllingTo_->text().isEmpty())
        txtBilllingTo_->setText(box->text());
    return QWidget::eventFilter(watched, event);
}

// ---- the run ----

void frmGetTovrel::showProgressPage() {
    // The generator calls this once its run is under way; returnToPages must undo each change made
    // here if the window is to stay open.
    picOptions_[0]->hide();
    picOptions_[1]->hide();
    tabTovrel_->hide();
    picOptions_[2]->setGeometry(twips(120, 120, 6675, 2295));
    picOptions_[2]->show();
    cmdNext_->hide();
    cmdCancel_->hide();
    setFixedHeight(ui::toPixels(kProgressHeightTwips));
    // The run holds the GUI thread inside cmdNext_Click, so a normal update would wait for the
    // event loop. repaint() draws at once, and the two label setters below use it for the same
    // reason.
    repaint();
}

void frmGetTovrel::returnToPages() {
    picOptions_[2]->hide();
    tabTovrel_->show();
    // The tab bar kept its index while hidden, so this brings back the page that was in front
    // before the run.
    tabTovrel_Click(tabTovrel_->currentIndex());
    cmdNext_->show();
    cmdCancel_->show();
    setFixedHeight(ui::toPixels(kHeightTwips));
}

void frmGetTovrel::setCurrentPatient(std::string_view text) {
    lblCurrentPatientIs_->setText(q(std::string(text)));
    lblCurrentPatientIs_->repaint();
}

void frmGetTovrel::setCurrentInvoice(std::string_view text) {
    lblCurrentInvoiceIs_->setText(q(std::string(text)));
    lblCurrentInvoiceIs_->repaint();
}

// QProgressBar counts in int, so both values must stay within 2,147,483,647. A maximum of 0 with
// the minimum also 0 shows a busy indicator instead of a percentage.
void frmGetTovrel::setBarMax(std::int64_t max) { progBar_->setMaximum(static_cast<int>(max)); }
void frmGetTovrel::setBarValue(std::int64_t value) { progBar_->setValue(static_cast<int>(value)); }

// No field is checked here: texts go to the generator as typed, and its outcome decides what
// happens to the window.
void frmGetTovrel::cmdNext_Click() {
    TovrelRunOptions o;
    o.practiceEntry = b(cboAPPractice_->currentText());
    o.markBills = ckMarkField_->isChecked();
    o.copyData = ckCopyData_->isChecked();
    o.copyFrom = b(txtCopyFrom_->text());
    o.copyTo = b(txtCopyTo_->text());
    for (std::size_t i = 0; i < txtRange_.size(); ++i) o.ranges.range[i] = b(txtRange_[i]->text());
    o.ranges.billFrom = b(txtBilllingFrom_->text());
    o.ranges.billTo = b(txtBilllingTo_->text());
    o.ranges.billDateFrom = b(txtBillDateFrom_->text());
    o.ranges.billDateTo = b(txtBillDateTo_->text());
    // The date is read once, so the whole run works with the same day even if it passes midnight.
    o.today = today_();
    TovrelGenerator generator(shared_, prompter_, *missingField_, *this, AltaPointPracticeData(shared_.APTableType));
    const TovrelResult result = generator.run(o);
    switch (result.outcome) {
        // The pages are not restored here, so this outcome fits only a run that ended before
        // showProgressPage was called.
        case TovrelOutcome::NotStarted: return;
        case TovrelOutcome::NoBills:
        case TovrelOutcome::Failed: returnToPages(); return;
        // Deletion after close() is deferred to the event loop, so the generator and this handler
        // can still finish.
        case TovrelOutcome::Done: close(); return;
    }
}

void frmGetTovrel::cmdCancel_Click() { close(); }

}  // namespace qm::fixedfile
