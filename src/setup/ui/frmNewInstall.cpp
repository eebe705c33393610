/*
 * Shows the setup wizard as five stacked pages and keeps the window in step with flow_, which
 * holds the entered data and decides the page. Next and Back copy the controls into flow_ with
 * readControls(), let it move and bring its state back to the window. load() fills the first pages
 * from the settings and the license file, and finish() turns the collected data into
 * InstallChoices for runInstallation(). The flag closingForGood_, shared by finish(), reject() and
 * closeEvent(), keeps the cancel question away once the window is meant to close.
 */
#include "setup/ui/frmNewInstall.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/default_places.h"
#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/technician_login.h"
#include "platform/ui/screen_room.h"
#include "platform/fs/fs.h"
#include "carriers/ui/typed_letters.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"
#include "setup/migration_reminder.h"
#include "platform/ui/help_viewer.h"

namespace qm::setup::ui {
namespace {

using qm::ui::fromCp1252;
using qm::ui::toCp1252;

QLabel* wrapped(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (name) label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Returns the widget under its own type, so that creating, naming and storing it fit into one
// expression. The names are more than labels: showLists() finds cmdRemove by its name.
template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Keeps the three name boxes in upper case, the caret where it was.
void upperCaseWhileTyping(QLineEdit* box) {
    QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        const int caret = box->cursorPosition();
        // setText() would send textChanged again and moves the caret to the end. Blocking the
        // signals keeps this handler from being called by its own change, and the saved caret
        // position is put back afterwards.
        const QSignalBlocker block(box);
        box->setText(upper);
        box->setCursorPosition(caret);
    });
}

// The largest window the wizard makes of itself, and what a window frame
// adds around it.
constexpr int kLargestWidth = 1024;
constexpr int kWindowFrame = 16;

// The order is relied on elsewhere: index 0 is version 7, 1 is version 6 and 2 is version 5 in
// versionChanged(), apBrowse() and readControls(). The index -1 of an empty box counts as version
// 7.
const char* const kVersions[] = {"AltaPoint version 7", "AltaPoint version 6", "AltaPoint version 5"};

}  // namespace

// flow_ is built from s_, not from the parameter that was moved away, so the class has to declare
// s_ before flow_.
frmNewInstall::frmNewInstall(NewInstallServices services, QWidget* parent)
    : QDialog(parent), s_(std::move(services)), flow_(s_.prompter, s_.shared.DataFolder) {
    setObjectName(QStringLiteral("frmNewInstall"));
    flow_.supportArchivePassword = [this] { return common::supportArchivePassword(s_.store); };
    setWindowTitle(tr("Welcome to the Quillmark Setup Wizard"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumSize(qm::ui::toPixels(8550), qm::ui::toPixels(5115));

    picSetupWizard_ = named(new QStackedWidget(this), "picSetupWizard");
    // The pages must be added in the order of the WizardPage values, because showFlow() uses the
    // value as the index into the stack. The builders return pages without a parent; the stack
    // becomes their owner here.
    picSetupWizard_->addWidget(buildIntroPage());
    picSetupWizard_->addWidget(buildAgreementPage());
    picSetupWizard_->addWidget(buildCarriersPage());
    picSetupWizard_->addWidget(buildCarrierOptionsPage());
    picSetupWizard_->addWidget(buildFinishPage());

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    cmdCancel_ = named(new QPushButton(tr("&Cancel"), this), "cmdCancel");
    cmdBack_ = named(new QPushButton(tr("&Back"), this), "cmdBack");
    cmdHelp_ = named(new QPushButton(QStringLiteral("?"), this), "cmdHelp");
    cmdNext_ = named(new QPushButton(tr("&Next"), this), "cmdNext");
    cmdFinish_ = named(new QPushButton(tr("&Finish"), this), "cmdFinish");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdCancel_);
    buttons->addStretch();
    for (QPushButton* b : {cmdBack_, cmdHelp_, cmdNext_, cmdFinish_}) buttons->addWidget(b);
    // Without this Enter in a text box could press a button, for example Cancel or Next.
    for (QPushButton* b : {cmdCancel_, cmdBack_, cmdHelp_, cmdNext_, cmdFinish_}) b->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picSetupWizard_, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);

    connect(cmdCancel_, &QPushButton::clicked, this, &frmNewInstall::reject);
    connect(cmdBack_, &QPushButton::clicked, this, &frmNewInstall::back);
    connect(cmdNext_, &QPushButton::clicked, this, &frmNewInstall::next);
    connect(cmdFinish_, &QPushButton::clicked, this, &frmNewInstall::finish);
    connect(cmdHelp_, &QPushButton::clicked, this, [this] {
        s_.help.showHelp(flow_.helpTopicId(), s_.shared.IsAltaPoint ? dlg::HelpSet::AltaPoint : dlg::HelpSet::General);
    });

    // The topic is handed over as a function, so it is asked of the flow when it is needed and not
    // fixed at the first page's value.
    qm::ui::setHelpTopic(this, [this] { return flow_.helpTopicId(); });
    // The first page has nothing before it, and Finish is opened by next() when the last page is
    // reached.
    cmdBack_->setEnabled(false);
    cmdFinish_->setEnabled(false);
    // showFlow() reads optUpdate_, which load() may have switched on, so load() has to run first.
    // Both need the pages and buttons created above.
    load();
    showFlow();
}

frmNewInstall::~frmNewInstall() = default;

