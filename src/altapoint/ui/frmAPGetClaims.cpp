/*
 * Lets the user pick the AltaPoint folder, the practice, the claim format and the ranges, then
 * opens the preview of the matching claims. Choosing a folder leads to connectToFolder(), which
 * replaces the connection and refills the practice list; lookup() uses that same connection to
 * fill range boxes. Folder, practice and format are stored as soon as they are chosen, while
 * next() hands all the choices to SelectionNext() and goes on only if it agrees. The preview gets
 * a connection of its own, because this window closes right after. One event filter handles the
 * keyboard and the filling in of range ends.
 */
#include "altapoint/ui/frmAPGetClaims.h"

#include <cmath>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "altapoint/lookup.h"
#include "altapoint/practice_list.h"
#include "altapoint/selection_query.h"
#include "altapoint/ui/frmAPGenClaims.h"
#include "altapoint/ui/frmAPLookup1.h"
#include "altapoint/ui/frmAPPreviewClaims.h"
#include "common/date_time.h"
#include "common/ini_file.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/table_prefix.h"
#include "common/vbformat.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/child_window.h"
#include "platform/ui/twips.h"

namespace qm::altapoint {

namespace {

// The table prefix of the practice file last picked through Browse, waiting
// for the next practice list; it outlives the window.
std::string& pendingPracticePrefix() {
    // Filled by browseDataDir() and read by connectToFolder(), which empties it once
    // ChoosePractice() sets its matched flag. A prefix without a match stays for the next list.
    static std::string prefix;
    return prefix;
}

// Indexed by grid row, so the order here is the order on the page.
const char* const kRangeLabels[] = {"Insurances From:", "Guarantors From:", "Patients From:", "Bills From:",
                                    "Bill Dates From:", "Providers From:", "Patient Type 1 From:",
                                    "Patient Type 2 From:", "Insurance Type From:"};
// The range row of each code field pair (rows 3 and 4 are bills and dates).
const int kCodeRowOf[] = {0, 1, 2, 5, 6, 7, 8};
// In the same order as kCodeRowOf. A box index is reduced modulo 7 to find its kind: box 9, the
// upper end of the patients range, gives 2 and so "PAT".
const char* const kLookupKinds[] = {"INS", "GUAR", "PAT", "PRV", "PTYPE1", "PTYPE2", "INSTYPE"};

// Qt holds Unicode, while the rest of the program works with code page 1252 bytes;
// ui::fromCp1252() goes the other way.
std::string text(const QLineEdit* box) { return ui::toCp1252(box->text()); }

}  // namespace

frmAPGetClaims::frmAPGetClaims(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                               dlg::FileChooser& files, intake::OutboxView& outbox, StartBatchRun startBatchRun,
                               QWidget* parent)
    : QWidget(parent, Qt::Window), shared_(shared), settings_(settings), prompter_(prompter), files_(files),
      outbox_(outbox), startBatchRun_(std::move(startBatchRun)) {
    setObjectName(QStringLiteral("frmAPGetClaims"));
    setWindowTitle(tr("Get Claims From AltaPoint"));
    // Qt deletes the window after it closes, so it must be created with new, and work that
    // outlasts it must not hold on to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    tbsOptions_ = new QTabWidget(this);
    tbsOptions_->setObjectName(QStringLiteral("tbsOptions"));
    auto* options = new QWidget;
    options->setObjectName(QStringLiteral("picOptions0"));
    auto* ranges = new QWidget;
    ranges->setObjectName(QStringLiteral("picOptions1"));
    buildOptionsPage(options);
    buildRangesPage(ranges);
    tbsOptions_->addTab(options, tr("Options"));
    tbsOptions_->addTab(ranges, tr("Ranges"));
    // setTabOrder() needs both widgets in the same window, so this has to follow addTab(), which
    // puts the pages into the tab widget.
    chainTabOrder();

    cmdCancel_ = new QPushButton(tr("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdNext_ = new QPushButton(tr("&Next"), this);
    cmdNext_->setObjectName(QStringLiteral("cmdNext"));
    for (QPushButton* b : {cmdCancel_, cmdNext_}) {
        // Enter belongs to eventFilter(): it acts as a click on Next alone, and on Cancel it
        // merely moves the focus.
        b->setAutoDefault(false);
        b->setMinimumSize(ui::toPixels(1095), ui::toPixels(375));
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel_);
    buttons->addWidget(cmdNext_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tbsOptions_);
    layout->addLayout(buttons);
    setMinimumSize(ui::toPixels(7185), ui::toPixels(4920));

    connect(cmdCancel_, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdNext_, &QPushButton::clicked, this, &frmAPGetClaims::next);
    // activated is sent for a choice by the user, not for setCurrentIndex(), so code that selects
    // an entry itself has to call the handler too.
    connect(cboDataDir_, &QComboBox::activated, this, [this] { dataDirChosen(); });
    connect(cmdBrowseDataDir_, &QPushButton::clicked, this, &frmAPGetClaims::browseDataDir);
    connect(form_.cboAPPractice, &QComboBox::activated, this, [this] { practiceChosen(); });
    // One connection covers both radio buttons, because they exclude each other and optUB92
    // toggles whichever way the choice goes.
    connect(form_.optUB92, &QRadioButton::toggled, this, [this] { claimFormatChosen(); });

    // The remembered choices.
    dataDirListReady_ = false;
    loadDataDirList();
    const auto ini = common::cIniFile::forDataFolder(shared_.DataFolder);
    // Any other value, or none, means professional. Ticking optUB92 here fires its handler, which
    // merely writes the same value back.
    if (ini.getValue("Alta", "CLAIM_FORMAT") == "UB92")
        form_.optUB92->setChecked(true);
    else
        form_.optProf->setChecked(true);
    const auto app = common::RegistryRoutines::at(settings_, common::kApplicationSettings);
    form_.ckIncludeOnlyElectronic->setChecked(app.getNumber("CK_PAYER_ID", 1) != 0);
    form_.ckShowInsPayments->setChecked(app.getNumber("CK_INS_PMTS", 0) != 0);
    form_.ckShowPtPayments->setChecked(app.getNumber("CK_PAT_PMTS", 0) != 0);
    form_.cboPrintOptions->setCurrentIndex(0);
    dataDirListReady_ = true;

    // Installed on the application, so that keys and focus changes reach this window before the
    // child widget they are meant for.
    qApp->installEventFilter(this);
    adjustSize();
    ui::centreOnScreen(this);
    // Opening the data waits until the window has had a chance to appear, so a failure message
    // does not come up before it.
    QTimer::singleShot(5, this, [this] { connectToFolder(); });
}

// The child widgets are destroyed later, by the base class, and may still cause events; by then
// the filter must no longer be called.
frmAPGetClaims::~frmAPGetClaims() { qApp->removeEventFilter(this); }

void frmAPGetClaims::buildOptionsPage(QWidget* page) {
    auto* grid = new QGridLayout(page);
    auto* lblDataDir = new QLabel(tr("Data File Directory:"), page);
    lblDataDir->setObjectName(QStringLiteral("lblDataDir"));
    cboDataDir_ = new QComboBox(page);
    cboDataDir_->setObjectName(QStringLiteral("cboDataDir"));
    cboDataDir_->setToolTip(tr("Select the location where your data files are located..."));
    // The box keeps room for about thirty characters instead of growing with the longest path in
    // the list.
    cboDataDir_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cboDataDir_->setMinimumContentsLength(30);
    cmdBrowseDataDir_ = new QPushButton(tr("Browse..."), page);
    cmdBrowseDataDir_->setObjectName(QStringLiteral("cmdBrowseDataDir"));
    cmdBrowseDataDir_->setToolTip(tr("Change Data Directory..."));
    cmdBrowseDataDir_->setAutoDefault(false);
    auto* lblPractice = new QLabel(tr("Practice Name:"), page);
    lblPractice->setObjectName(QStringLiteral("lblBillForThisPractice"));
    form_.cboAPPractice = new QComboBox(page);
    form_.cboAPPractice->setObjectName(QStringLiteral("cboAPPractice"));
    form_.cboAPPractice->setToolTip(tr("Select the practice you wish to get claims from..."));
    form_.ckShowInsPayments = new QCheckBox(tr("Show Insurance Payments"), page);
    form_.ckShowInsPayments->setObjectName(QStringLiteral("ckShowInsPayments"));
    form_.ckShowInsPayments->setToolTip(tr("Check this box if you wish to include Insurance Payments..."));
    form_.ckShowPtPayments = new QCheckBox(tr("Show Patient Payments"), page);
    form_.ckShowPtPayments->setObjectName(QStringLiteral("ckShowPtPayments"));
    form_.ckShowPtPayments->setToolTip(tr("Check this Box if you wish to include patient payments..."));
    form_.ckIncludeOnlyElectronic = new QCheckBox(tr("Include only Payers with an\nElectronic Payer ID"), page);
    form_.ckIncludeOnlyElectronic->setObjectName(QStringLiteral("ckIncludeOnlyElectronic"));
    form_.ckIncludeOnlyElectronic->setToolTip(
        tr("Select this box to ONLY pull claims where the insurance company has a payer ID..."));

    auto* frame1 = new QGroupBox(tr("Claim Format"), page);
    frame1->setObjectName(QStringLiteral("Frame1"));
    // Sharing the parent frame1 is what makes the two radio buttons exclusive.
    form_.optProf = new QRadioButton(tr("Professional"), frame1);
    form_.optProf->setObjectName(QStringLiteral("optProf"));
    form_.optUB92 = new QRadioButton(tr("Institutional"), frame1);
    form_.optUB92->setObjectName(QStringLiteral("optUB92"));
    auto* formatLayout = new QVBoxLayout(frame1);
    formatLayout->addWidget(form_.optProf);
    formatLayout->addWidget(form_.optUB92);

    auto* reprint = new QGroupBox(tr("Reprint Claims"), page);
    reprint->setObjectName(QStringLiteral("fraReprintClaims"));
    auto* lblPrintOptions = new QLabel(tr("Print Options:"), reprint);
    lblPrintOptions->setObjectName(QStringLiteral("lblPrintOptions"));
    form_.cboPrintOptions = new QComboBox(reprint);
    form_.cboPrintOptions->setObjectName(QStringLiteral("cboPrintOptions"));
    // The constants are added as they are, without tr(), so the text of the current entry equals
    // one of them. The first is preselected by the constructor.
    form_.cboPrintOptions->addItems({QString::fromLatin1(kPrintPendingOnly), QString::fromLatin1(kReprintAllUnpaid),
                                QString::fromLatin1(kReprintAllClaims)});
    auto* lblDates = new QLabel(tr("Dates Last Printed"), reprint);
    lblDates->setObjectName(QStringLiteral("lblDatesLastPrinted"));
    auto* lblFrom = new QLabel(tr("From:"), reprint);
    lblFrom->setObjectName(QStringLiteral("lblDateLastPrintedFrom"));
    form_.txtDtLastPrintedFrom = new QLineEdit(reprint);
    form_.txtDtLastPrintedFrom->setObjectName(QStringLiteral("txtDtLastPrintedFrom"));
    auto* lblTo = new QLabel(tr("To:"), reprint);
    lblTo->setObjectName(QStringLiteral("lblDtLastPrintedTo"));
    form_.txtDtLastPrintedTo = new QLineEdit(reprint);
    form_.txtDtLastPrintedTo->setObjectName(QStringLiteral("txtDtLastPrintedTo"));
    auto* reprintLayout = new QGridLayout(reprint);
    reprintLayout->addWidget(lblPrintOptions, 0, 0, 1, 2);
    reprintLayout->addWidget(form_.cboPrintOptions, 1, 0, 1, 2);
    reprintLayout->addWidget(lblDates, 2, 0, 1, 2);
    reprintLayout->addWidget(lblFrom, 3, 0);
    reprintLayout->addWidget(form_.txtDtLastPrintedFrom, 3, 1);
    reprintLayout->addWidget(lblTo, 4, 0);
    reprintLayout->addWidget(form_.txtDtLastPrintedTo, 4, 1);

    grid->addWidget(lblDataDir, 0, 0, 1, 2);
    grid->addWidget(cboDataDir_, 1, 0, 1, 2);
    grid->addWidget(cmdBrowseDataDir_, 1, 2);
    grid->addWidget(lblPractice, 2, 0, 1, 2);
    grid->addWidget(form_.cboAPPractice, 3, 0, 1, 3);
    auto* left = new QVBoxLayout;
    left->addWidget(form_.ckShowInsPayments);
    left->addWidget(form_.ckShowPtPayments);
    left->addWidget(form_.ckIncludeOnlyElectronic);
    left->addWidget(frame1);
    left->addStretch();
    grid->addLayout(left, 4, 0, 1, 2);
    grid->addWidget(reprint, 4, 2);
}

// Six columns per row: label, lower box, its lookup button, "To:", upper box, its lookup button.
// The code boxes are numbered 0 to 6 for the lower ends and 7 to 13 for the upper ones, and other
// methods rely on that distance of 7.
void frmAPGetClaims::buildRangesPage(QWidget* page) {
    auto* grid = new QGridLayout(page);
    const QIcon lookupIcon = style()->standardIcon(QStyle::SP_FileDialogContentsView);
    for (int row = 0; row < 9; ++row) {
        auto* from = new QLabel(tr(kRangeLabels[row]), page);
        from->setObjectName(QStringLiteral("lblRanges%1").arg(row));
        auto* to = new QLabel(tr("To:"), page);
        // Labels 0 to 8 are the row captions and 9 to 17 the "To:" beside them.
        to->setObjectName(QStringLiteral("lblRanges%1").arg(row + 9));
        grid->addWidget(from, row, 0);
        grid->addWidget(to, row, 3);
    }
    auto makeField = [&](const QString& name) {
        auto* box = new QLineEdit(page);
        box->setObjectName(name);
        box->setMinimumWidth(ui::toPixels(1455));
        return box;
    };
    for (int i = 0; i < 7; ++i) {
        const int row = kCodeRowOf[i];
        for (int side = 0; side < 2; ++side) {
            // For i = 3, the providers, the row is 5 and the boxes are 3 and 10.
            const int index = i + side * 7;
            form_.txtRange[static_cast<std::size_t>(index)] = makeField(QStringLiteral("txtRange%1").arg(index));
            auto* button = new QToolButton(page);
            button->setObjectName(QStringLiteral("cmdLookup%1").arg(index));
            button->setIcon(lookupIcon);
            button->setToolTip(tr("Look up a code"));
            button->setFixedSize(ui::toPixels(300), ui::toPixels(300));
            cmdLookup_[static_cast<std::size_t>(index)] = button;
            grid->addWidget(form_.txtRange[static_cast<std::size_t>(index)], row, side == 0 ? 1 : 4);
            grid->addWidget(button, row, side == 0 ? 2 : 5);
            // The index is captured by value, since the loop variable is gone when the button is
            // clicked.
            connect(button, &QToolButton::clicked, this, [this, index] { lookup(index); });
            QLineEdit* box = form_.txtRange[static_cast<std::size_t>(index)];
            // textEdited is not sent for setText(), so the handler does not call itself, and text
            // filled in by a lookup or copied from another box is left as it came.
            connect(box, &QLineEdit::textEdited, box, [box](const QString& t) {
                // Codes are upper-cased as they are typed; the caret stays.
                const int at = box->cursorPosition();
                const QString upper = t.toUpper();
                // setText() moves the caret to the end and clears the undo history, so it is left
                // out when the text is upper case already.
                if (upper != t) {
                    box->setText(upper);
                    box->setCursorPosition(at);
                }
            });
        }
    }
    // Bills and bill dates take rows 3 and 4, which kCodeRowOf skips. They have no lookup button
    // and no upper-casing.
    form_.txtBillingFrom = makeField(QStringLiteral("txtBilllingFrom"));
    form_.txtBillingTo = makeField(QStringLiteral("txtBilllingTo"));
    form_.txtBillDateFrom = makeField(QStringLiteral("txtBillDateFrom"));
    form_.txtBillDateTo = makeField(QStringLiteral("txtBillDateTo"));
    grid->addWidget(form_.txtBillingFrom, 3, 1);
    grid->addWidget(form_.txtBillingTo, 3, 4);
    grid->addWidget(form_.txtBillDateFrom, 4, 1);
    grid->addWidget(form_.txtBillDateTo, 4, 4);

}

void frmAPGetClaims::chainTabOrder() {
    // Tab order: the page row by row.
    QWidget* previous = form_.txtDtLastPrintedTo;
    auto chain = [&](QWidget* w) {
        setTabOrder(previous, w);
        previous = w;
    };
    for (int row = 0; row < 9; ++row) {
        if (row == 3) {
            chain(form_.txtBillingFrom);
            chain(form_.txtBillingTo);
        } else if (row == 4) {
            chain(form_.txtBillDateFrom);
            chain(form_.txtBillDateTo);
        } else {
            // The search cannot fail: each row but 3 and 4 is in kCodeRowOf. Row 6 is found at
            // position 4, which gives boxes 4 and 11.
            const int i = static_cast<int>(std::find(std::begin(kCodeRowOf), std::end(kCodeRowOf), row) -
                                           std::begin(kCodeRowOf));
            chain(form_.txtRange[static_cast<std::size_t>(i)]);
            chain(cmdLookup_[static_cast<std::size_t>(i)]);
            chain(form_.txtRange[static_cast<std::size_t>(i + 7)]);
            chain(cmdLookup_[static_cast<std::size_t>(i + 7)]);
        }
    }
}

void frmAPGetClaims::loadDataDirList() {
    const auto ini = common::cIniFile::forDataFolder(shared_.DataFolder);
    const auto list = LoadDataDirList(ini, shared_.APDataFolder);
    // The earlier state is put back at the end instead of true, because the constructor calls this
    // while the flag must stay false.
    const bool ready = dataDirListReady_;
    dataDirListReady_ = false;
    cboDataDir_->clear();
    for (const auto& dir : list)
        cboDataDir_->addItem(QString::fromStdString(dir));
    // The first entry becomes the chosen folder, which connectToFolder() then takes over. With an
    // empty list the text is empty and the folder in shared_ stays.
    cboDataDir_->setCurrentIndex(0);
    dataDirListReady_ = ready;
}

// Order matters here: the practice list and the old connection go first, so after a failed open
// the window shows no practices of another folder.
void frmAPGetClaims::connectToFolder() {
    if (!cboDataDir_->currentText().isEmpty())
        shared_.APDataFolder = cboDataDir_->currentText().toStdString();
    form_.cboAPPractice->clear();
    if (connection_)
        connection_->close();
    // Stays null if the open below throws; lookup() tests for that.
    connection_.reset();
    try {
        connection_ = apdb::openConnection({shared_.APTableType, shared_.APDataFolder, {}, 0, {}, {}, {}});
    } catch (const std::exception& e) {
        prompter_.messageBox(std::string("The AltaPoint data in '") + shared_.APDataFolder +
                                 "' cannot be opened: " + e.what(),
                             "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return;
    }
    const auto entries = ListPractices(shared_.APDataFolder, shared_.APTableType, *connection_);
    for (const auto& e : entries)
        form_.cboAPPractice->addItem(ui::fromCp1252(e));
    const auto ini = common::cIniFile::forDataFolder(shared_.DataFolder);
    const auto app = common::RegistryRoutines::at(settings_, common::kApplicationSettings);
    bool matched = false;
    // Three hints are handed over: the prefix picked through Browse, the practice remembered for
    // this very folder, and the one in the registry.
    const int chosen = ChoosePractice(entries, pendingPracticePrefix(),
                                      ini.getValue("Alta", "PRACTICE-" + shared_.APDataFolder),
                                      app.getText("PRACTICE"), &matched);
    if (matched)
        pendingPracticePrefix().clear();
    if (chosen >= 0) {
        form_.cboAPPractice->setCurrentIndex(chosen);
        // Called by hand, because setCurrentIndex() does not send activated; it stores the
        // practice under the folder's own key.
        practiceChosen();
    }
}

void frmAPGetClaims::dataDirChosen() {
    if (!dataDirListReady_)
        return;
    // Must be set before loadDataDirList(), which builds the list from it.
    shared_.APDataFolder = cboDataDir_->currentText().toStdString();
    common::RegistryRoutines::at(settings_, common::kApplicationSettings)
        .SetRegistryValue("FormPath", shared_.APDataFolder, reg::ValueType::String);
    loadDataDirList();
    // The combo box can finish its own signal handling first; connecting may take time or show a
    // message.
    QTimer::singleShot(5, this, [this] { connectToFolder(); });
}

void frmAPGetClaims::browseDataDir() {
    dlg::FileRequest request = altapoint::DataFileRequest(shared_.APTableType, shared_.APDataFolder);
    const auto chosen = files_.openFile(request);
    // A cancelled dialog changes nothing, neither the folder nor the pending prefix.
    if (!chosen || chosen->empty())
        return;
    const std::filesystem::path file(*chosen);
    shared_.APDataFolder = common::EndingSlash(file.parent_path().string());
    const std::string name = file.filename().string();
    // The prefix is the file name without its last six characters: a name of ten keeps its first
    // four, one of exactly six gives an empty prefix. A shorter name leaves the pending prefix as
    // it was.
    if (name.size() >= 6)
        pendingPracticePrefix() = name.substr(0, name.size() - 6);
    // dataDirChosen() reads the folder back from the combo box, so the list has to be refilled
    // first. This relies on LoadDataDirList() placing the current folder at the front.
    loadDataDirList();
    dataDirChosen();
}

void frmAPGetClaims::practiceChosen() {
    // The folder is part of the key, so each data folder remembers its own practice.
    common::cIniFile::forDataFolder(shared_.DataFolder)
        .setValue("Alta", "PRACTICE-" + shared_.APDataFolder, ui::toCp1252(form_.cboAPPractice->currentText()));
}

// Also runs when optUB92 is switched off, which is how "PROF" gets stored.
void frmAPGetClaims::claimFormatChosen() {
    common::cIniFile::forDataFolder(shared_.DataFolder)
        .setValue("Alta", "CLAIM_FORMAT", form_.optUB92->isChecked() ? "UB92" : "PROF");
}

// Takes a box number from 0 to 13. The practice is needed first because its prefix goes into the
// lookup statement.
void frmAPGetClaims::lookup(int index) {
    if (form_.cboAPPractice->currentText().isEmpty()) {
        prompter_.messageBox("You must first select a practice to pull your claims from on the Options screen.",
                             "Please Select a Practice", dlg::Buttons::OKOnly, dlg::Icon::None);
        tbsOptions_->setCurrentIndex(0);
        return;
    }
    // The shared prefix is set even if no lookup follows.
    shared_.APPracticePrefix = PracticePrefix(ui::toCp1252(form_.cboAPPractice->currentText()));
    if (!connection_)
        return;
    // Box 10 gives 3 and so "PRV", the same kind as its lower end, box 3.
    const char* kind = kLookupKinds[index % 7];
    const auto statement = LookupStatement(kind, shared_.APPracticePrefix);
    // LookupStatement() has only produced the statement; it is not run unless the prefix passes
    // this test.
    if (!statement || !common::IsUsableTablePrefix(shared_.APPracticePrefix))
        return;
    // A function set in lookUp_ takes the place of the lookup window.
    const std::string answer = lookUp_ ? lookUp_(kind, *statement, *connection_)
                                       : LookUpCode(kind, *statement, *connection_, settings_, prompter_, this);
    if (answer.empty())
        return;
    QLineEdit* box = form_.txtRange[static_cast<std::size_t>(index)];
    box->setText(ui::fromCp1252(answer));
    // A code chosen for a lower end also fills an empty upper end, so one lookup gives a range of
    // a single code. Box 2 fills box 9; a lookup for box 9 fills itself alone.
    if (index < 7 && form_.txtRange[static_cast<std::size_t>(index + 7)]->text().isEmpty())
        form_.txtRange[static_cast<std::size_t>(index + 7)]->setText(ui::fromCp1252(answer));
}

void frmAPGetClaims::next() {
    // On false the window stays open with its choices as they are.
    if (!SelectionNext(choices(), shared_, settings_, prompter_))
        return;
    std::unique_ptr<apdb::Connection> previewConnection;
    try {
        // Opened separately and then moved into the preview, since connection_ goes away with this
        // window. If it fails, the user can still correct the folder here.
        previewConnection = apdb::openConnection({shared_.APTableType, shared_.APDataFolder, {}, 0, {}, {}, {}});
    } catch (const std::exception& e) {
        prompter_.messageBox(std::string("The AltaPoint data cannot be opened: ") + e.what(), "Quillmark",
                             dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return;
    }
    // The callback runs when this window may long be deleted, so it must not capture `this`. These
    // references bind to the objects behind the members, not to the members, and `start` is a
    // copy. Those objects and the owner must still exist when it runs.
    auto& shared = shared_;
    auto& settings = settings_;
    auto& prompter = prompter_;
    auto& outbox = outbox_;
    QWidget* owner = parentWidget();
    auto start = startBatchRun_;
    auto* preview = new frmAPPreviewClaims(
        shared, settings, prompter, std::move(previewConnection),
        [&shared, &settings, &prompter, &outbox, owner, start](std::unique_ptr<apdb::Connection> c) {
            // The batch run follows only a generator run that ended normally.
            if (c && RunGeneratorWindow(shared, settings, prompter, outbox, *c, owner) && start)
                start();
        },
        nullptr);
    if (showPreview_)
        showPreview_(preview);
    else
        preview->show();
    // Comes after the preview is shown, so there is a visible window throughout; Qt may end the
    // application when the last one closes.
    close();
}

// An empty box gets today's date whatever the sign, and text that is not a date is left alone.
void frmAPGetClaims::stepDate(QLineEdit* box, int sign, bool year) {
    const std::string current = text(box);
    if (current.empty()) {
        box->setText(QString::fromStdString(common::FormatDate(common::DateTime::now(), "mm/dd/yyyy")));
        return;
    }
    const auto date = common::ParseDate(current);
    if (!date)
        return;
    // floor() drops the time of day, so the step counts whole days. A year is 365 of them:
    // 01/15/2023 plus one year gives 01/15/2024. If the result is no valid date, the box keeps its
    // text.
    const auto stepped = common::DateTime::fromSerial(std::floor(date->serial()) + sign * (year ? 365 : 1));
    if (stepped)
        box->setText(QString::fromStdString(common::ShortDate(*stepped)));
}

// Returning true swallows the event; what is not handled goes on to the widget it was meant for.
bool frmAPGetClaims::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees the events of the whole application, so those of other windows and of
    // objects that are not widgets are passed on untouched.
    if (!widget || widget->window() != this)
        return QWidget::eventFilter(watched, event);
    auto* box = qobject_cast<QLineEdit*>(watched);
    // Gives -1 for a box outside the fourteen code boxes, such as the bill and date boxes.
    const auto rangeIndex = [&]() -> int {
        for (int i = 0; i < 14; ++i)
            if (form_.txtRange[static_cast<std::size_t>(i)] == box)
                return i;
        return -1;
    };
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Without the keypad flag the comparisons below can ask for exactly Ctrl or exactly Shift,
        // whichever part of the keyboard was used.
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Tab && mods == Qt::ControlModifier) {
            // The remainder wraps around: with two pages, page 1 leads to (1 + 1) % 2 = 0.
            tbsOptions_->setCurrentIndex((tbsOptions_->currentIndex() + 1) % tbsOptions_->count());
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (widget == cmdNext_) {
                next();
                return true;
            }
            // The next box lies on the ranges page. Hidden widgets are skipped when the focus
            // moves, so that page has to be shown first.
            if (widget == form_.txtDtLastPrintedTo)
                tbsOptions_->setCurrentIndex(1);
            // While the list is open, Enter has to reach it to pick the entry.
            if (qobject_cast<QComboBox*>(widget) && static_cast<QComboBox*>(widget)->view()->isVisible())
                return false;
            focusNextChild();
            return true;
        }
        const bool dateBox = box && (box == form_.txtBillDateFrom || box == form_.txtBillDateTo ||
                                     box == form_.txtDtLastPrintedFrom || box == form_.txtDtLastPrintedTo);
        // Limited to the keypad, so that a minus from the main keys can still be typed as a date
        // separator. With Shift the step is a year.
        if (dateBox && (key->modifiers() & Qt::KeypadModifier) &&
            (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Minus)) {
            stepDate(box, key->key() == Qt::Key_Plus ? 1 : -1, mods == Qt::ShiftModifier);
            return true;
        }
        if (box && (key->key() == Qt::Key_F3 || key->key() == Qt::Key_F5)) {
            // In a bill or date box there is nothing to look up, and the key goes on to the box.
            if (const int i = rangeIndex(); i >= 0) {
                lookup(i);
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusIn && box) {
        // Entering an empty upper end copies the lower one seven places before it: box 8 takes the
        // text of box 1.
        if (const int i = rangeIndex(); i >= 7 && box->text().isEmpty())
            box->setText(form_.txtRange[static_cast<std::size_t>(i - 7)]->text());
        if (box == form_.txtBillDateTo && box->text().isEmpty())
            box->setText(form_.txtBillDateFrom->text());
        // Delayed until the current event is done, because the mouse press that gave the focus
        // would otherwise set the caret and drop the selection. Typing then replaces a copied
        // code.
        if (rangeIndex() >= 0)
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
    } else if (event->type() == QEvent::FocusOut && box == form_.txtBillingFrom) {
        // Bill numbers are copied on leaving the lower box, not on entering the upper one, so the
        // range is complete even if the upper box is never visited.
        if (form_.txtBillingTo->text().isEmpty() && !form_.txtBillingFrom->text().isEmpty())
            form_.txtBillingTo->setText(form_.txtBillingFrom->text());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qm::altapoint
