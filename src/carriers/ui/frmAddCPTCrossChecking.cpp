/*
 * Lets the user edit the CPT and ICD9 code pairs of one carrier. The tree widget holds the working
 * copy: Form_Load fills it from the stored table, and adding, importing and removing change only
 * the widget. The stored table changes when cmdAddtoErrorChecking_Click passes the whole list to
 * ReplaceCptTableFromList, or when cmdClear_Click deletes it. The carrier's folder and
 * abbreviation are read from shared_ at each use, so they must stay on the same carrier while the
 * dialog is open. Text is Windows-1252 outside the widgets and QString inside them.
 */
#include "carriers/ui/frmAddCPTCrossChecking.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "carriers/cpt_icd9.h"
#include "carriers/ui/rule_lists.h"
#include "common/error_guard.h"
#include "platform/fs/fs.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/pick_child_window.h"
#include "platform/ui/help_viewer.h"

namespace qm::carriers::ui {

using qm::ui::fromCp1252;
using qm::ui::toCp1252;

namespace {
constexpr std::int32_t kEditorHelpTopic = 11500;
constexpr std::int32_t kDecimalsHelpTopic = 11530;

// Reads the rows in display order and converts them back to Windows-1252, the reverse of what
// Form_Load and the import do. Looking at top-level items is enough because addRow creates no
// others.
std::vector<CptPair> listPairs(const QTreeWidget* list) {
    std::vector<CptPair> pairs;
    pairs.reserve(static_cast<std::size_t>(list->topLevelItemCount()));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        pairs.push_back({toCp1252(item->text(0)), toCp1252(item->text(1))});
    }
    return pairs;
}
}  // namespace

