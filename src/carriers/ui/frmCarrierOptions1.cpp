/*
 * Runs the carrier setup window, a tabbed form that shows one carrier's settings at a time and
 * saves them through CarrierSetup. Form_Load fills the carrier list, cboSelectCarrier_Click
 * settles pending edits and loads a carrier, and showScreen spreads the record over the controls;
 * cmdApply_Click gathers it again with screenFromControls and stores it. Apply's enabled state
 * doubles as the "unsaved edits" mark, so loading code has to switch it off last.
 * setupCarrierIndex_ is the list position of the carrier on screen, below zero for none, and
 * loaded_ is its record. Child dialogs work on this window through CarrierSetupContext.
 */
#include "carriers/ui/frmCarrierOptions1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "carriers/ui/frmAltPhone.h"
#include "carriers/ui/frmConnectionPreferences.h"
#include "carriers/ui/frmCopyCarrierSettings.h"
#include "carriers/ui/frmDefineANSISeperators.h"
#include "common/error_guard.h"
#include "common/routines.h"
#include "common/technician_login.h"
#include "carriers/ui/typed_letters.h"
#include "platform/ui/cp1252.h"

namespace qm::carriers::ui {
namespace {

using qm::ui::fromCp1252;
using qm::ui::toCp1252;

// The parent owns the label under Qt's rules, so nothing here deletes it. The object name is
// optional because plain captions are not looked up again.
QLabel* label(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(name);
    return l;
}

QLineEdit* line(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QComboBox* combo(const char* name, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    // NoInsert keeps Enter from adding typed text as a new row. The carrier list depends on this,
    // since its row numbers are used as positions in setup_->carriers().
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a text field
    // could press one of them. Switching it off leaves Enter to the fields.
    b->setAutoDefault(false);
    return b;
}

QLabel* required(QWidget* parent) {
    auto* star = new QLabel("*", parent);
    star->setStyleSheet("color: red");
    return star;
}

// A row of a form page: the caption, the field and an optional red star.
void addRow(QGridLayout* grid, int row, const QString& caption, QWidget* field, bool star = false) {
    // The caption and star get the field's own parent, so the field must already sit in the frame
    // that `grid` lays out.
    auto* parent = field->parentWidget();
    grid->addWidget(label(caption, parent), row, 0);
    grid->addWidget(field, row, 1);
    if (star) grid->addWidget(required(parent), row, 2);
}

std::string textOf(const QLineEdit* edit) { return toCp1252(edit->text()); }

// The text in capitals as the stored text writes them. A character the
// stored text cannot hold is kept as typed (in its capital), never turned
// into "?": the save refuses it, naming it.
QString typedInCapitals(const QString& text) {
    QString out;
    // Walks whole code points rather than QChars, so a character stored as a surrogate pair is
    // tested and kept as one unit.
    for (const char32_t code : text.toUcs4()) {
        const QString one = QString::fromUcs4(&code, 1);
        const std::string stored = toCp1252(one);
        // "?" is what the conversion gives for a character it cannot hold, so it counts as a
        // failure unless the user really typed "?". For example "a" is stored as "a" and becomes
        // "A", while a Greek small alpha comes back as "?" and takes the else branch, ending as a
        // capital alpha.
        if (stored != "?" || code == U'?') out += fromCp1252(common::UCase(stored));
        else out += one.toUpper();
    }
    return out;
}
// Reads the edit field, not the chosen row, so a value typed by hand that is not in the list is
// returned too.
std::string textOf(const QComboBox* box) { return toCp1252(box->currentText()); }

// Puts `text` into the combo's edit field: an entry of that text is chosen,
// any other text shows as typed.
void setComboText(QComboBox* box, const std::string& text) {
    const QString shown = fromCp1252(text);
    // The match is exact and case-sensitive, so a stored text that differs only in case from a row
    // is shown as typed text with no row chosen.
    const int index = box->findText(shown, Qt::MatchExactly);
    if (index >= 0) box->setCurrentIndex(index);
    else box->setCurrentIndex(-1);
    // Has to come after setCurrentIndex, which rewrites the edit field itself; index -1 would
    // otherwise leave it blank.
    box->setEditText(shown);
}

}  // namespace

// The order of the body matters: Form_Load reads setup_ and fills controls that buildWindow
// creates, so it comes last. `services` has been moved from by then, which is why the body uses
// services_.
frmCarrierOptions1::frmCarrierOptions1(CarrierSetupServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
    setup_ = std::make_unique<CarrierSetup>(services_.shared, services_.store, services_.prompter,
                                            services_.serialPorts, services_.placesRoot);
    setObjectName("frmCarrierOptions1");
    setWindowTitle("Carrier Setup Options");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    buildWindow();
    buildShortcuts();
    Form_Load();
}

frmCarrierOptions1::~frmCarrierOptions1() = default;

// ---- building ------------------------------------------------------------

void frmCarrierOptions1::buildWindow() {
    // Lays out the carrier list, tabs and pages on the left and the command buttons on the right,
    // then wires the signals. The tabs are a bare QTabBar beside a QStackedWidget, so nothing
    // switches the page by itself; selectTab keeps the two in step.
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    lblPleaseSelectACarrier = label("Please Select a Carrier", this, "lblPleaseSelectACarrier");
    cboSelectCarrier = combo("cboSelectCarrier", this);
    cboSelectCarrier->setMinimumContentsLength(24);
    top->addWidget(lblPleaseSelectACarrier);
    top->addWidget(cboSelectCarrier, 1);
    left->addLayout(top);

    tbsOptions = new QTabBar(this);
    tbsOptions->setObjectName("tbsOptions");
    pages_ = new QStackedWidget(this);
    struct Tab {
        const char* caption;
        const char* tooltip;
        QWidget* page;
    };
    // Building this list runs the page builders, which create the member controls that the
    // connections further down use. The order fixes the tab numbers that other methods write out:
    // Form_Load opens tab 1 (Modem) and showMode renames tab 3 (Form Files).
    const std::vector<Tab> tabs = {
        {"General", "Used to Configure General Options about this carrier", generalPage()},
        {"Modem", "Use this to set up your modem, and how to dial to the carriers", modemPage()},
        {"Setup", "Use this option to specify paths, and unpack forms", setupPage()},
        {"Form Files", "Use this section to refresh form files, and help understand which forms to use",
         formFilesPage()},
        {"Advanced",
         "This section should only be used with supervision from Quillmark technical support", advancedPage()},
        {"NPI", "", npiPage()},
    };
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        tbsOptions->addTab(tabs[i].caption);
        if (*tabs[i].tooltip) tbsOptions->setTabToolTip(static_cast<int>(i), tabs[i].tooltip);
        tabs[i].page->setObjectName(QString("picOptions%1").arg(i));
        // The builders return pages without a parent; the stack takes ownership here.
        pages_->addWidget(tabs[i].page);
    }
    // Connected only after the tabs are in, because adding the first tab already emits
    // currentChanged. The first page is therefore set up by the selectTab call at the end of
    // Form_Load.
    connect(tbsOptions, &QTabBar::currentChanged, this, [this](int index) { selectTab(index); });
    left->addWidget(tbsOptions);
    left->addWidget(pages_, 1);
    outer->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    cmdAddRemove = button("Add\\Remove", "cmdAddRemove", this);
    cmdOK = button("&OK", "cmdOK", this);
    cmdApply = button("&Apply", "cmdApply", this);
    cmdApply->setEnabled(false);
    cmdCancel = button("&Close", "cmdCancel", this);
    cmdCopyCarrier = button("Copy Carrier Settings", "cmdCopyCarrier", this);
    // A hidden label that serves as storage: showScreen writes the carrier's abbreviation into it
    // and carrierAbbr() reads it back for the child dialogs.
    lblCARAbbr = label("", this, "lblCARAbbr");
    lblCARAbbr->hide();
    right->addWidget(cmdAddRemove);
    right->addWidget(cmdOK);
    right->addWidget(cmdApply);
    right->addWidget(cmdCancel);
    right->addStretch(1);
    right->addWidget(cmdCopyCarrier);
    outer->addLayout(right);