QWidget* frmNewInstall::buildIntroPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(wrapped(tr("Thank you for choosing the Quillmark Direct Zararudoru Ririvo Program. This wizard will "
                            "help you set up or upgrade your program. All you need to do is answer a few short "
                            "questions about your specific needs and we will customize this installation for you. "
                            "If you are unsure about the answer to any of the questions, just click the question "
                            "mark below!"),
                         page, "lblIntro"));

    auto* frame20 = named(new QGroupBox(tr("Is this a new installation, or an upgrade?"), page), "Frame20");
    auto* f20 = new QVBoxLayout(frame20);
    optNewInstall_ = named(new QRadioButton(tr("This is a new installation. I do not have any previous versions of "
                                               "the Quillmark on this hard drive."),
                                            frame20),
                           "optNewInstall");
    optUpdate_ = named(new QRadioButton(tr("I already have an older version of Quillmark, and would like to upgrade "
                                           "my existing files."),
                                        frame20),
                       "optUpdate");
    // Checked before the signal is connected further down: upgradeChoiceChanged() touches widgets
    // that do not exist yet at this point.
    optNewInstall_->setChecked(true);
    auto* existing = new QHBoxLayout;
    lblExistingInstallation_ = named(new QLabel(tr("My Existing Quillmark or Tallowbright is in:"), frame20),
                                     "lblExistingInstallation");
    txtExistingFiles_ = named(new QLineEdit(frame20), "txtExistingFiles");
    cmdBrowseExistingFiles_ = named(new QPushButton(tr("Browse..."), frame20), "cmdBrowseExistingFiles");
    existing->addWidget(lblExistingInstallation_);
    existing->addWidget(txtExistingFiles_, 1);
    existing->addWidget(cmdBrowseExistingFiles_);
    f20->addWidget(optNewInstall_);
    f20->addWidget(optUpdate_);
    f20->addLayout(existing);
    v->addWidget(frame20);
    // Watching one button of the pair is enough, since the two exclude each other and a change of
    // the choice toggles both.
    connect(optNewInstall_, &QRadioButton::toggled, this, &frmNewInstall::upgradeChoiceChanged);
    connect(cmdBrowseExistingFiles_, &QPushButton::clicked, this, &frmNewInstall::browseExistingFiles);

    fraAPInstallQuestions_ = named(new QFrame(page), "fraAPInstallQuestions");
    auto* ap = new QGridLayout(fraAPInstallQuestions_);
    cboAPVersion_ = named(new QComboBox(fraAPInstallQuestions_), "cboAPVersion");
    txtAPDataPath_ = named(new QLineEdit(fraAPInstallQuestions_), "txtAPDataPath");
    txtAPDataPath_->setToolTip(tr("If you know the path to your form files, then just enter it here"));
    cmdAPBrowse_ = named(new QPushButton(tr("Choose Server Info..."), fraAPInstallQuestions_), "cmdAPBrowse");
    cmdAPBrowse_->setToolTip(tr("If you know where to find your forms, you may use this to browse to them"));
    lblAPPracticePrefix_ = named(new QLabel(tr("Choose Practice:"), fraAPInstallQuestions_), "lblAPPracticePrefix");
    txtAPPracticePrefix_ = named(new QLineEdit(fraAPInstallQuestions_), "txtAPPracticePrefix");
    cboAP7PracCode_ = named(new QComboBox(fraAPInstallQuestions_), "cboAP7PracCode");
    ap->addWidget(new QLabel(QStringLiteral("1. "), fraAPInstallQuestions_), 0, 0);
    ap->addWidget(named(new QLabel(tr("Choose your AltaPoint version:"), fraAPInstallQuestions_), "lblAPVersion"), 0, 1);
    ap->addWidget(cboAPVersion_, 0, 2);
    ap->addWidget(new QLabel(QStringLiteral("2. "), fraAPInstallQuestions_), 1, 0);
    ap->addWidget(named(new QLabel(tr("Choose Data File Location:"), fraAPInstallQuestions_), "lblDataInfo"), 1, 1);
    ap->addWidget(txtAPDataPath_, 1, 2);
    ap->addWidget(cmdAPBrowse_, 1, 3);
    ap->addWidget(new QLabel(QStringLiteral("3. "), fraAPInstallQuestions_), 2, 0);
    ap->addWidget(lblAPPracticePrefix_, 2, 1);
    auto* practice = new QHBoxLayout;
    practice->addWidget(txtAPPracticePrefix_);
    practice->addWidget(cboAP7PracCode_);
    practice->addStretch();
    ap->addLayout(practice, 2, 2);
    ap->setColumnStretch(2, 1);
    v->addWidget(fraAPInstallQuestions_);
    connect(cboAPVersion_, &QComboBox::currentIndexChanged, this, &frmNewInstall::versionChanged);
    // Clearing the box reports index -1, which must not overwrite the practice name held in the
    // shared values.
    connect(cboAP7PracCode_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) s_.shared.PGLastDatabase = toCp1252(cboAP7PracCode_->itemText(index));
    });
    connect(cmdAPBrowse_, &QPushButton::clicked, this, &frmNewInstall::apBrowse);

    auto* forms = named(new QGroupBox(tr("Where are your Lytec form files currently located?"), page),
                        "fraFormFileLocation");
    fraFormFileLocation_ = forms;
    auto* fl = new QGridLayout(forms);
    txtFormPath_ = named(new QLineEdit(forms), "txtFormPath");
    txtFormPath_->setToolTip(tr("If you know the path to your form files, then just enter it here"));
    cmdBrowseForForms_ = named(new QPushButton(tr("Browse for Forms..."), forms), "cmdBrowseForForms");
    cmdBrowseForForms_->setToolTip(tr("If you know where to find your forms, you may use this to browse to them"));
    cmdFindFormFiles_ = named(new QPushButton(tr("Auto Find"), forms), "cmdFindFormFiles");
    cmdFindFormFiles_->setToolTip(tr("This feature will attempt to locate the forms for you, by looking at the last "
                                     "directory you used in Lytec"));
    lblAutoFind_ = named(new QLabel(forms), "lblAutoFind");
    // The label takes up no room until findFormFiles() has something to report.
    lblAutoFind_->setVisible(false);
    fl->addWidget(txtFormPath_, 0, 0);
    fl->addWidget(cmdBrowseForForms_, 0, 1);
    fl->addWidget(lblAutoFind_, 1, 0);
    fl->addWidget(cmdFindFormFiles_, 1, 1);
    v->addWidget(forms);
    v->addStretch();
    connect(cmdBrowseForForms_, &QPushButton::clicked, this, &frmNewInstall::browseForForms);
    connect(cmdFindFormFiles_, &QPushButton::clicked, this, &frmNewInstall::findFormFiles);
    return page;
}