frmAddCPTCrossChecking::frmAddCPTCrossChecking(common::SharedValues& shared, const std::string& carrierName,
                                               dlg::Prompter& prompter, dlg::FileChooser& files, dlg::HelpPort& help,
                                               QWidget* parent)
    : QDialog(parent), shared_(shared), carrierName_(carrierName), prompter_(prompter), files_(files), help_(help) {
    setObjectName("frmAddCPTCrossChecking");
    setWindowTitle("Add or Edit Cross-Checking for CPT to ICD9 codes");
    auto* grid = new QGridLayout(this);
    lblCarrierAdding = new QLabel("Adding CPT cross-code checking for:", this);
    lblCarrierAdding->setObjectName("lblCarrierAdding");
    lblCarrierAdding->setAlignment(Qt::AlignCenter);
    QFont titleFont("Times New Roman");
    titleFont.setPointSize(12);
    lblCarrierAdding->setFont(titleFont);
    grid->addWidget(lblCarrierAdding, 0, 0, 1, 3);
    auto* line = new QFrame(this);
    line->setObjectName("Line1");
    line->setFrameShape(QFrame::HLine);
    grid->addWidget(line, 1, 0, 1, 3);
    auto* lblCPTIs = new QLabel("If your CPT Code is this:", this);
    lblCPTIs->setObjectName("lblCPTIs");
    txtCPT = new QLineEdit(this);
    txtCPT->setObjectName("txtCPT");
    auto* lblICD9 = new QLabel("A Valid ICD9 Code would be:", this);
    lblICD9->setObjectName("lblICD9");
    txtICD9 = new QLineEdit(this);
    txtICD9->setObjectName("txtICD9");
    grid->addWidget(lblCPTIs, 2, 0);
    grid->addWidget(txtCPT, 2, 1);
    grid->addWidget(lblICD9, 3, 0);
    grid->addWidget(txtICD9, 3, 1);
    lblMissingDecimalsExplained = new QLabel("What happened to my decimal points?", this);
    lblMissingDecimalsExplained->setObjectName("lblMissingDecimalsExplained");
    lblMissingDecimalsExplained->setAlignment(Qt::AlignCenter);
    lblMissingDecimalsExplained->setStyleSheet("color: blue");
    lblMissingDecimalsExplained->setCursor(Qt::PointingHandCursor);
    // Stays hidden until Form_Load finds a stored table for the carrier.
    lblMissingDecimalsExplained->setVisible(false);
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release instead.
    lblMissingDecimalsExplained->installEventFilter(this);
    grid->addWidget(lblMissingDecimalsExplained, 4, 0, 1, 2);
    lsvCPTCrosscheck = new QTreeWidget(this);
    lsvCPTCrosscheck->setObjectName("lsvCPTCrosscheck");
    lsvCPTCrosscheck->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lsvCPTCrosscheck->setMinimumSize(qm::ui::twipsRect(0, 0, 4215, 2775).size());
    grid->addWidget(lsvCPTCrosscheck, 5, 0, 1, 2);

    auto* frame = new QGroupBox("List Functions", this);
    frame->setObjectName("Frame1");
    auto* frameLayout = new QVBoxLayout(frame);
    struct ButtonDef {
        QPushButton** button;
        const char* name;
        const char* caption;
        const char* tip;
    };
    // Each row holds the address of a member pointer, so the loop below can create the button and
    // store it in the class. The tab order and the connections further down use these members and
    // must come after the loop.
    const ButtonDef listButtons[] = {
        {&cmdAddICD9, "cmdAddICD9", "&Add", "Adds the CPT and ICD9 combination above to the watch list"},
        {&cmdRemoveICD9, "cmdRemoveICD9", "&Remove", "Removes the selected entry on the left"},
        {&cmdClear, "cmdClear", "C&lear", "Clears the listbox on the lest"},
        {&cmdImport, "cmdImport", "&Import", "Imports a comma delimited text file into the listbox on the left"},
        {&cmdExport, "cmdExport", "&Export", "Takes the existing list at left and creates a text file from it"},
    };
    for (const ButtonDef& b : listButtons) {
        *b.button = new QPushButton(b.caption, frame);
        (*b.button)->setObjectName(b.name);
        (*b.button)->setToolTip(b.tip);
        (*b.button)->setAutoDefault(false);
        frameLayout->addWidget(*b.button);
    }
    frameLayout->addStretch(1);
    grid->addWidget(frame, 5, 2);
    cmdCancel = new QPushButton("&Done", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setToolTip("Closes this form");
    cmdAddtoErrorChecking = new QPushButton("Add CPT &Error Checking", this);
    cmdAddtoErrorChecking->setObjectName("cmdAddtoErrorChecking");
    cmdAddtoErrorChecking->setToolTip(
        "Creates a table of ICD9 codes that are applicable to specific CPT codes as presented by the listbox above. ");
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them. With this off, as for the list buttons above, Enter is left to keyPressEvent,
    // which uses it to add a pair.
    for (QPushButton* b : {cmdCancel, cmdAddtoErrorChecking}) b->setAutoDefault(false);
    grid->addWidget(cmdCancel, 6, 0, Qt::AlignLeft);
    grid->addWidget(cmdAddtoErrorChecking, 6, 1, 1, 2, Qt::AlignRight);

    // Each call places its second widget directly after its first, so the pairs must form one
    // chain in this order. A new control has to be linked in between two neighbours.
    setTabOrder(txtCPT, txtICD9);
    setTabOrder(txtICD9, cmdAddICD9);
    setTabOrder(cmdAddICD9, lsvCPTCrosscheck);
    setTabOrder(lsvCPTCrosscheck, cmdRemoveICD9);
    setTabOrder(cmdRemoveICD9, cmdClear);
    setTabOrder(cmdClear, cmdImport);
    setTabOrder(cmdImport, cmdExport);
    setTabOrder(cmdExport, cmdAddtoErrorChecking);
    setTabOrder(cmdAddtoErrorChecking, cmdCancel);

    connect(cmdAddICD9, &QPushButton::clicked, this, [this] { cmdAddICD9_Click(); });
    connect(cmdRemoveICD9, &QPushButton::clicked, this, [this] { cmdRemoveICD9_Click(); });
    connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    connect(cmdImport, &QPushButton::clicked, this, [this] { cmdImport_Click(); });
    connect(cmdExport, &QPushButton::clicked, this, [this] { cmdExport_Click(); });
    connect(cmdAddtoErrorChecking, &QPushButton::clicked, this, [this] { cmdAddtoErrorChecking_Click(); });
    // Done closes with the same Accepted result as a finished replacement, so the result of the
    // dialog does not tell them apart. Rows not yet stored are dropped without a question.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::accept);
    txtICD9->installEventFilter(this);

    // Runs last because it fills the list and sets the labels created above.
    Form_Load();
    txtCPT->setFocus();
}

std::string frmAddCPTCrossChecking::folder() const { return shared_.CurrentCarrierPath; }

void frmAddCPTCrossChecking::Form_Load() {
    shared_.HelpTopicID = kEditorHelpTopic;
    qm::ui::setHelpTopic(this, kEditorHelpTopic);
    qm::ui::setUpReportList(lsvCPTCrosscheck, {{"If the CPT Code is:", 2100}, {"A Valid ICD9 code is:", 2015}});
    lblCarrierAdding->setText("CPT cross-code checking for: " + fromCp1252(carrierName_));
    // A carrier without a table starts with an empty list, and the decimals link stays hidden.
    if (!cptTableExists(folder(), shared_.CurrentCarrierAbbr)) return;
    common::ErrorGuard guard(prompter_, "Form_Load");
    guard.step(5, [&] {
        // The read finishes before the first row is added, so a read that throws leaves no partial
        // list behind.
        for (const CptPair& pair : ReadCptPairs(folder(), shared_.CurrentCarrierAbbr))
            addRow(fromCp1252(pair.cpt), fromCp1252(pair.icd9));
    });
    // Must follow the loading, since the widths depend on the cell texts.
    fitColumnsToCells(lsvCPTCrosscheck);
    lblMissingDecimalsExplained->setVisible(true);
}

void frmAddCPTCrossChecking::addRow(const QString& cpt, const QString& icd9) {
    // Passing the tree as parent appends the item at the top level and makes the tree its owner.
    auto* item = new QTreeWidgetItem(lsvCPTCrosscheck);
    item->setText(0, cpt);
    item->setText(1, icd9);
}

void frmAddCPTCrossChecking::cmdAddICD9_Click() {
    // Only the ICD9 field is required. An empty CPT field is accepted, and a pair that is already
    // listed is added again.
    if (txtICD9->text().isEmpty()) return;
    addRow(txtCPT->text(), txtICD9->text());
    // The CPT text is left in place, so several ICD9 codes can be entered one after another for
    // the same CPT code.
    txtICD9->clear();
    txtICD9->setCursorPosition(0);
    txtICD9->setFocus();
}

void frmAddCPTCrossChecking::Form_KeyDown(int key) {
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !txtICD9->text().isEmpty()) cmdAddICD9_Click();
}

