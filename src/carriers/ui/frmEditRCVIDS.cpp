/*
 * Edits one receiver ID entry, new or taken from a selected list row. The constructor builds the
 * boxes, connects their signals and then calls Form_Load, which fills them while FormLoaded is
 * false so that the handlers ignore the loading. After that an edit enables Apply, and edits of
 * the ID or the type also recompose the destination ID on display. Apply passes the entry to
 * editor_ and touches the list only when the outcome is Written.
 */
#include "carriers/ui/frmEditRCVIDS.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "carriers/ui/rule_lists.h"
#include "common/error_guard.h"
#include "platform/ui/cp1252.h"

namespace qm::carriers::ui {

using qm::ui::fromCp1252;
using qm::ui::toCp1252;

namespace {
// The order matters to Form_Load: entry 0 stands for no letter, and entries 1 to 5 match the
// letters of CDFGH by position. typeIndex() hands the same position to composeDestId and to the
// entry.
const char* const kPayerTypes[] = {"Applies to any type (default)", "C = Medicare Carriers Only",
                                   "D = Medicaid Carrier Only",     "F = Commercial Carrier Only",
                                   "G = Group Carrier Only",        "H = Champus Carrier Only"};
}

// editor_ is built from editing_, not from the moved-from parameter, so editing_ must be declared
// before it in the class. table and prompter are dereferenced here and must not be null.
frmEditRCVIDS::frmEditRCVIDS(ReceiverIdEditing editing, QWidget* parent)
    : QDialog(parent),
      editing_(std::move(editing)),
      editor_(*editing_.table, *editing_.prompter, editing_.addMode, editing_.selectedId) {
    setObjectName("frmEditRCVIDS");
    setWindowTitle("Add \\ Edit Receiver ID");
    auto* grid = new QGridLayout(this);
    addWarrantyWarning(this, grid, "Label4", 2);

    auto addRow = [&](int row, const char* labelName, const char* caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(labelName);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        return label;
    };
    lblDestIDIs = new QLabel(this);
    lblDestIDIs->setObjectName("lblDestIDIs");
    lblDestIDIs->setFrameShape(QFrame::Box);
    lblDestIDIs->setAutoFillBackground(true);
    lblDestIDIs->setStyleSheet("background: rgb(192, 192, 192)");
    addRow(2, "lblDestID", "Destination ID (what we see)", lblDestIDIs);
    txtRCVID = new QLineEdit(this);
    txtRCVID->setObjectName("txtRCVID");
    lblRCVID = addRow(3, "lblRCVID", "Receiver ID (What you put in Lytec)", txtRCVID);
    cboCarrierType = new QComboBox(this);
    cboCarrierType->setObjectName("cboCarrierType");
    cboCarrierType->setEditable(true);
    cboCarrierType->setInsertPolicy(QComboBox::NoInsert);
    addRow(4, "lblCarrierType", "Type of Carrier to Look for", cboCarrierType);
    txtDestPayer = new QLineEdit(this);
    txtDestPayer->setObjectName("txtDestPayer");
    addRow(5, "lblDestPayer", "Name of Destination Payer", txtDestPayer);
    cboCarrier = new QComboBox(this);
    cboCarrier->setObjectName("cboCarrier");
    cboCarrier->setEditable(true);
    cboCarrier->setInsertPolicy(QComboBox::NoInsert);
    addRow(6, "lblCarrierModule", "Carrier Module to Use", cboCarrier);
    const EditorButtons buttons = addEditorButtons(this, grid, 7, 2);
    cmdCancel = buttons.cancel;
    cmdApply = buttons.apply;
    cmdOK = buttons.ok;
    setTabOrder(txtRCVID, cboCarrierType);
    setTabOrder(cboCarrierType, txtDestPayer);
    setTabOrder(txtDestPayer, cboCarrier);
    setTabOrder(cboCarrier, cmdCancel);
    setTabOrder(cmdCancel, cmdApply);
    setTabOrder(cmdApply, cmdOK);

    connect(txtRCVID, &QLineEdit::textChanged, this, [this] {
        rebuildDestId();
        changed();
    });
    connect(cboCarrierType, &QComboBox::editTextChanged, this, [this] {
        rebuildDestId();
        changed();
    });
    // Picking the item already shown leaves the text unchanged, so editTextChanged stays silent
    // while activated still fires. When both fire, the second run gives the same result.
    connect(cboCarrierType, qOverload<int>(&QComboBox::activated), this, [this] {
        rebuildDestId();
        changed();
    });
    connect(txtDestPayer, &QLineEdit::textChanged, this, [this] { changed(); });
    connect(cboCarrier, &QComboBox::editTextChanged, this, [this] { changed(); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    Form_Load();
    txtRCVID->setFocus();
}

void frmEditRCVIDS::Form_Load() {
    FormLoaded = false;
    if (editing_.altaPoint) lblRCVID->setText("Zararudoru Ririvo Payor ID");
    for (const char* item : kPayerTypes) cboCarrierType->addItem(item);
    if (editing_.modules)
        for (const CarrierModule& m : *editing_.modules) cboCarrier->addItem(fromCp1252(m.item()));
    // Filling the combo selects its first module; clearing it keeps that module from looking
    // chosen in add mode.
    cboCarrier->setCurrentIndex(-1);
    cboCarrier->setEditText("");
    if (editing_.addMode) {
        cboCarrierType->setCurrentIndex(0);
    } else if (QTreeWidgetItem* row = editing_.selected) {
        // Type letter plus ID: type F and ID 123 show as F123. It is set directly because
        // rebuildDestId does nothing during loading.
        lblDestIDIs->setText(row->text(1) + row->text(0));
        txtRCVID->setText(row->text(0));
        const QString type = row->text(1);
        // Turns the stored letter into a combo position: empty gives 0, and F, at 2 in CDFGH,
        // gives 3, the commercial entry. Text longer than one character selects nothing and leaves
        // the box blank.
        const int index = type.isEmpty() ? 0 : QString("CDFGH").indexOf(type) + 1;
        if (type.size() <= 1 && index >= 0) {
            cboCarrierType->setCurrentIndex(index);
        } else {
            cboCarrierType->setCurrentIndex(-1);
            cboCarrierType->setEditText("");
        }
        // Joins columns 4 and 3 into one text; Apply refills them through entryAbbr and
        // entryModuleName.
        cboCarrier->setEditText(row->text(4) + " = " + row->text(3));
        txtDestPayer->setText(row->text(2));
    }
    FormLoaded = true;
    cmdApply->setEnabled(false);
}

// The payer type the combo shows: the item its text names, -1 for typed
// text (whose first character is the letter). An editable combo keeps its
// last item's index while the user types, so the text decides.
int frmEditRCVIDS::typeIndex() const {
    return cboCarrierType->findText(cboCarrierType->currentText(), Qt::MatchExactly);
}

void frmEditRCVIDS::rebuildDestId() {
    if (!FormLoaded) return;
    lblDestIDIs->setText(fromCp1252(
        composeDestId(typeIndex(), toCp1252(cboCarrierType->currentText()), toCp1252(txtRCVID->text()))));
}

void frmEditRCVIDS::changed() {
    if (FormLoaded) cmdApply->setEnabled(true);
}

void frmEditRCVIDS::cmdApply_Click() {
    common::ErrorGuard guard(*editing_.prompter, "cmdApply_Click");
    guard.onAbort([this] { cmdApply->setEnabled(false); });
    ReceiverIdEntry entry{toCp1252(cboCarrier->currentText()), typeIndex(), toCp1252(cboCarrierType->currentText()),
                          toCp1252(txtRCVID->text()), toCp1252(txtDestPayer->text())};
    // Starts as a refusal, so the list stays unchanged unless the editor reports Written.
    ApplyOutcome outcome = ApplyOutcome::CarrierRefused;
    if (!guard.step(4, [&] { outcome = editor_.apply(entry); })) return;
    if (outcome == ApplyOutcome::Written) {
        // A new item is created with the list as its parent, which appends and owns it. In edit
        // mode the selected row may be null, and then only the list update is skipped.
        QTreeWidgetItem* row = editing_.addMode ? new QTreeWidgetItem(editing_.list) : editing_.selected;
        if (row) {
            row->setText(0, txtRCVID->text().trimmed());
            // Column 1 keeps just the letter: the group item gives G, a typed H (index -1) gives
            // H, and the default item or an empty box gives a blank.
            row->setText(1, entry.typeIndex == 0 || entry.typeText.empty() ? QString()
                                                                          : cboCarrierType->currentText().left(1));
            row->setText(2, txtDestPayer->text().trimmed());
            row->setText(3, fromCp1252(entryModuleName(entry.carrier)));
            row->setText(4, fromCp1252(entryAbbr(entry.carrier)));
        }
    }
    cmdApply->setEnabled(false);
}

// Skips Apply when it is disabled, so an unchanged form closes without calling the editor.
void frmEditRCVIDS::cmdOK_Click() {
    if (cmdApply->isEnabled()) cmdApply_Click();
    accept();
}

}  // namespace qm::carriers::ui