    // Add\Remove opens a window supplied by the caller through services_.windows. Without that
    // callback the button is not offered.
    cmdAddRemove->setVisible(static_cast<bool>(services_.windows.addRemoveCarriers));
    connect(cmdAddRemove, &QPushButton::clicked, this, [this] { cmdAddRemove_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdCopyCarrier, &QPushButton::clicked, this, [this] { cmdCopyCarrier_Click(); });
    // `activated` is emitted for a choice by the user, not for setCurrentIndex from code.
    // Form_Load can therefore refill and reset the list without loading a carrier by accident.
    connect(cboSelectCarrier, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { cboSelectCarrier_Click(index); });

    // Every edit marks the window changed; five fields keep to capitals.
    for (QLineEdit* edit : {txtCarrierName, txtGenericName, txtEDIContact, txtContactPhone, txtEmail, txtBBSID,
                            txtBBSPW, txtAltBBSPw, txtBBSPhone, txtCarrierPath, txtInputPath, txtElexFile,
                            txtFormPath, txtAPPrefix, txtDate1, txtDate2})
        connect(edit, &QLineEdit::textChanged, this, [this] { markChanged(); });
    for (QLineEdit* edit : {txtSubLastName, txtSubmitterFirstName, txtContactName, txtSubmitterID, txtClaimsPW})
        connect(edit, &QLineEdit::textChanged, this, [this, edit](const QString& text) {
            const QString upper = typedInCapitals(text);
            // setText emits textChanged again, so this handler runs a second time inside the
            // first. That inner run finds the text already in capitals and goes no deeper: "smith"
            // is replaced by "SMITH", which compares equal.
            if (upper != text) edit->setText(upper);
            edit->setCursorPosition(static_cast<int>(edit->text().size()));
            edit->deselect();
            markChanged();
        });
    // Emitted for typing as well as choosing, so the captions follow a method name that is still
    // being typed. It also fires while showScreen refills the list.
    connect(cboCommMethod, &QComboBox::currentTextChanged, this, [this] { cboCommMethod_Change(); });
    connect(cboBBSScript, &QComboBox::currentTextChanged, this, [this] { markChanged(); });
    for (QComboBox* box : {cboEmulation, cboFileXferProtocol, cboTestProd})
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this] { markChanged(); });
    // `clicked` rather than `toggled`, because showScreen checks one of these buttons from code
    // and that must not count as an edit.
    for (QRadioButton* option : {optAlwaysMark, optNeverMark, optPrompt})
        connect(option, &QRadioButton::clicked, this, [this] { markChanged(); });
}