// Enter adds the typed pair and goes no further, so QDialog never sees it. Other keys are passed
// on, which keeps Escape closing the dialog.
void frmAddCPTCrossChecking::keyPressEvent(QKeyEvent* event) {
    Form_KeyDown(event->key());
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;  // no default button to press
    QDialog::keyPressEvent(event);
}

bool frmAddCPTCrossChecking::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblMissingDecimalsExplained && event->type() == QEvent::MouseButtonRelease) {
        lblMissingDecimalsExplained_Click();
        return true;
    }
    // Works on key release, when the typed character is already in the field. Returning through
    // the base class lets the line edit handle the event as well.
    if (watched == txtICD9 && event->type() == QEvent::KeyRelease) {
        const QString upper = txtICD9->text().toUpper();
        // The text is set only when it differs, because setText clears the field's undo history
        // and sends a change signal.
        if (upper != txtICD9->text()) txtICD9->setText(upper);
        txtICD9->setCursorPosition(static_cast<int>(upper.size()));
    }
    return QDialog::eventFilter(watched, event);
}

// selectedItems returns a separate list, so it stays intact while each deleted item takes itself
// out of the tree. The stored table keeps its pairs until the list is written.
void frmAddCPTCrossChecking::cmdRemoveICD9_Click() { qDeleteAll(lsvCPTCrosscheck->selectedItems()); }

