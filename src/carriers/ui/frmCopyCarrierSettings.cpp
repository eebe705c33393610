/*
 * Lets the user pick a source and a target carrier and tick which groups of settings go from one
 * to the other. The constructor builds the window and fills both lists with the same entries from
 * the data folder. cmdCopy_Click reads the boxes, goes through two refusal checks and a
 * confirmation, and only then calls for the copy. The window stays open afterwards, so several
 * copies can be made in one visit.
 */
#include "carriers/ui/frmCopyCarrierSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "carriers/copy_settings.h"
#include "common/error_guard.h"
#include "platform/dialogs/prompter.h"
#include "platform/ui/cp1252.h"

namespace qm::carriers::ui {
namespace {

using qm::ui::fromCp1252;
using qm::ui::toCp1252;

// Children of a group box inherit its font in Qt, so controls placed in such a frame would turn
// bold like the caption. That is why the constructor sets the dialog's own font on the combo
// boxes, check boxes and select buttons; a control added later needs the same.
QGroupBox* boldFrame(const char* caption, const char* name, QWidget* parent) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(name);
    QFont font = frame->font();
    font.setBold(true);
    frame->setFont(font);
    return frame;
}

}  // namespace

frmCopyCarrierSettings::frmCopyCarrierSettings(std::string dataFolder, dlg::Prompter& prompter, QWidget* parent)
    : QDialog(parent), dataFolder_(std::move(dataFolder)), prompter_(prompter) {
    setObjectName("frmCopyCarrierSettings");
    setWindowTitle("Copy Carrier Settings");
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel("This Wizard will copy all carrier settings from one Carrier in your list of available "
                             "carriers to another one.",
                             this);
    intro->setObjectName("Label1");
    layout->addWidget(intro);
    auto combo = [&](QGroupBox* frame, const char* name) {
        auto* box = new QComboBox(frame);
        box->setObjectName(name);
        // An entry may be typed as well as picked, and NoInsert keeps typed text out of the list
        // when Enter is pressed. cmdCopy_Click therefore reads the text and not the index, and may
        // be given a carrier that is on neither list.
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        QFont plain = font();
        box->setFont(plain);
        (new QVBoxLayout(frame))->addWidget(box);
        layout->addWidget(frame);
        return box;
    };
    cboCopyFrom = combo(boldFrame("Please Select a Carrier To Copy FROM", "Frame1", this), "cboCopyFrom");
    cboCopyTo = combo(boldFrame("Please Select a Carrier To Copy TO", "Frame2", this), "cboCopyTo");
    auto* include = boldFrame("Include", "fraInclude", this);
    auto* grid = new QGridLayout(include);
    auto check = [&](const char* caption, const char* name, int row, int column) {
        auto* box = new QCheckBox(caption, include);
        box->setObjectName(name);
        box->setFont(font());
        grid->addWidget(box, row, column);
        return box;
    };
    ckSubID = check("Submitter ID / Password", "ckSubID", 0, 0);
    ckContact = check("Contact and Submitter Names", "ckContact", 0, 1);
    ckOutput = check("Output Format Settings", "ckOutput", 1, 0);
    ckXmission = check("Transmission (Modem Tab)  Information", "ckXmission", 1, 1);
    ckTestProd = check("Test / Prod Indicator", "ckTestProd", 2, 0);
    auto* selectAll = new QPushButton("Select All", include);
    selectAll->setObjectName("cmdSelectAll");
    auto* selectNone = new QPushButton("Select None", include);
    selectNone->setObjectName("cmdSelectNone");
    for (QPushButton* b : {selectAll, selectNone}) b->setFont(font());
    grid->addWidget(selectAll, 0, 2);
    grid->addWidget(selectNone, 1, 2);
    layout->addWidget(include);
    auto* cancel = new QPushButton("C&ancel", this);
    cancel->setObjectName("cmdCancel");
    auto* copy = new QPushButton("&Copy", this);
    copy->setObjectName("cmdCopy");
    auto* done = new QPushButton("&Done", this);
    done->setObjectName("cmdDone");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(done);
    layout->addLayout(buttons);
    for (QPushButton* b : {selectAll, selectNone, cancel, copy, done}) b->setAutoDefault(false);
    // Each connection below holds its own copy of this lambda, so it may outlive the constructor;
    // it finds the boxes through this when clicked. Until then no group is ticked.
    auto all = [this](bool ticked) {
        for (QCheckBox* box : {ckSubID, ckContact, ckOutput, ckXmission, ckTestProd}) box->setChecked(ticked);
    };
    connect(selectAll, &QPushButton::clicked, this, [all] { all(true); });
    connect(selectNone, &QPushButton::clicked, this, [all] { all(false); });
    // Cancel and Done differ only in the dialog's result code; neither takes back a copy already
    // made.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    connect(copy, &QPushButton::clicked, this, [this] { cmdCopy_Click(); });

    common::ErrorGuard guard(prompter_, "Form_Load");
    guard.step(5, [&] {
        for (const std::string& entry : CopyEntries(dataFolder_)) {
            cboCopyFrom->addItem(fromCp1252(entry));
            cboCopyTo->addItem(fromCp1252(entry));
        }
    });
    // Qt selects the first item added to an empty combo box. Going back to -1 also empties the
    // edit field, so the window does not open with the first carrier as both source and target.
    cboCopyFrom->setCurrentIndex(-1);
    cboCopyTo->setCurrentIndex(-1);
}

void frmCopyCarrierSettings::cmdCopy_Click() {
    common::ErrorGuard guard(prompter_, "cmdCopy_Click");
    // A return inside this lambda leaves only the guarded step, but as nothing follows the step it
    // also ends the click without copying.
    guard.step(1, [&] {
        const CopyEntry from = SplitCopyEntry(toCp1252(cboCopyFrom->currentText()));
        const CopyEntry to = SplitCopyEntry(toCp1252(cboCopyTo->currentText()));
        if (auto refusal = CopyRefusal(dataFolder_, from, to)) {
            prompter_.messageBox(*refusal, "", dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
        // The ticks are read before the second check because that check depends on the groups
        // chosen, while the first needs only the two entries.
        CopyGroups groups;
        groups.testProd = ckTestProd->isChecked();
        groups.submitterId = ckSubID->isChecked();
        groups.contact = ckContact->isChecked();
        groups.transmission = ckXmission->isChecked();
        groups.output = ckOutput->isChecked();
        if (auto refusal = CopySeparatorRefusal(dataFolder_, from.abbr, to.abbr, groups)) {
            prompter_.messageBox(*refusal, "Invalid Value", dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
        // Any answer other than Yes ends here, before CopyCarrierSettings is reached.
        if (prompter_.messageBox(CopyQuestion(from, to), "Are you sure?", dlg::Buttons::YesNo, dlg::Icon::None, 2) !=
            dlg::UserReply::Yes)
            return;
        CopyCarrierSettings(dataFolder_, from.abbr, to.abbr, groups);
        prompter_.messageBox(std::string(kCopyComplete), "", dlg::Buttons::OKOnly, dlg::Icon::None);
    });
}

}  // namespace qm::carriers::ui