// Builds the page with the submitter and contact fields. The red stars are display only; adding or
// removing one here changes no check on saving.
QWidget* frmCarrierOptions1::generalPage() {
    auto* page = new QWidget;
    auto* frame = new QGroupBox("Claims File Creation Options", page);
    auto* grid = new QGridLayout(frame);
    txtCarrierName = line("txtCarrierName", frame);
    txtGenericName = line("txtGenericName", frame);
    txtEDIContact = line("txtEDIContact", frame);
    txtSubLastName = line("txtSubLastName", frame);
    txtSubmitterFirstName = line("txtSubmitterFirstName", frame);
    txtContactName = line("txtContactName", frame);
    txtContactPhone = line("txtContactPhone", frame);
    txtEmail = line("txtEmail", frame);
    txtSubmitterID = line("txtSubmitterID", frame);
    txtClaimsPW = line("txtClaimsPW", frame);
    // The echo mode masks what is drawn, while text() still gives the real characters, so loading
    // and saving treat this field like the others.
    txtClaimsPW->setEchoMode(QLineEdit::Password);
    cboTestProd = combo("cboTestProd", frame);
    addRow(grid, 0, "Carrier Name", txtCarrierName, true);
    addRow(grid, 1, "Carrier Nickname", txtGenericName, true);
    addRow(grid, 2, "Carrier Contact Number", txtEDIContact);
    addRow(grid, 3, "Submitter Last or Org Name", txtSubLastName, true);
    addRow(grid, 4, "Submitter First Name (if applicable)", txtSubmitterFirstName);
    addRow(grid, 5, "Billing Contact Person", txtContactName, true);
    addRow(grid, 6, "Contact Phone", txtContactPhone, true);
    addRow(grid, 7, "Email", txtEmail);
    addRow(grid, 8, "Submitter ID", txtSubmitterID, true);
    addRow(grid, 9, "Password", txtClaimsPW);
    addRow(grid, 10, "Test/Prod Indicator:", cboTestProd, true);
    auto* legend = label("* = required", frame);
    legend->setStyleSheet("color: red");
    grid->addWidget(legend, 11, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    return page;
}

// Builds the connection page. The login, password, phone and script labels are kept as members
// because cboCommMethod_Change rewords or hides them to suit the chosen method.
QWidget* frmCarrierOptions1::modemPage() {
    auto* page = new QWidget;
    auto* frame = new QGroupBox("Claims File Transmission Options", page);
    auto* grid = new QGridLayout(frame);
    cboCommMethod = combo("cboCommMethod", frame);
    cmdCommProps = button("...", "cmdCommProps", frame);
    lblBBSID = label("BBS Login ID:", frame, "lblBBSID");
    txtBBSID = line("txtBBSID", frame);
    lblBBSPW = label("BBS Password:", frame, "lblBBSPW");
    txtBBSPW = line("txtBBSPW", frame);
    txtBBSPW->setEchoMode(QLineEdit::Password);
    // This label carries data: its text is saved as comSettings and handed to child dialogs
    // through comSettings(), so its wording must not be decorated for display.
    lblComSettings = label("", frame, "lblComSettings");
    txtAltBBSPw = line("txtAltBBSPw", frame);
    txtAltBBSPw->setEchoMode(QLineEdit::Password);
    cboFileXferProtocol = combo("cboFileXferProtocol", frame);
    cboEmulation = combo("cboEmulation", frame);
    lblPhone = label("BBS Phone #", frame, "lblPhone");
    txtBBSPhone = line("txtBBSPhone", frame);
    cmdAltPhone = button("...", "cmdAltPhone", frame);
    // Stays hidden until showScreen loads a carrier whose record has altPhoneVisible set.
    cmdAltPhone->hide();
    lblBBSScript = label("BBS Script (Optional)", frame, "lblBBSScript");
    cboBBSScript = combo("cboBBSScript", frame);

    grid->addWidget(label("Connect Via:", frame, "lblCommMethod"), 0, 0);
    grid->addWidget(cboCommMethod, 0, 1);
    grid->addWidget(cmdCommProps, 0, 2);
    grid->addWidget(lblComSettings, 0, 3);
    grid->addWidget(lblBBSID, 1, 0);
    grid->addWidget(txtBBSID, 1, 1);
    grid->addWidget(lblBBSPW, 2, 0);
    grid->addWidget(txtBBSPW, 2, 1);
    grid->addWidget(label("Alternate Password:", frame, "lblAltBBSPw"), 3, 0);
    grid->addWidget(txtAltBBSPw, 3, 1);
    grid->addWidget(label("File Xfer Protocol:", frame, "lblXferProtocol"), 4, 0);
    grid->addWidget(cboFileXferProtocol, 4, 1);
    grid->addWidget(label("Terminal Emulation:", frame, "lblTerminalEmulation"), 5, 0);
    grid->addWidget(cboEmulation, 5, 1);
    grid->addWidget(lblPhone, 6, 0);
    grid->addWidget(txtBBSPhone, 6, 1);
    grid->addWidget(cmdAltPhone, 6, 2);
    grid->addWidget(lblBBSScript, 7, 0);
    grid->addWidget(cboBBSScript, 7, 1);
    connect(cmdCommProps, &QPushButton::clicked, this, [this] { cmdCommProps_Click(); });
    connect(cmdAltPhone, &QPushButton::clicked, this, [this] { cmdAltPhone_Click(); });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    return page;
}

// Builds the page for the carrier path and the input file. Apart from the carrier path and the
// texts above it, its controls are hidden by showMode when the program runs for AltaPoint.
QWidget* frmCarrierOptions1::setupPage() {
    auto* page = new QWidget;
    auto* frame = new QGroupBox("Setup Information ", page);
    auto* grid = new QGridLayout(frame);
    auto* warning = label(
        "The following informaiton is entered in by the program for you, and represents the best choices for a "
        "default installation. The inexpert changing of this infromation could negatively effect the way the "
        "program operates, and should not be taken on lightly.",
        frame, "lblSetupWarning");
    warning->setWordWrap(true);
    grid->addWidget(warning, 0, 0, 1, 3);
    grid->addWidget(label("Where to store and access carrier specific information:", frame), 1, 0, 1, 3);
    txtCarrierPath = line("txtCarrierPath", frame);
    addRow(grid, 2, "Carrier Path:", txtCarrierPath);
    lblElexInfo = label("Information about where to look for new claim files:", frame, "lblElexInfo");
    grid->addWidget(lblElexInfo, 3, 0, 1, 3);
    lblPrintTopath = label("If you know the path your claim files are printed to, you may enter it below, or may "
                           "use the browse button to choose your claim file location.",
                           frame, "lblPrintTopath");
    lblPrintTopath->setWordWrap(true);
    grid->addWidget(lblPrintTopath, 4, 0, 1, 3);
    lblInputPath = label("Input Medical Data Path:", frame, "lblInputPath");
    txtInputPath = line("txtInputPath", frame);
    cmdBrowseElex = button("&Browse...", "cmdBrowseElex", frame);
    grid->addWidget(lblInputPath, 5, 0);
    grid->addWidget(txtInputPath, 5, 1);
    grid->addWidget(cmdBrowseElex, 5, 2);
    lblInputFileName = label("Input Medical Data File Name:", frame, "lblInputFileName");
    txtElexFile = line("txtElexFile", frame);
    grid->addWidget(lblInputFileName, 6, 0);
    grid->addWidget(txtElexFile, 6, 1);
    connect(cmdBrowseElex, &QPushButton::clicked, this, [this] { cmdBrowseElex_Click(); });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    return page;
}

// Builds one page for two uses. It holds the form file list and refresh button as well as the
// AltaPoint marking options and prefix, and showMode decides which set is seen.
QWidget* frmCarrierOptions1::formFilesPage() {
    auto* page = new QWidget;
    auto* frame = new QGroupBox("Form File Options", page);
    auto* grid = new QGridLayout(frame);
    lblFormFilesExplained = label(
        "All of the forms shown below can be used with this particular insurance carrier. You will usually want to "
        "use the most current revision (REV) of the form, and to be HIPAA compliant, you should use the form with "
        "the word ANSI in the title. Consult your Quillmark Manual for more details.",
        frame, "lblFormFilesExplained");
    lblFormFilesExplained->setWordWrap(true);
    grid->addWidget(lblFormFilesExplained, 0, 0, 1, 3);
    lblFormFiles = label("The Following Form Files can be used with this carrier", frame, "lblFormFiles");
    grid->addWidget(lblFormFiles, 1, 0, 1, 3);
    lstFormFiles = new QListWidget(frame);
    lstFormFiles->setObjectName("lstFormFiles");
    cmdRefreshFormFiles = button(" &Refresh Form Files", "cmdRefreshFormFiles", frame);
    grid->addWidget(lstFormFiles, 2, 0, 1, 2);
    grid->addWidget(cmdRefreshFormFiles, 2, 2);
    // The three options share one parent, which makes Qt treat them as a group with at most one
    // checked. screenFromControls relies on that when it turns them into a number.
    optAlwaysMark = new QRadioButton("Always mark claims as sent in AltaPoint", frame);
    optAlwaysMark->setObjectName("optAlwaysMark");
    optNeverMark = new QRadioButton("Never Mark Claims as sent in AltaPoint", frame);
    optNeverMark->setObjectName("optNeverMark");
    optPrompt = new QRadioButton("Prompt me on whether to mark claims as sent in AltaPoint", frame);
    optPrompt->setObjectName("optPrompt");
    grid->addWidget(optAlwaysMark, 3, 0, 1, 3);
    grid->addWidget(optNeverMark, 4, 0, 1, 3);
    grid->addWidget(optPrompt, 5, 0, 1, 3);
    lblFormLocation = label("When refreshing form files, place them in the following folder", frame, "lblFormLocation");
    grid->addWidget(lblFormLocation, 6, 0, 1, 3);
    txtFormPath = line("txtFormPath", frame);
    cmdBrowseFormFiles = button("Browse...", "cmdBrowseFormFiles", frame);
    grid->addWidget(txtFormPath, 7, 0, 1, 2);
    grid->addWidget(cmdBrowseFormFiles, 7, 2);
    lblAPPrefix = label("My Alta-Point Data File Prefix is:", frame, "lblAPPrefix");
    txtAPPrefix = line("txtAPPrefix", frame);
    grid->addWidget(lblAPPrefix, 8, 0);
    grid->addWidget(txtAPPrefix, 8, 1);
    // Hidden explicitly, not just left off the layout: cmdBrowseFormFiles_Click asks this field's
    // hidden state whether a file prefix is wanted.
    lblAPPrefix->hide();
    txtAPPrefix->hide();
    connect(cmdRefreshFormFiles, &QPushButton::clicked, this, [this] { cmdRefreshFormFiles_Click(); });
    connect(cmdBrowseFormFiles, &QPushButton::clicked, this, [this] { cmdBrowseFormFiles_Click(); });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    return page;
}

// Builds the page of buttons that lead to the advanced windows. The two for the code cross-check
// and the matrix need callbacks from services_.windows and are hidden without them; the output
// format dialog is created by this class, so its button needs none.
QWidget* frmCarrierOptions1::advancedPage() {
    auto* page = new QWidget;
    auto* frame = new QGroupBox("Advanced Carrier Options", page);
    auto* layout = new QVBoxLayout(frame);
    auto* warning = label(
        "The features and flexibility that we offer in this portion of the carrier options are designed ONLY for "
        "those individuals who have been appropriately trained in their use. While we want to offer you the "
        "flexibility to make this program work exactly as you desire, we must also warn you that the inexpert "
        "changing of some of these values will VOID YOUR WARRANTY and may cause undesired results.",
        frame, "lblAdvancedWarning");
    warning->setWordWrap(true);
    layout->addWidget(warning);
    cmdSpecifyOutputFormat = button("Modify ANSI Output Format", "cmdSpecifyOutputFormat", frame);
    cmdCPTICD = button("CPT\\ICD9 code cross-check", "cmdCPTICD", frame);
    cmdMatrix = button("Modify Carrier Matrix", "cmdMatrix", frame);
    layout->addWidget(cmdSpecifyOutputFormat);
    layout->addWidget(cmdCPTICD);
    layout->addWidget(cmdMatrix);
    layout->addStretch(1);
    cmdCPTICD->setVisible(static_cast<bool>(services_.windows.cptCrossCheck));
    cmdMatrix->setVisible(static_cast<bool>(services_.windows.matrix));
    connect(cmdSpecifyOutputFormat, &QPushButton::clicked, this, [this] { cmdSpecifyOutputFormat_Click(); });
    connect(cmdCPTICD, &QPushButton::clicked, this, [this] { cmdCPTICD_Click(); });
    connect(cmdMatrix, &QPushButton::clicked, this, [this] { cmdMatrix_Click(); });
    auto* outer = new QVBoxLayout(page);
    outer->addWidget(frame);
    return page;
}

QWidget* frmCarrierOptions1::npiPage() {
    auto* page = new QWidget;
    auto* frame = new QGroupBox(page);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(label("Use the following fields to ensure you are ready for NPI compliance with this carrier. ",
                          frame),
                    0, 0, 1, 2);
    // Both dates are free text fields. This window neither parses nor formats them, and what is
    // typed is passed on as text in date1 and date2.
    txtDate1 = line("txtDate1", frame);
    txtDate2 = line("txtDate2", frame);
    auto* first = label("This carrier REQUIRES the use of an NPI starting on:", frame);
    auto* second = label("This carrier REQUIRES ONLY the NPI, and no longer wants to see any Legacy ID numbers "
                         "starting:",
                         frame);
    second->setWordWrap(true);
    grid->addWidget(first, 1, 0);
    grid->addWidget(txtDate1, 1, 1);
    grid->addWidget(second, 2, 0);
    grid->addWidget(txtDate2, 2, 1);
    grid->setRowStretch(3, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    return page;
}

// Sets up the window-wide keys: Ctrl+Tab steps through the tabs, F1 opens help and F2 applies. The
// Ctrl+Shift+Tab variants get a shortcut with nothing connected, so the window takes the key and
// does nothing with it.
void frmCarrierOptions1::buildShortcuts() {
    auto* nextTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextTab, &QShortcut::activated, this, [this] {
        const int next = tbsOptions->currentIndex() + 1;
        // Wraps from the last tab to the first: with six tabs, index 5 gives next = 6, which is
        // not below the count and becomes 0. Changing the tab bar also switches the page through
        // currentChanged.
        tbsOptions->setCurrentIndex(next >= tbsOptions->count() ? 0 : next);
    });
    // Ctrl+Shift+Tab does nothing here.
    for (QKeySequence keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_Backtab),
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)})
        new QShortcut(keys, this);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { Form_KeyHelp(); });
    auto* apply = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(apply, &QShortcut::activated, this, [this] {
        // The shortcut belongs to the window, not to the button, so it would fire even with Apply
        // greyed out. This test gives F2 the same condition as a click.
        if (cmdApply->isEnabled()) cmdApply_Click();
    });
}