void frmAddCPTCrossChecking::cmdClear_Click() {
    common::ErrorGuard guard(prompter_, "cmdClear_Click");
    guard.step(1, [&] {
        const dlg::UserReply answer = prompter_.messageBox(
            "This will remove all items from your list AND IN YOUR QUILLMARK ERROR CHECKING TABLE! Are you sure you "
            "want to do this?",
            "Are you sure?", dlg::Buttons::OKCancel, dlg::Icon::Exclamation, 2);
        // This return leaves only the lambda; closing the box or choosing Cancel changes neither
        // the list nor the table.
        if (answer != dlg::UserReply::OK) return;
        lsvCPTCrosscheck->clear();
        DeleteCptTable(folder(), shared_.CurrentCarrierAbbr);
    });
}

void frmAddCPTCrossChecking::cmdImport_Click() {
    dlg::FileRequest request{"", std::string(kCptListFilter), folder(), std::string(kCptListFileName)};
    const auto chosen = files_.openFile(request);
    // A cancelled dialog may come back as no value or as an empty path, and both end the import.
    if (!chosen || chosen->empty()) return;
    std::vector<int> unclosed;
    // Imported pairs are appended to the rows already shown, without a check for duplicates.
    // Unclosed quotes do not stop the import: they are collected in the vector and reported once
    // the rows are in.
    for (const CptPair& pair : ReadCptListFile(*chosen, &unclosed))
        addRow(fromCp1252(pair.cpt), fromCp1252(pair.icd9));
    if (!unclosed.empty())
        prompter_.messageBox(UnclosedQuoteText(*chosen, unclosed), "Import", dlg::Buttons::OKOnly,
                             dlg::Icon::Exclamation);
}

void frmAddCPTCrossChecking::cmdExport_Click() {
    if (lsvCPTCrosscheck->topLevelItemCount() == 0) return;
    dlg::FileRequest request{"", std::string(kCptListFilter), folder(), std::string(kCptListFileName)};
    auto chosen = files_.saveFile(request);
    if (!chosen || chosen->empty()) return;
    std::string path = *chosen;
    // The suffix is added before the existence test, so the question concerns the file that will
    // really be written: "list" is tested as "list.txt", while "list.csv" stays as it is.
    if (std::filesystem::path(path).extension().empty()) path += ".txt";
    if (fs::exists(path)) {
        const dlg::UserReply answer =
            prompter_.messageBox(path + " already exists.\nDo you want to replace it?", "Save As", dlg::Buttons::YesNo,
                                 dlg::Icon::Exclamation, 2);
        if (answer != dlg::UserReply::Yes) return;
    }
    std::string error;
    if (!WriteCptListFile(path, listPairs(lsvCPTCrosscheck), error)) {
        prompter_.messageBox(error + " The list stays as it is.", "Export", dlg::Buttons::OKOnly,
                             dlg::Icon::Exclamation);
        // Leaving here keeps the rows, so the user can try another path.
        return;
    }
    // A successful export empties the list on screen but leaves the stored table alone.
    lsvCPTCrosscheck->clear();
}

void frmAddCPTCrossChecking::cmdAddtoErrorChecking_Click() {
    common::ErrorGuard guard(prompter_, "cmdAddtoErrorChecking_Click");
    // Declared outside the step so that it is still false when the replacement throws or ends with
    // another outcome; the dialog then stays open with its rows.
    bool replaced = false;
    guard.step(1, [&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors form a stack, so every set needs one restore. The destructor does it
        // whether the call returns or throws.
        struct RestoreCursor {
            ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restore;
        const CptReplaceOutcome outcome =
            ReplaceCptTableFromList(prompter_, folder(), shared_.CurrentCarrierAbbr, listPairs(lsvCPTCrosscheck));
        replaced = outcome == CptReplaceOutcome::Replaced;
    });
    if (!replaced) return;
    lsvCPTCrosscheck->clear();
    accept();
}

// Both help sets are opened at the same topic number; IsAltaPoint only selects the set.
void frmAddCPTCrossChecking::lblMissingDecimalsExplained_Click() {
    shared_.HelpTopicID = kDecimalsHelpTopic;
    help_.showHelp(kDecimalsHelpTopic, shared_.IsAltaPoint ? dlg::HelpSet::AltaPoint : dlg::HelpSet::General);
}

}  // namespace qm::carriers::ui