QWidget* frmNewInstall::buildAgreementPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* heading = named(new QLabel(tr("Legal Information"), page), "lblLegal");
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    v->addWidget(heading);
    v->addWidget(named(new QLabel(page), "lblLstLegal"));
    lstLegal_ = named(new QListWidget(page), "lstLegal");
    // The agreement's own line breaks matter: a fixed-pitch font.
    lstLegal_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    v->addWidget(lstLegal_, 1);
    optLegalAgree_ = named(new QRadioButton(tr("I have read and &agree to the end-user licence agreement "), page),
                           "optLegalAgree");
    optLegalDisagree_ =
        named(new QRadioButton(tr("I &DO NOT agree with the end-user licence agreement"), page), "optLegalDisagree");
    optLegalDisagree_->setChecked(true);
    v->addWidget(optLegalAgree_);
    v->addWidget(optLegalDisagree_);
    // cmdNext_ is created after the pages, so nothing may toggle this button while the page is
    // being built. Later a toggle does two things that belong together: it records the consent for
    // the flow and opens or closes the way on.
    connect(optLegalAgree_, &QRadioButton::toggled, this, [this](bool on) {
        flow_.agreed = on;
        cmdNext_->setEnabled(on);
    });
    return page;
}

QWidget* frmNewInstall::buildCarriersPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* title = named(new QLabel(tr("Choose Your Carriers"), page), "lblSelectCarrier");
    QFont font(QStringLiteral("Times New Roman"), 12);
    font.setBold(true);
    title->setFont(font);
    v->addWidget(title);
    v->addWidget(wrapped(tr("Below you will find a selection of carriers which are currently available. Please use "
                            "this screen to choose which of these carriers you would like to submit claims to. You "
                            "will then be allowed to enter information for each carrier you select."),
                         page, "lblSelectCarriersExplained"));
    auto* frame = named(new QGroupBox(page), "Frame5");
    auto* fv = new QVBoxLayout(frame);
    fv->addWidget(wrapped(tr("Please select the carriers you would like to send claims to. You may always add or "
                             "remove carriers later."),
                          frame));
    auto* grid = new QGridLayout;
    lsvMCarrier_ = named(new QTreeWidget(frame), "lsvMCarrier");
    lsvCarrier_ = named(new QTreeWidget(frame), "lsvCarrier");
    const auto& columns = wizardColumns();
    for (QTreeWidget* list : {lsvMCarrier_, lsvCarrier_}) {
        QStringList headers;
        for (const WizardColumn& c : columns) headers << fromCp1252(c.caption);
        list->setColumnCount(static_cast<int>(columns.size()));
        list->setHeaderLabels(headers);
        list->setRootIsDecorated(false);
        // Several carriers can be marked and moved at once; moveSelected() collects all marked
        // rows.
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The header sends sectionClicked, which the sorting hangs on, only when its sections are
        // clickable.
        list->header()->setSectionsClickable(true);
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
            // The two lists share their columns but not the widths. A width of 0 hides the column
            // in that list, though showLists() still fills in its text.
            const int width = list == lsvMCarrier_ ? columns[i].availableWidth : columns[i].chosenWidth;
            list->setColumnHidden(i, width == 0);
            if (width) list->setColumnWidth(i, qm::ui::toPixels(width));
        }
    }
    auto* buttons = new QVBoxLayout;
    auto* add = named(new QPushButton(tr("Add  >>"), frame), "cmdAddtoList");
    auto* remove = named(new QPushButton(tr("<< Remove"), frame), "cmdRemove");
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    grid->addWidget(named(new QLabel(tr("Carriers Available"), frame), "lblMCarrier"), 0, 0);
    grid->addWidget(named(new QLabel(tr("Carriers Selected"), frame), "lblCarrier"), 0, 2);
    grid->addWidget(lsvMCarrier_, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(lsvCarrier_, 1, 2);
    fv->addLayout(grid);
    v->addWidget(frame, 1);
    connect(add, &QPushButton::clicked, this, [this] { moveSelected(true); });
    connect(remove, &QPushButton::clicked, this, [this] { moveSelected(false); });
    connect(lsvMCarrier_->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { headerClicked(false, section); });
    connect(lsvCarrier_->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { headerClicked(true, section); });
    return page;
}