void frmCarrierOptions1::selectTab(int index) {
    // Pages out of view are disabled so that their controls take no input. Enabling a page again
    // does not revive a control that was disabled on its own, so states set by setLocked or
    // cboCommMethod_Change survive a tab change.
    for (int i = 0; i < pages_->count(); ++i) pages_->widget(i)->setEnabled(i == index);
    pages_->setCurrentIndex(index);
}

void frmCarrierOptions1::Form_KeyHelp() {
    // The topic comes from shared state, and the AltaPoint flag selects which of the two help sets
    // it is looked up in.
    services_.help.showHelp(services_.shared.HelpTopicID,
                            services_.shared.IsAltaPoint ? dlg::HelpSet::AltaPoint : dlg::HelpSet::General);
}

// ---- opening and loading -------------------------------------------------

void frmCarrierOptions1::showMode() {
    // Runs from Form_Load and again for each record shown. Visibility is set in both directions,
    // so repeated calls are harmless.
    const bool alta = services_.shared.IsAltaPoint;
    tbsOptions->setTabText(3, alta ? "Data Files" : "Form Files");
    if (alta) {
        lblFormFilesExplained->setText(
            "Below should be the location of your AltaPoint data files, and the prefix of the most recent practice "
            "you have selected. You may change either of these by typing the new value into those fields, or by "
            "clicking the browse button below.");
        lblFormFiles->setText("Just before transmitting my claim file:");
        lblFormLocation->setText("My AltaPoint Data files can be found in the following folder");
        // The filter is remembered here and used later by cmdBrowseFormFiles_Click, so the file
        // dialog offers the kind of file that suits the mode.
        formFilter_ = kAltaPointFileFilter;
    } else {
        lblFormLocation->setText("When refreshing form files, place them in the following folder");
        formFilter_ = kFormFileFilter;
    }
    lblFormFiles->setVisible(alta);
    for (QWidget* w : std::initializer_list<QWidget*>{optAlwaysMark, optNeverMark, optPrompt, lblAPPrefix, txtAPPrefix})
        w->setVisible(alta);
    for (QWidget* w : std::initializer_list<QWidget*>{lstFormFiles, lblElexInfo, lblPrintTopath, cmdBrowseElex,
                                                      lblInputPath, txtInputPath, lblInputFileName, txtElexFile,
                                                      cmdRefreshFormFiles})
        w->setVisible(!alta);
}

// Fills the lists and shows a carrier. It runs when the window is built and again after Add\Remove
// and Copy Carrier Settings, so it has to cope with a carrier already on screen and with edits
// still pending.
void frmCarrierOptions1::Form_Load() {
    common::ErrorGuard guard(services_.prompter, "Form_Load");
    cboSelectCarrier->clear();
    showMode();
    guard.step(8, [&] {
        setup_->loadLists();
        // Rows are added in the order of setup_->carriers(), so a combo index is also a position
        // in that list. Sorting or filtering the combo would break loading and saving.
        for (const CarrierListItem& item : setup_->carriers()) cboSelectCarrier->addItem(fromCp1252(item.name));
        // The carrier on screen keeps its place by abbreviation: the list may
        // have lost or gained rows (Add\Remove, Copy Carrier Settings).
        if (setupCarrierIndex_ >= 0)
            setupCarrierIndex_ = setup_->positionOfAbbr(loaded_.carrierAbbr).value_or(-1);
        // Refilling the script list is no edit of the user's.
        const bool changed = cmdApply->isEnabled();
        // The script text is taken out before clear() wipes the edit field and is put back once
        // the list is refilled, so a script typed but not yet saved is not lost.
        const QString script = cboBBSScript->currentText();
        cboBBSScript->clear();
        for (const std::string& entry : setup_->scripts()) cboBBSScript->addItem(fromCp1252(entry));
        cboBBSScript->setEditText(script);
        // Clearing and refilling emit currentTextChanged, which switches Apply on through
        // markChanged. Restoring the earlier state keeps real edits pending and an unchanged
        // screen unchanged.
        cmdApply->setEnabled(changed);
    });
    if (guard.aborted()) return;
    // Adding rows to an empty combo selects the first one, so the choice is cleared before a
    // carrier is picked deliberately below.
    cboSelectCarrier->setCurrentIndex(-1);
    guard.step(11, [&] {
        const std::string& preselect = services_.shared.SetupPreselectCarrier;
        if (!preselect.empty()) {
            // When the requested carrier is not in the list, nothing is loaded here, yet the list
            // is still locked and the Modem tab still opened.
            if (auto position = setup_->preselectPosition(preselect)) cboSelectCarrier_Click(*position);
            cboSelectCarrier->setEnabled(false);
            tbsOptions->setCurrentIndex(1);
        } else {
            cboSelectCarrier->setEnabled(true);
            // Without a preselection the first carrier is shown, also after a reload. If edits are
            // pending, cboSelectCarrier_Click asks about them first, and on Cancel it returns to
            // the row held in setupCarrierIndex_, which is why that index was looked up again
            // above.
            if (cboSelectCarrier->count() > 0) cboSelectCarrier_Click(0);
        }
    });
    // Called directly because currentChanged is not emitted when the tab bar is already on the
    // wanted tab, as it is the first time the window opens on tab 0.
    selectTab(tbsOptions->currentIndex());
}

// Switches the window to the carrier at `position` in the list. Both the user's choice and
// Form_Load come through here, so the question about unsaved edits is asked in one place.
void frmCarrierOptions1::cboSelectCarrier_Click(int position) {
    common::ErrorGuard guard(services_.prompter, "cboSelectCarrier_Click");
    guard.step(1, [&] {
        // A save that did not store keeps the values on screen: the switch is cancelled.
        if (settleUnsavedEdits() == dlg::UserReply::Cancel) {
            const QSignalBlocker block(cboSelectCarrier);
            // The combo already shows the newly picked row at this point, so it is moved back to
            // the carrier whose values are still on screen. The edit field then gets the name as
            // typed on the General tab, which may not be saved yet.
            cboSelectCarrier->setCurrentIndex(setupCarrierIndex_);
            cboSelectCarrier->setEditText(txtCarrierName->text());
            return;
        }
        setupCarrierIndex_ = position;
        {
            const QSignalBlocker block(cboSelectCarrier);
            // Needed for calls from Form_Load, which leaves the combo on -1; after a choice by the
            // user the row is already current.
            cboSelectCarrier->setCurrentIndex(position);
        }
        LoadCarrierInfo(position);
    });
}

// Asks what to do with unsaved edits and does the saving. Yes means the caller may go on, either
// because nothing was pending or because the save succeeded; No means the user gives the edits up;
// Cancel means stay. On No the Apply mark is left on, so a caller that does not load a record next
// must clear it.
dlg::UserReply frmCarrierOptions1::settleUnsavedEdits() {
    if (!cmdApply->isEnabled() || setupCarrierIndex_ < 0) return dlg::UserReply::Yes;
    const auto answer = services_.prompter.messageBox(
        "You have changed some of the information for this carrier since you opened it. Do you wish to "
        "save this information before proceeding?",
        "A change was detected", dlg::Buttons::YesNoCancel, dlg::Icon::None);
    // A save that fails is reported as Cancel, so callers need no separate case for it and do not
    // overwrite values that were not stored.
    if (answer == dlg::UserReply::Yes) return cmdApply_Click() ? answer : dlg::UserReply::Cancel;
    return answer == dlg::UserReply::Cancel ? answer : dlg::UserReply::No;
}