QWidget* frmNewInstall::buildCarrierOptionsPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(named(new QLabel(tr("Enter your Carrier Options"), page), "Label5"));
    top->addStretch();
    lblCARAbbr_ = named(new QLabel(page), "lblCARAbbr");
    top->addWidget(lblCARAbbr_);
    v->addLayout(top);
    lblThisCarName_ = named(new QLabel(page), "lblThisCarName");
    QFont font(QStringLiteral("Times New Roman"), 14);
    font.setBold(true);
    lblThisCarName_->setFont(font);
    v->addWidget(lblThisCarName_);
    v->addWidget(wrapped(
        tr("The following information is the same information you would normally find by going to Settings\\Carrier "
           "Setup Screens from the main menu. After you have completed this wizard, you may add or modify the "
           "following information in the carrier setup screen. We have provided a few of the key fields here for "
           "your convenience so that we may place these values in your carrier screen for you for this carrier."),
        page, "lblCarrierOptionsDescribed"));

    auto* frame6 = named(new QGroupBox(tr("Carrier Information: "), page), "Frame6");
    auto* g6 = new QGridLayout(frame6);
    lblCarSubID_ = named(new QLabel(tr("Carrier Assigned Submitter ID:"), frame6), "lblCarSubID");
    txtSubID_ = named(new QLineEdit(frame6), "txtSubID");
    cboTestProd_ = named(new QComboBox(frame6), "cboTestProd");
    cboTestProd_->addItems({QStringLiteral("TEST"), QStringLiteral("PROD")});
    g6->addWidget(lblCarSubID_, 0, 0);
    g6->addWidget(txtSubID_, 0, 1);
    g6->addWidget(named(new QLabel(tr("Test or Production Mode"), frame6), "Label3"), 1, 0);
    g6->addWidget(cboTestProd_, 1, 1);
    v->addWidget(frame6);

    auto* frame7 = named(new QGroupBox(tr("Submitter Information"), page), "Frame7");
    auto* g7 = new QGridLayout(frame7);
    optSubIsOrg_ = named(new QRadioButton(tr("The submitter is an organization"), frame7), "optSubIsOrg");
    OptSubIsPerson_ = named(new QRadioButton(tr("The submitter is an individual person"), frame7), "OptSubIsPerson");
    optSubIsOrg_->setChecked(true);
    lblSub1_ = named(new QLabel(tr("Submitter Organization Name"), frame7), "lblSub1");
    lblSub2_ = named(new QLabel(tr("Submitter First Name"), frame7), "lblSub2");
    txtSubLastName_ = named(new QLineEdit(frame7), "txtSubLastName");
    txtSubFirstName_ = named(new QLineEdit(frame7), "txtSubFirstName");
    txtContactPerson_ = named(new QLineEdit(frame7), "txtContactPerson");
    txtContactPhone_ = named(new QLineEdit(frame7), "txtContactPhone");
    txtContactPhone_->setInputMask(QStringLiteral("(999) 999-9999;_"));
    for (QLineEdit* box : {txtSubLastName_, txtSubFirstName_, txtContactPerson_}) upperCaseWhileTyping(box);
    g7->addWidget(optSubIsOrg_, 0, 0, 1, 2);
    g7->addWidget(OptSubIsPerson_, 1, 0, 1, 2);
    g7->addWidget(lblSub1_, 2, 0);
    g7->addWidget(txtSubLastName_, 2, 1);
    g7->addWidget(lblSub2_, 3, 0);
    g7->addWidget(txtSubFirstName_, 3, 1);
    g7->addWidget(new QLabel(tr("Contact Person"), frame7), 4, 0);
    g7->addWidget(txtContactPerson_, 4, 1);
    g7->addWidget(new QLabel(tr("Contact Phone"), frame7), 5, 0);
    g7->addWidget(txtContactPhone_, 5, 1);
    v->addWidget(frame7);
    v->addStretch();
    connect(optSubIsOrg_, &QRadioButton::toggled, this, &frmNewInstall::submitterKindChanged);
    // Called once by hand, because the button was checked before its signal was connected. It
    // hides the first-name row, which the starting choice has no use for.
    submitterKindChanged();
    return page;
}

QWidget* frmNewInstall::buildFinishPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* finished = named(new QLabel(tr("Finished!"), page), "lblFinished");
    QFont bold = finished->font();
    bold.setBold(true);
    finished->setFont(bold);
    v->addWidget(finished);
    v->addWidget(wrapped(tr("We now have all of the information we need in order to set up your program. Once you "
                            "click the finish button your support files will be created for you, and you will be "
                            "able to start to submit claims! This screen will close automatically for you."),
                         page, "Label4"));
    v->addWidget(wrapped(tr("Remember! You can always access the Carrier Options later by clicking on "
                            "Settings/Carrier Options from the Main menu. Carrier Options includes the ability to add "
                            "or remove carriers, as well as several other options not listed in this wizard."),
                         page, "lblFinfishTip"));
    ckOpenCarrierScreen_ = named(
        new QCheckBox(tr("Open the carrier setup screen after this wizard completes the setup process."), page),
        "ckOpenCarrierScreen");
    ckOpenCarrierScreen_->setChecked(true);
    v->addWidget(ckOpenCarrierScreen_);
    auto* upgrades = named(new QGroupBox(tr("For upgrades"), page), "frmOnUpgrades");
    frmOnUpgrades_ = upgrades;
    auto* uv = new QVBoxLayout(upgrades);
    optMigratenow_ = named(
        new QRadioButton(tr("Run the Migration Wizard now to remove my older program files!"), upgrades),
        "optMigratenow");
    optRemind_ = named(new QRadioButton(tr("Remind me to uninstall the older program files in a month "
                                           "(recommended)"),
                                        upgrades),
                       "optRemind");
    // The reminder is the starting choice, so finish() runs the migration, which deletes files,
    // only if the user picks it.
    optRemind_->setChecked(true);
    uv->addWidget(optMigratenow_);
    uv->addWidget(optRemind_);
    v->addWidget(upgrades);
    progbarFinish_ = named(new QProgressBar(page), "progbarFinish");
    progbarFinish_->setRange(0, 100);
    // Hidden until finish() starts the installation, which reports its progress through
    // WindowPorts.
    progbarFinish_->setVisible(false);
    v->addWidget(progbarFinish_);
    v->addStretch();
    return page;
}