void frmCarrierOptions1::LoadCarrierInfo(int position) {
    // The record is kept as well as shown, because screenFromControls later uses it as the base
    // for the record to save.
    loaded_ = setup_->LoadCarrierInfo(position);
    showScreen(loaded_);
}

// Copies a record into the controls. Many of these assignments emit change signals that switch
// Apply on, which is expected here and undone by the last line.
void frmCarrierOptions1::showScreen(const CarrierScreen& s) {
    txtCarrierName->setText(fromCp1252(s.carrierName));
    lblCARAbbr->setText(fromCp1252(s.carrierAbbr));
    showMode();
    txtFormPath->setText(fromCp1252(s.formPath));
    // Prefix and marking choice are filled in for AltaPoint alone; in the other mode their
    // controls are hidden and keep what they held. A markClaims of 0 checks Never, 1 checks Always
    // and any other value checks Prompt.
    if (services_.shared.IsAltaPoint) {
        txtAPPrefix->setText(fromCp1252(s.apPrefix));
        (s.markClaims == 0 ? optNeverMark : s.markClaims == 1 ? optAlwaysMark : optPrompt)->setChecked(true);
    }
    setLocked(s.locked);
    txtGenericName->setText(fromCp1252(s.genericName));
    txtEDIContact->setText(fromCp1252(s.ediContact));
    txtCarrierPath->setText(fromCp1252(s.carrierPath));
    lstFormFiles->clear();
    for (const std::string& name : s.formFiles) lstFormFiles->addItem(fromCp1252(name));
    txtInputPath->setText(fromCp1252(s.inputPath));
    txtElexFile->setText(fromCp1252(s.elexFile));
    txtClaimsPW->setText(fromCp1252(s.claimsPW));
    txtContactName->setText(fromCp1252(s.contactName));
    txtContactPhone->setText(fromCp1252(s.contactPhone));
    cboCommMethod->clear();
    for (const std::string& method : s.commMethods) cboCommMethod->addItem(fromCp1252(method));
    // The saved method may be missing from the list offered for this carrier; setComboText then
    // shows it as typed text instead of dropping it.
    setComboText(cboCommMethod, s.commMethod);
    // Called directly so that captions and enabled states fit the method even if refilling the
    // combo ended on the same text and sent no final signal.
    cboCommMethod_Change();
    lblComSettings->setText(fromCp1252(s.comSettings));
    txtBBSPhone->setText(fromCp1252(s.bbsPhone));
    // The edit field alone is set, because the rows of the script list are the same for all
    // carriers and come from Form_Load.
    cboBBSScript->setEditText(fromCp1252(s.script));
    cmdAltPhone->setVisible(s.altPhoneVisible);
    cboFileXferProtocol->clear();
    for (const std::string& name : protocolNames()) cboFileXferProtocol->addItem(fromCp1252(name));
    // The protocol is kept as a position in protocolNames(), not as text, so reordering that list
    // would change the meaning of saved values. Emulation works the same way with
    // emulationNames().
    cboFileXferProtocol->setCurrentIndex(s.protocol);
    txtBBSID->setText(fromCp1252(s.bbsId));
    txtBBSPW->setText(fromCp1252(s.bbsPW));
    txtAltBBSPw->setText(fromCp1252(s.altBbsPW));
    cboEmulation->clear();
    for (const std::string& name : emulationNames()) cboEmulation->addItem(fromCp1252(name));
    cboEmulation->setCurrentIndex(s.emulation);
    cboTestProd->clear();
    for (const std::string& name : testProdNames()) cboTestProd->addItem(fromCp1252(name));
    setComboText(cboTestProd, s.testProd);
    txtSubLastName->setText(fromCp1252(s.subLastName));
    txtSubmitterFirstName->setText(fromCp1252(s.subFirstName));
    txtEmail->setText(fromCp1252(s.email));
    txtSubmitterID->setText(fromCp1252(s.submitterId));
    txtDate1->setText(fromCp1252(s.date1));
    txtDate2->setText(fromCp1252(s.date2));
    // Must stay the last statement: anything placed after it that changes a field would make a
    // freshly loaded carrier look edited, and the next switch would ask about saving.
    cmdApply->setEnabled(false);
}

// Sets the listed controls both ways, so an unlocked carrier shown after a locked one gets them
// back. Names, paths, dates, the script and the alternate password are not in the list and are
// left as they are.
void frmCarrierOptions1::setLocked(bool locked) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             cboCommMethod, cboEmulation, cboFileXferProtocol, cboTestProd, cmdCPTICD, cmdMatrix,
             cmdSpecifyOutputFormat, txtBBSID, txtBBSPhone, txtBBSPW, txtClaimsPW, txtContactName, txtContactPhone,
             txtEmail, txtSubLastName, txtSubmitterFirstName, txtSubmitterID})
        w->setEnabled(!locked);
}

void frmCarrierOptions1::cboCommMethod_Change() {
    // The captions and flags are worked out from the method's text alone, so a method typed by
    // hand is handled like a chosen one.
    const MethodLabels labels = labelsForMethod(textOf(cboCommMethod));
    lblBBSID->setText(fromCp1252(labels.loginCaption));
    lblBBSPW->setText(fromCp1252(labels.passwordCaption));
    lblPhone->setText(fromCp1252(labels.phoneCaption));
    cboBBSScript->setEnabled(labels.scriptEnabled);
    // scriptVisible is optional, with three outcomes: true shows the script box and its label,
    // false hides them, and no value leaves them as the previous method had them.
    if (labels.scriptVisible) {
        cboBBSScript->setVisible(*labels.scriptVisible);
        lblBBSScript->setVisible(*labels.scriptVisible);
    }
    // One flag governs both terminal emulation and transfer protocol, so the two are enabled or
    // disabled together.
    cboEmulation->setEnabled(labels.emulationEnabled);
    cboFileXferProtocol->setEnabled(labels.emulationEnabled);
    markChanged();
}

// ---- saving and closing --------------------------------------------------