// The order of the steps matters for the window title: the one set in step 7 replaces the upgrade
// title that step 5 may have put there.
void frmNewInstall::load() {
    common::ErrorGuard guard(s_.prompter, "Form_Load");
    guard.step(3, [&] {
        const std::filesystem::path license = std::filesystem::path(s_.shared.DataFolder) / "Q5_License.txt";
        // A missing license file is no error and leaves the list empty; a file that is there but
        // cannot be read is one.
        if (!fs::exists(license)) return;
        std::string error;
        const auto text = fs::readFile(fs::resolveCaseBlind(license), &error);
        if (!text) throw std::runtime_error(error);
        std::size_t start = 0;
        // Splits at line feeds and drops a carriage return before them: a line A, a blank line and
        // a last line B without a line break give the items A, an empty one and B. For B `end`
        // becomes the text's size, `start` goes one past it and the loop stops. A line break at
        // the very end adds no empty item.
        while (start < text->size()) {
            std::size_t end = text->find('\n', start);
            if (end == std::string::npos) end = text->size();
            std::string line = text->substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lstLegal_->addItem(fromCp1252(line));
            start = end + 1;
        }
    });
    guard.step(5, [&] {
        // An earlier program in its usual place: the upgrade is proposed.
        const std::string place = common::defaultPlace(common::DefaultPlace::EarlierProgram);
        if (fs::isFolder(place) && fs::exists(fs::EndingSlash(place) + "TLB3.exe")) {
            optUpdate_->setChecked(true);
            setWindowTitle(tr("Welcome to the Quillmark for Lytec Upgrade Wizard"));
        }
    });
    guard.step(6, [&] {
        auto app = common::RegistryRoutines::at(s_.store, common::kApplicationSettings);
        txtFormPath_->setText(fromCp1252(app.getText("FormPath", "")));
        txtExistingFiles_->setText(fromCp1252(app.getText("OldProgPath", "")));
    });
    guard.step(7, [&] {
        // The two frames stand for the two practice programs the wizard can serve, so exactly one
        // of them is shown.
        fraAPInstallQuestions_->setVisible(s_.shared.IsAltaPoint);
        fraFormFileLocation_->setVisible(!s_.shared.IsAltaPoint);
        if (s_.shared.IsAltaPoint) {
            // The first item added to an empty box changes its index from -1 to 0 and would call
            // versionChanged() in the middle of the filling. It is called once after the steps
            // instead.
            const QSignalBlocker block(cboAPVersion_);
            for (const char* version : kVersions) cboAPVersion_->addItem(QString::fromLatin1(version));
            cboAPVersion_->setCurrentIndex(0);
            setWindowTitle(tr("Welcome to the Quillmark for AltaPoint Setup Wizard"));
        }
    });
    if (s_.shared.IsAltaPoint) versionChanged();
    // toggled is sent only on a change, so if the new installation is still chosen, nothing has
    // hidden the upgrade fields yet.
    upgradeChoiceChanged();
}

// Fits the fields to the selected version: version 7 works with a server and a list of practices,
// the others with a data folder and a typed prefix. For version 7 the path box stays hidden until
// apBrowse() has a server to show in it.
void frmNewInstall::versionChanged() {
    const bool v7 = cboAPVersion_->currentIndex() <= 0;
    cmdAPBrowse_->setText(v7 ? tr("Choose Server Info...") : tr("Browse..."));
    txtAPDataPath_->setVisible(!v7);
    // apBrowse() disables the box while it shows a server, so it is made usable again here, and
    // the old text is cleared because a server description is no folder.
    if (!v7) {
        txtAPDataPath_->setEnabled(true);
        txtAPDataPath_->setReadOnly(false);
        txtAPDataPath_->clear();
    }
    txtAPPracticePrefix_->setVisible(!v7);
    cboAP7PracCode_->setVisible(v7);
    lblAPPracticePrefix_->setText(v7 ? tr("Choose Practice:") : tr("Indicate Practice Prefix"));
}

void frmNewInstall::fillPracticeList() {
    if (!s_.practiceList) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<PracticeList> list = s_.practiceList();
    // Restored before the result is looked at, so that the early return below does not leave the
    // wait cursor on.
    QApplication::restoreOverrideCursor();
    if (!list) return;  // the list stays as it was
    cboAP7PracCode_->clear();
    for (const std::string& name : list->names) cboAP7PracCode_->addItem(fromCp1252(name));
    // Adding the first name makes Qt select entry 0, so the wanted entry is set last. A value of
    // -1 takes the selection away again, and readControls() then reports an empty practice name.
    cboAP7PracCode_->setCurrentIndex(list->preselected);
}

void frmNewInstall::apBrowse() {
    if (cboAPVersion_->currentIndex() <= 0) {
        if (s_.serverSettings) s_.serverSettings();
        // The box shows the shared server values, for example "server=localhost; port=5432". It is
        // disabled because typing there would not change them; they are set in the server
        // settings.
        txtAPDataPath_->setText(fromCp1252("server=" + s_.shared.PGServer + "; port=" +
                                           std::to_string(s_.shared.PGPort)));
        txtAPDataPath_->setEnabled(false);
        s_.shared.APTableType = "postgres";
        // The caption tells whether a server was shown before: versionChanged() puts back "Choose
        // Server Info..." and hides the box, so both are switched the first time after that.
        if (cmdAPBrowse_->text() != tr("Change Server Info...")) {
            cmdAPBrowse_->setText(tr("Change Server Info..."));
            txtAPDataPath_->setVisible(true);
        }
        // The list is read anew after each visit to the server settings, since another server may
        // hold other practices.
        fillPracticeList();
        return;
    }
    dlg::FileRequest request;
    request.title = "Choose any of your AltaPoint data files";
    request.filter = cboAPVersion_->currentIndex() == 1
                         ? "AltaPoint 6 Data Files(*.adt)|*.adt|AltaPoint 5 Data Files(*.dbf)|*.dbf|All Files(*.*)|*.*"
                         : "AltaPoint 5 Data Files(*.dbf)|*.dbf|AltaPoint 6 Data Files(*.adt)|*.adt|All Files(*.*)|*.*";
    const std::string typed = toCp1252(txtAPDataPath_->text());
    const std::string alta = common::defaultPlace(common::DefaultPlace::AltaPointData);
    // The first folder that exists is taken: the one typed, then the usual data place. The drive
    // root is the last resort.
    request.startFolder = !typed.empty() && fs::isFolder(typed) ? typed
                          : fs::isFolder(alta)                  ? alta
                                                                : common::defaultPlace(common::DefaultPlace::DriveRoot);
    const auto file = s_.files.openFile(request);
    if (!file) return;
    const DataFilePick pick = pickAltaPointDataFile(*file);
    s_.shared.APTableType = pick.tableType;
    // The picked file decides the version: a version 5 file chosen while version 6 is selected
    // moves the selection to index 2.
    cboAPVersion_->setCurrentIndex(pick.version == 6 ? 1 : 2);
    // Called directly because no signal comes when the index was right already. It clears the path
    // box, so the prefix and the path must be filled in after it.
    versionChanged();
    if (pick.prefix) txtAPPracticePrefix_->setText(fromCp1252(*pick.prefix));
    txtAPDataPath_->setText(fromCp1252(pick.folder));
}

void frmNewInstall::browseForForms() {
    dlg::FileRequest request;
    request.title = "Choose any Form File to set this path";
    request.filter = "Lytec Form Files (*.lci;*.lns)|*.lci;*.lns|All Files(*.*)|*.*";
    const std::string typed = toCp1252(txtFormPath_->text());
    if (!typed.empty() && fs::isFolder(typed)) request.startFolder = typed;
    // Which form file is picked does not matter, only its folder: /forms/a.lci gives "/forms/".
    if (const auto file = s_.files.openFile(request))
        txtFormPath_->setText(fromCp1252(fs::EndingSlash(std::filesystem::path(*file).parent_path().string())));
}

void frmNewInstall::browseExistingFiles() {
    dlg::FileRequest request;
    request.title = "Choose any Program Related File to set this path";
    request.filter = "ZUZ Program Files (TLB3.exe;Carrier.dbf)|TLB3.exe;Carrier.dbf|All Files(*.*)|*.*";
    if (const auto file = s_.files.openFile(request))
        txtExistingFiles_->setText(fromCp1252(fs::EndingSlash(std::filesystem::path(*file).parent_path().string())));
}

void frmNewInstall::findFormFiles() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // repaint() draws the label at once. The search keeps control until it is over, so a text that
    // was merely set would not be seen in the meantime.
    const auto say = [this](const QString& text) {
        lblAutoFind_->setText(text);
        lblAutoFind_->setVisible(true);
        lblAutoFind_->repaint();
    };
    say(tr("Searching... Please wait, this process could take a few minutes..."));
    std::string found;
    for (const std::string& place : common::practiceSystemSettingsFiles())
        if (fs::exists(place)) {
            found = fs::resolveCaseBlind(place).string();
            break;
        }
    // The known places are tried first because this search starts at the drive root and can take
    // minutes.
    if (found.empty()) found = common::FindFileInTree(common::defaultPlace(common::DefaultPlace::DriveRoot), "lmlocal.dat");
    if (found.empty()) {
        say(tr("sorry, unable to find!"));
    } else {
        say(tr("LMLOCAL.DAT found...reading"));
        const auto text = fs::readFile(found);
        if (!text || text->empty()) {
            say(tr("Cannot Autofind on New Lytec Installations"));
        } else {
            // Only the first line counts. If the text has no line break, find_first_of() gives
            // npos and substr() takes all of it.
            std::string line = text->substr(0, text->find_first_of("\r\n"));
            txtFormPath_->setText(fromCp1252(formFolderFromLastPath(line)));
            say(tr("Form Path Located"));
        }
    }
    // Each branch above comes through here, which takes back the wait cursor set at the start.
    QApplication::restoreOverrideCursor();
}

void frmNewInstall::upgradeChoiceChanged() {
    const bool upgrade = optUpdate_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblExistingInstallation_, txtExistingFiles_, cmdBrowseExistingFiles_})
        w->setVisible(upgrade);
}

// One box serves both kinds of submitter, as the organization's name or the person's last name,
// and just its caption changes. The first name is hidden but not cleared, so switching back and
// forth loses nothing.
void frmNewInstall::submitterKindChanged() {
    const bool organization = optSubIsOrg_->isChecked();
    txtSubFirstName_->setVisible(!organization);
    lblSub2_->setVisible(!organization);
    lblSub1_->setText(organization ? tr("Submitter Organization Name") : tr("Submitter Last Name"));
}

// Brings the contents of the controls into flow_. next(), back() and finish() call it before they
// use the flow, which would otherwise work with the values of the page change before. Shared
// values such as the server go along, so that `first` describes the whole first page.
void frmNewInstall::readControls() {
    FirstPageChoices& f = flow_.first;
    f.isAltaPoint = s_.shared.IsAltaPoint;
    f.apVersion = cboAPVersion_->currentIndex() <= 0 ? 7 : cboAPVersion_->currentIndex() == 1 ? 6 : 5;
    f.apTableType = s_.shared.APTableType;
    f.apDataPath = toCp1252(txtAPDataPath_->text());
    f.apPrefix = toCp1252(txtAPPracticePrefix_->text());
    f.pgServer = s_.shared.PGServer;
    f.ap7Practice = cboAP7PracCode_->currentIndex() >= 0 ? toCp1252(cboAP7PracCode_->currentText()) : "";
    f.formPath = toCp1252(txtFormPath_->text());
    f.upgrade = optUpdate_->isChecked();
    f.existingFolder = toCp1252(txtExistingFiles_->text());
    CarrierPageFields& c = flow_.fields;
    c.subId = toCp1252(txtSubID_->text());
    c.testProd = toCp1252(cboTestProd_->currentText());
    c.lastName = toCp1252(txtSubLastName_->text());
    c.firstName = toCp1252(txtSubFirstName_->text());
    c.contactName = toCp1252(txtContactPerson_->text());
    // With a mask set, text() leaves out the blanks but keeps the fixed characters, so an
    // untouched phone box gives "() -". That is stored as an empty number.
    c.contactPhone = txtContactPhone_->text() == QStringLiteral("() -") ? "" : toCp1252(txtContactPhone_->text());
}