CarrierScreen frmCarrierOptions1::screenFromControls() const {
    // Starts from the loaded record so that values without an input field, such as carrierAbbr,
    // locked and formFiles, pass through unchanged. cmdApply_Click needs that abbreviation to find
    // the carrier again after saving.
    CarrierScreen s = loaded_;
    s.carrierName = textOf(txtCarrierName);
    s.genericName = textOf(txtGenericName);
    s.ediContact = textOf(txtEDIContact);
    s.carrierPath = textOf(txtCarrierPath);
    s.inputPath = textOf(txtInputPath);
    s.elexFile = textOf(txtElexFile);
    s.claimsPW = textOf(txtClaimsPW);
    s.contactName = textOf(txtContactName);
    s.contactPhone = textOf(txtContactPhone);
    s.commMethod = textOf(cboCommMethod);
    s.comSettings = toCp1252(lblComSettings->text());
    s.bbsPhone = textOf(txtBBSPhone);
    s.script = textOf(cboBBSScript);
    // Saved as a row number, with -1 when no row is chosen.
    s.protocol = cboFileXferProtocol->currentIndex();
    s.bbsId = textOf(txtBBSID);
    s.bbsPW = textOf(txtBBSPW);
    s.altBbsPW = textOf(txtAltBBSPw);
    s.emulation = cboEmulation->currentIndex();
    s.testProd = textOf(cboTestProd);
    s.subLastName = textOf(txtSubLastName);
    s.subFirstName = textOf(txtSubmitterFirstName);
    s.email = textOf(txtEmail);
    s.submitterId = textOf(txtSubmitterID);
    s.date1 = textOf(txtDate1);
    s.date2 = textOf(txtDate2);
    s.formPath = textOf(txtFormPath);
    s.apPrefix = textOf(txtAPPrefix);
    // The reverse of the mapping in showScreen: Always gives 1, Never gives 0, and Prompt or no
    // choice gives 2. A loaded value of 7, shown as Prompt in AltaPoint mode, would therefore be
    // saved as 2.
    s.markClaims = optAlwaysMark->isChecked() ? 1 : optNeverMark->isChecked() ? 0 : 2;
    return s;
}

// Saves the carrier on screen and returns true only once it is stored. Callers depend on that
// result or on Apply's state: every early return leaves Apply as it was, so the edits still count
// as pending.
bool frmCarrierOptions1::cmdApply_Click() {
    if (setupCarrierIndex_ < 0) return false;
    // A character the stored text cannot hold is refused before anything else.
    if (auto refusal = TypedLetterRefusal({{"Carrier Name", txtCarrierName->text()},
                                           {"Carrier Nickname", txtGenericName->text()},
                                           {"Submitter Last or Org Name", txtSubLastName->text()},
                                           {"Submitter First Name", txtSubmitterFirstName->text()},
                                           {"Billing Contact Person", txtContactName->text()},
                                           {"Email", txtEmail->text()},
                                           {"Submitter ID", txtSubmitterID->text()},
                                           {"Password", txtClaimsPW->text()},
                                           {"Test/Prod Indicator", cboTestProd->currentText()}})) {
        services_.prompter.messageBox(*refusal, "", dlg::Buttons::OKOnly, dlg::Icon::None);
        return false;
    }
    CarrierScreen screen = screenFromControls();
    // Starts as Aborted so that a step which ends before the assignment is treated as a save that
    // did not happen.
    SaveOutcome outcome = SaveOutcome::Aborted;
    common::ErrorGuard guard(services_.prompter, "cmdApply_Click");
    guard.step(1, [&] { outcome = setup_->SaveCarrierInfo(screen, setupCarrierIndex_); });
    if (outcome != SaveOutcome::Stored) return false;  // Apply stays enabled, nothing stored
    // From here on the saved record is the base, so a second Apply builds on what was just stored
    // and not on the values first loaded.
    loaded_ = screen;
    // The carrier is looked up again by its abbreviation instead of trusting the old index, as its
    // place in the list is not taken for granted after a save.
    if (auto position = setup_->positionOfAbbr(screen.carrierAbbr)) {
        setupCarrierIndex_ = *position;
        // The name comes from the refreshed carrier list, not from the text field, so the combo
        // shows what the list now holds.
        const QString stored = fromCp1252(setup_->carriers()[static_cast<std::size_t>(*position)].name);
        const QSignalBlocker block(cboSelectCarrier);
        // The combo is not refilled here and may have fewer rows than the carrier list, so the row
        // is checked before its text is replaced.
        if (*position < cboSelectCarrier->count()) cboSelectCarrier->setItemText(*position, stored);
        cboSelectCarrier->setEditText(stored);
    }
    // The contact phone and script are shown again from the record handed to the save. Both
    // assignments can emit change signals, so Apply is switched off after them.
    txtContactPhone->setText(fromCp1252(screen.contactPhone));
    cboBBSScript->setEditText(fromCp1252(screen.script));
    // Focus moves on before Apply is disabled, since a disabled button cannot keep it. With a
    // preselected carrier the list is disabled and focus is left alone.
    if (cboSelectCarrier->isEnabled()) cboSelectCarrier->setFocus();
    cmdApply->setEnabled(false);
    return true;
}

// The preselection lives in shared state and outlasts this window. It is cleared on OK, Close and
// the window's close event so that the next opening is not tied to the same carrier.
void frmCarrierOptions1::clearPreselection() { services_.shared.SetupPreselectCarrier.clear(); }

void frmCarrierOptions1::cmdOK_Click() {
    if (cmdApply->isEnabled()) cmdApply_Click();
    clearPreselection();
    // Apply's state shows whether the save worked: still enabled means it was refused or failed,
    // and the window stays open with the values in place.
    if (!cmdApply->isEnabled()) QDialog::accept();
}

// Closes without asking, so edits that were not applied are dropped.
void frmCarrierOptions1::cmdCancel_Click() {
    clearPreselection();
    // The base class is named on purpose: this class overrides reject() to call cmdCancel_Click,
    // so an unqualified call would recurse without end.
    QDialog::reject();
}

// Escape reaches a dialog as reject(), so this override makes it clear the preselection just as
// the Close button does.
void frmCarrierOptions1::reject() { cmdCancel_Click(); }

void frmCarrierOptions1::closeEvent(QCloseEvent* event) {
    // For a visible dialog the base handler goes on to call reject(), which clears the
    // preselection a second time; clearing an empty string changes nothing.
    clearPreselection();
    QDialog::closeEvent(event);
}

// ---- CarrierSetupContext -------------------------------------------------

std::string frmCarrierOptions1::carrierAbbr() const { return toCp1252(lblCARAbbr->text()); }
// Child dialogs get the name shown in the carrier list, not the one being edited on the General
// tab.
std::string frmCarrierOptions1::carrierName() const { return textOf(cboSelectCarrier); }
// Taken from the field as it stands, so a carrier path that has been typed but not saved is
// already used by the matrix search.
std::string frmCarrierOptions1::carrierFolder() const { return textOf(txtCarrierPath); }
std::string frmCarrierOptions1::comSettings() const { return toCp1252(lblComSettings->text()); }
// A label sends no change signal, so setting it does not mark the window as edited; a caller has
// to call markChanged() as well. setPhone differs, because its line edit reports the change by
// itself.
void frmCarrierOptions1::setComSettings(const std::string& text) { lblComSettings->setText(fromCp1252(text)); }
std::string frmCarrierOptions1::phone() const { return textOf(txtBBSPhone); }
void frmCarrierOptions1::setPhone(const std::string& text) { txtBBSPhone->setText(fromCp1252(text)); }
void frmCarrierOptions1::markChanged() { cmdApply->setEnabled(true); }