void frmNewInstall::showLists() {
    // The window never grows past a 1024-pixel screen: lists whose texts need
    // more scroll sideways.
    const int buttonColumn = findChild<QPushButton*>(QStringLiteral("cmdRemove"))->sizeHint().width();
    // With a button column of 80 pixels a list gets at most (1024 - 16 - 80 - 100) / 2 = 414.
    // `need` further down is then at most 2 * 414 + 80 + 100 = 1008, which makes 1024 with the
    // window frame.
    const int listMost = std::max(0, (kLargestWidth - kWindowFrame - buttonColumn - 100) / 2);
    const auto fill = [listMost](QTreeWidget* list, const std::vector<WizardCarrierRow>& rows) {
        list->clear();
        for (const WizardCarrierRow& row : rows) {
            auto* item = new QTreeWidgetItem(list);
            item->setText(0, fromCp1252(row.text));
            // Column 0 takes the row's text and the following columns its numbered sub-items, the
            // hidden ones included.
            for (int n = 1; n <= kSubItemCount; ++n) item->setText(n, fromCp1252(row[n]));
        }
        // The shown columns at least as wide as their texts, and the list
        // wide enough for all of them.
        int total = 0;
        for (int column = 0; column < list->columnCount(); ++column) {
            if (list->isColumnHidden(column)) continue;
            // resizeColumnToContents() overwrites the width, so the present one is saved first and
            // the largest of the three wins. As a later call starts from the widened column,
            // columns can grow from call to call but do not shrink.
            const int designed = list->columnWidth(column);
            list->resizeColumnToContents(column);
            const int header = list->header()->sectionSizeHint(column);
            list->setColumnWidth(column, std::max({designed, list->columnWidth(column), header}));
            total += list->columnWidth(column);
        }
        // Beyond the columns there is room for the frame on both sides, a vertical scroll bar and
        // a small margin, so that a list below the limit needs no sideways scrolling.
        list->setMinimumWidth(std::min(listMost, total + 2 * list->frameWidth() +
                                                     list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4));
    };
    // The flow's vectors are sorted, not the widgets, so item n on the screen is row n of the
    // vector. moveSelected() depends on that.
    sortRows(flow_.available, availableSort_);
    sortRows(flow_.chosen, chosenSort_);
    fill(lsvMCarrier_, flow_.available);
    fill(lsvCarrier_, flow_.chosen);
    // Grow the window when the lists need more room than it has.
    const int need = lsvMCarrier_->minimumWidth() + lsvCarrier_->minimumWidth() + buttonColumn + 100;
    // The minimum is raised but not lowered again, so the window does not shrink when the lists
    // need less room.
    if (minimumWidth() < need) setMinimumWidth(need);
    if (width() < need) resize(need, height());
    // The layout is worked out at once, so that keepOnScreen() meets the window in its new
    // arrangement.
    layout()->activate();
    qm::ui::keepOnScreen(this, false);
}

void frmNewInstall::moveSelected(bool toChosen) {
    QTreeWidget* source = toChosen ? lsvMCarrier_ : lsvCarrier_;
    std::vector<int> selected;
    // The positions of the marked items are also the positions in the flow's vector. They are all
    // collected before moveRows() changes it.
    for (int i = 0; i < source->topLevelItemCount(); ++i)
        if (source->topLevelItem(i)->isSelected()) selected.push_back(i);
    if (toChosen)
        moveRows(flow_.available, flow_.chosen, selected);
    else
        moveRows(flow_.chosen, flow_.available, selected);
    showLists();
}

void frmNewInstall::headerClicked(bool chosenList, int section) {
    // The qualified name reaches the free function; without it the lookup would stop at this
    // member. Column 0 is passed as 1. Each list has its own sort state, while lastSortKey_ is
    // shared by both.
    setup::headerClicked(chosenList ? chosenSort_ : availableSort_, lastSortKey_, section + 1);
    showLists();
}

// The counterpart of readControls(). The carrier fields are written whatever the page is, so the
// boxes already match the flow when their page comes up.
void frmNewInstall::showFlow() {
    const WizardPage page = flow_.page();
    picSetupWizard_->setCurrentIndex(static_cast<int>(page));
    const CarrierPageFields& c = flow_.fields;
    lblThisCarName_->setText(fromCp1252(c.carrierName));
    lblCARAbbr_->setText(fromCp1252(c.abbr));
    lblCarSubID_->setText(fromCp1252(c.subIdLabel));
    txtSubID_->setText(fromCp1252(c.subId));
    // A combo box that cannot be edited ignores a text it has no item for, so a value other than
    // TEST or PROD leaves the selection as it was.
    cboTestProd_->setCurrentText(fromCp1252(c.testProd));
    txtSubLastName_->setText(fromCp1252(c.lastName));
    txtSubFirstName_->setText(fromCp1252(c.firstName));
    txtContactPerson_->setText(fromCp1252(c.contactName));
    txtContactPhone_->setText(fromCp1252(c.contactPhone));
    // Filled only for their own page, since showLists() may also widen the window.
    if (page == WizardPage::Carriers) showLists();
    const bool upgrade = optUpdate_->isChecked();
    frmOnUpgrades_->setVisible(upgrade);
}

void frmNewInstall::next() {
    // A character the stored text cannot hold is refused on the carrier page.
    // The other checks of the page are the flow's.
    if (flow_.page() == WizardPage::CarrierOptions) {
        // The caption is trimmed for use in a message: "Carrier Assigned Submitter ID:" loses its
        // colon. It is read from the label because showFlow() sets it from the flow's fields.
        QString idCaption = lblCarSubID_->text();
        while (idCaption.endsWith(QLatin1Char(':')) || idCaption.endsWith(QLatin1Char(' '))) idCaption.chop(1);
        // This has to look at the boxes' own text before readControls() converts it, because a
        // letter outside CP1252 cannot be told apart any more in the stored form.
        if (auto refusal = carriers::ui::TypedLetterRefusal(
                {{toCp1252(idCaption), txtSubID_->text()},
                 {"Submitter Last or Organization Name", txtSubLastName_->text()},
                 {"Submitter First Name", txtSubFirstName_->text()},
                 {"Contact Person", txtContactPerson_->text()}})) {
            s_.prompter.messageBox(*refusal, kCannotMoveTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
    }
    readControls();
    // The flow may refuse to move on, so the buttons are set by comparing the page before and
    // after, not by assuming a step was made.
    const WizardPage before = flow_.page();
    flow_.next();
    const WizardPage after = flow_.page();
    if (before == WizardPage::Intro && after == WizardPage::Agreement) {
        // The consent may have been given already, when the user went back to the first page and
        // comes forward again.
        cmdNext_->setEnabled(optLegalAgree_->isChecked());
        cmdBack_->setEnabled(true);
    }
    if (after == WizardPage::Finish && before != WizardPage::Finish) {
        cmdFinish_->setEnabled(true);
        cmdNext_->setVisible(false);
    }
    showFlow();
}

void frmNewInstall::back() {
    readControls();
    const WizardPage before = flow_.page();
    flow_.back();
    // Next may be off here for lack of consent, which the first page does not ask for, and there
    // is no page to go back to from there.
    if (before == WizardPage::Agreement) {
        cmdNext_->setEnabled(true);
        cmdBack_->setEnabled(false);
    }
    // Takes back what next() did to the buttons on reaching the last page.
    if (before == WizardPage::Finish) {
        cmdFinish_->setEnabled(false);
        cmdNext_->setEnabled(true);
        cmdNext_->setVisible(true);
    }
    // showFlow() is skipped here because it would refill the boxes from the flow's fields.
    if (before == WizardPage::Finish) {
        picSetupWizard_->setCurrentIndex(static_cast<int>(flow_.page()));
        return;  // the carrier-options page as it was
    }
    showFlow();
}

namespace {

// Connects runInstallation() with this window: it moves the progress bar, hides the wizard and
// passes the other two calls on to services, which are skipped when not set. It holds two pointers
// and a reference and owns nothing, so it must not outlive the window; finish() keeps it on the
// stack for one call.
class WindowPorts : public InstallPorts {
public:
    WindowPorts(QProgressBar* bar, QDialog* window, const NewInstallServices& services)
        : bar_(bar), window_(window), s_(services) {}
    void progress(int value) override {
        bar_->setValue(value);
        // Draws the bar at once, without waiting for the event loop, which finish() has not
        // returned to yet.
        bar_->repaint();
    }
    void addToPracticeMenu() override {
        if (s_.addToPracticeMenu) s_.addToPracticeMenu();
    }
    void hideWizard() override { window_->hide(); }
    void openCarrierSetup() override {
        if (s_.openCarrierSetup) s_.openCarrierSetup();
    }

private:
    QProgressBar* bar_;
    QDialog* window_;
    const NewInstallServices& s_;
};

}  // namespace

void frmNewInstall::finish() {
    readControls();
    InstallChoices choices;
    choices.upgrade = flow_.first.upgrade;
    choices.existingFolder = flow_.first.existingFolder;
    choices.formPath = flow_.first.formPath;
    choices.apDataPath = flow_.first.apDataPath;
    choices.apPrefix = flow_.first.apPrefix;
    choices.apTableType = s_.shared.APTableType;
    choices.openCarrierScreen = ckOpenCarrierScreen_->isChecked();
    choices.chosen = flow_.chosen;
    // The installation gets the practice through the shared values, so the name is set before the
    // call. It is empty if no practice is selected.
    if (s_.shared.IsAltaPoint && choices.apTableType == "postgres")
        s_.shared.PGLastDatabase = flow_.first.ap7Practice;
    progbarFinish_->setVisible(true);
    WindowPorts ports(progbarFinish_, this, s_);
    // With any other result the method stops here: neither migration nor reminder follows, and the
    // window is not marked for closing.
    if (runInstallation(s_.store, s_.shared, s_.prompter, ports, choices) != InstallEnd::Finished) return;
    if (choices.upgrade) {
        if (optMigratenow_->isChecked()) {
            // The old folder goes to the migration only now, after the installation that was given
            // the same folder has finished.
            if (s_.migrateNow) s_.migrateNow(choices.existingFolder);
        } else {
            common::ErrorGuard guard(s_.prompter, "cmdFinish_Click");
            // No date is passed, so the month is counted from today.
            guard.step(140, [&] { addMigrationReminder(s_.shared.DataFolder); });
        }
    }
    // Set before accept(), so that a reject() arriving during or after the closing does not ask
    // the cancel question.
    closingForGood_ = true;
    accept();
}

// Reached by the Cancel button, by Esc and through closeEvent(). The flow is asked only while
// closing is not settled yet, and if it answers false the window stays open.
void frmNewInstall::reject() {
    if (closingForGood_ || flow_.cancel()) {
        closingForGood_ = true;
        QDialog::reject();
    }
}

void frmNewInstall::closeEvent(QCloseEvent* event) {
    // The title-bar close box closes at once, without the Cancel question.
    closingForGood_ = true;
    // The base class calls reject() for a visible dialog, which the flag set above lets through.
    QDialog::closeEvent(event);
}

}  // namespace qm::setup::ui