// ---- buttons ---------------------------------------------------------------

void frmCarrierOptions1::cmdAddRemove_Click() {
    if (!services_.windows.addRemoveCarriers) return;
    services_.windows.addRemoveCarriers();
    // The list may have changed, so it is reloaded whatever was done in that window. Pending edits
    // are not settled beforehand; the reload asks about them when it selects a carrier.
    Form_Load();
}

void frmCarrierOptions1::cmdCopyCarrier_Click() {
    // The copy may write into the carrier on screen: its edits are saved or
    // dropped first, so the reload shows the copied values and asks nothing.
    const dlg::UserReply settled = settleUnsavedEdits();
    if (settled == dlg::UserReply::Cancel) return;
    // The answer No leaves the edit mark on. Without clearing it here, Form_Load below would put
    // the same question to the user again.
    if (settled == dlg::UserReply::No) cmdApply->setEnabled(false);
    frmCopyCarrierSettings dialog(services_.shared.DataFolder, services_.prompter, this);
    dialog.exec();
    Form_Load();
}

void frmCarrierOptions1::cmdAltPhone_Click() {
    // The dialog gets this window as its CarrierSetupContext and reads and writes the phone field
    // through phone() and setPhone(). A new number therefore counts as an edit and is stored on
    // the next Apply.
    frmAltPhone dialog(*this, services_.shared.DataFolder, this);
    dialog.exec();
}

void frmCarrierOptions1::cmdCommProps_Click() {
    // As with the alternate phone dialog, this window is passed as the context, so the connection
    // settings are exchanged through the form and reach the store with the next save.
    frmConnectionPreferences dialog(*this, services_.prompter, this);
    dialog.exec();
}

void frmCarrierOptions1::cmdCPTICD_Click() {
    if (services_.windows.cptCrossCheck) services_.windows.cptCrossCheck();
}

// Opens the carrier's matrix after a login. No file found gives a message, exactly one is opened
// directly, and with several the user picks; the chosen tag is kept in tag_.
void frmCarrierOptions1::cmdMatrix_Click() {
    common::ErrorGuard guard(services_.prompter, "cmdMatrix_Click");
    guard.step(1, [&] {
        // The login comes before the search, so a refused login ends the click without showing
        // whether the carrier has matrix files.
        if (!common::GetLoginWithMaskedInputBox(services_.prompter, services_.store)) return;
        const MatrixFiles found = FindMatrixFiles(carrierFolder(), carrierAbbr());
        tag_ = found.tag;
        if (found.count == 0) {
            services_.prompter.messageBox(std::string(kNoMatrixText), "", dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
        if (found.count > 1) {
            // With several files the tag from the search is discarded and the user's pick replaces
            // it. An empty tag, from a cancelled choice or because no selection window was
            // supplied, ends the click quietly.
            tag_.clear();
            if (services_.windows.selectMatrix) tag_ = services_.windows.selectMatrix(found, carrierName());
            if (tag_.empty()) return;
        }
        if (services_.windows.matrix) services_.windows.matrix(tag_);
    });
}

void frmCarrierOptions1::cmdSpecifyOutputFormat_Click() {
    common::ErrorGuard guard(services_.prompter, "cmdSpecifyOutputFormat_Click");
    guard.step(1, [&] {
        const auto answer = services_.prompter.messageBox(
            "WARNING: This part of the program is designed to allow AUTHORIZED and knowledgeable representatives of "
            "this program to make adjustments to the ANSI output file for this carrier. Any changing of the "
            "information on the next screen without the express guidance of an authorized representative will void "
            "any warranty you may have on this product. Proceed at your own risk! Do you wish to continue?",
            "ARE YOU SURE YOU WISH TO CONTINUE?", dlg::Buttons::YesNo, dlg::Icon::Critical, 2);
        // Any reply other than Yes, including closing the message, leaves the output format
        // untouched.
        if (answer != dlg::UserReply::Yes) return;
        frmDefineANSISeperators dialog(*this, services_.shared.DataFolder, services_.prompter, services_.files, this);
        dialog.exec();
    });
}

void frmCarrierOptions1::cmdBrowseElex_Click() {
    common::ErrorGuard guard(services_.prompter, "cmdBrowseElex_Click");
    guard.step(1, [&] {
        auto chosen = services_.files.openFile({.filter = std::string(kInputFileFilter)});
        // No file chosen means both fields keep their text and the window is not marked as edited.
        // After a choice, the setText calls mark it through textChanged if the text differs.
        if (!chosen) return;
        const ChosenInputFile file = splitChosenInputFile(*chosen);
        txtElexFile->setText(fromCp1252(file.fileName));
        txtInputPath->setText(fromCp1252(file.folder));
    });
}

void frmCarrierOptions1::cmdBrowseFormFiles_Click() {
    common::ErrorGuard guard(services_.prompter, "cmdBrowseFormFiles_Click");
    guard.step(1, [&] {
        auto chosen = services_.files.openFile({.filter = formFilter_});
        if (!chosen) return;
        // The user picks a file, but just its folder is kept, plus the prefix when that field is
        // in use. isHidden() tells whether showMode hid the field itself, unlike isVisible(),
        // which also depends on whether the page around it is showing.
        const ChosenFormFile file = splitChosenFormFile(*chosen, !txtAPPrefix->isHidden());
        txtFormPath->setText(fromCp1252(file.folder));
        // When no prefix comes back, the existing one is left in place instead of being blanked.
        if (file.prefix) txtAPPrefix->setText(fromCp1252(*file.prefix));
    });
}

void frmCarrierOptions1::cmdRefreshFormFiles_Click() {
    common::ErrorGuard guard(services_.prompter, "cmdRefreshFormFiles_Click");
    guard.step(1, [&] {
        std::optional<std::string> selected;
        // A list can have a current item that is not selected, for instance after it has merely
        // received focus, so both are tested. With nothing selected, `selected` stays empty and is
        // passed on that way beside the full list.
        if (QListWidgetItem* item = lstFormFiles->currentItem(); item && item->isSelected())
            selected = toCp1252(item->text());
        std::vector<std::string> listed;
        for (int i = 0; i < lstFormFiles->count(); ++i) listed.push_back(toCp1252(lstFormFiles->item(i)->text()));
        // Source and target folders are read from the fields, so paths that were edited but not
        // yet applied are the ones used.
        RefreshFormFiles(services_.prompter, selected, listed, textOf(txtCarrierPath), textOf(txtFormPath));
    });
}

}  // namespace qm::carriers::ui
