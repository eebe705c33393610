/*
 * Lets the user pick the file to transmit, from a list or by path, together with the transfer
 * protocol. The radio buttons decide which source counts, and cmdOK_Click turns that source into a
 * path and checks that it exists. Only then does it write the path to the shared gloTermSendFile
 * and the protocol to the terminal's comm control, so Cancel leaves both as they were. The caller
 * needs just the dialog result, since the choice itself travels through that shared state.
 */
#include "transmission/ui/frmSelectFileToSend.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/fs/fs.h"
#include "platform/ui/cp1252.h"
#include "transmission/terminal/choosers.h"
#include "transmission/terminal/terminal.h"

namespace qm::transmission::ui {

using qm::ui::fromCp1252;
using qm::ui::toCp1252;

// The combo index serves as the protocol number, so the entries must keep the order of
// kProtocolNames. A `current` out of range, such as -1, is not applied, and a combo that was empty
// before then stays on its first entry, index 0.
void fillProtocols(QComboBox* combo, int current) {
    for (const char* name : kProtocolNames) combo->addItem(name);
    if (current >= 0 && current < static_cast<int>(kProtocolNames.size())) combo->setCurrentIndex(current);
}

frmSelectFileToSend::frmSelectFileToSend(common::SharedValues& shared, Terminal& terminal, dlg::Prompter& prompter,
                                         dlg::FileChooser& files, QWidget* parent)
    : QDialog(parent), shared_(shared), terminal_(terminal), prompter_(prompter), files_(files) {
    setObjectName("frmSelectFileToSend");
    setWindowTitle("Please Select a File to Transmit...");
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox("Please select a file from one of the methods below", this);
    auto* grid = new QGridLayout(frame);
    optSelectFromList = new QRadioButton("Files that Need to be sent for this carrier", frame);
    optSelectFromList->setObjectName("optSelectFromList");
    lstFiles = new QListWidget(frame);
    lstFiles->setObjectName("lstFiles");
    optSpecify = new QRadioButton("Specify a file", frame);
    optSpecify->setObjectName("optSpecify");
    txtFileName = new QLineEdit(frame);
    txtFileName->setObjectName("txtFileName");
    cmdBrowse = new QPushButton("&Browse...", frame);
    cmdBrowse->setObjectName("cmdBrowse");
    grid->addWidget(optSelectFromList, 0, 0, 1, 2);
    grid->addWidget(lstFiles, 1, 0, 1, 2);
    grid->addWidget(optSpecify, 2, 0, 1, 2);
    grid->addWidget(txtFileName, 3, 0);
    grid->addWidget(cmdBrowse, 3, 1);
    layout->addWidget(frame);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("File Transfer Protocol", this));
    cboXferProtocol = new QComboBox(this);
    cboXferProtocol->setObjectName("cboXferProtocol");
    row->addWidget(cboXferProtocol, 1);
    auto* ok = new QPushButton("&OK", this);
    ok->setObjectName("cmdOK");
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("cmdCancel");
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    connect(optSpecify, &QRadioButton::toggled, this, [this](bool on) { specifyMode(on); });
    // The list stays enabled in specify mode, so a click on an entry has to switch the mode back;
    // otherwise OK would still read the text box.
    connect(lstFiles, &QListWidget::itemClicked, this, [this] { optSelectFromList->setChecked(true); });

    carrierFolder_ = terminal.row.CAR_PATH.value_or("");
    // With status available the list holds the pending files of the session's carrier. Without it
    // the one possible entry is the file already held in gloTermSendFile.
    if (shared.globlnStatusAvailable) {
        for (const std::string& f : pendingFiles(shared.DataFolder, shared.TermCarrierAbbr))
            lstFiles->addItem(fromCp1252(f));
    } else if (!shared.gloTermSendFile.empty()) {
        lstFiles->addItem(fromCp1252(shared.gloTermSendFile));
    }
    // Without status the specify mode is preselected even when the list holds the remembered file.
    if (lstFiles->count() == 0 || !shared.globlnStatusAvailable)
        optSpecify->setChecked(true);
    else
        optSelectFromList->setChecked(true);
    // Needed when the list is preselected: optSpecify then never changed, its toggled signal did
    // not fire, and the text box and Browse button would still be enabled.
    specifyMode(optSpecify->isChecked());
    fillProtocols(cboXferProtocol, terminal.comm().Protocol);
}

void frmSelectFileToSend::specifyMode(bool on) {
    txtFileName->setEnabled(on);
    cmdBrowse->setEnabled(on);
}

void frmSelectFileToSend::cmdBrowse_Click() {
    // Browsing means naming a file by hand, so the mode follows; the toggled signal enables the
    // text box.
    optSpecify->setChecked(true);
    const std::string preset = fs::EndingSlash(carrierFolder_) + "SEND";
    auto chosen = files_.openFile({"", "Claim Files (SEND)|SEND|Finished Files (*.F*)|*.F*|All Files (*.*)|*.*",
                                   carrierFolder_, preset});
    // A cancelled file dialog falls back to the SEND file in the carrier's folder. The text box
    // changes only if the resulting file exists.
    std::string name = chosen.value_or(preset);
    if (fs::exists(name)) txtFileName->setText(fromCp1252(name));
}

void frmSelectFileToSend::cmdOK_Click() {
    std::string path;
    if (optSelectFromList->isChecked()) {
        QListWidgetItem* line = lstFiles->currentItem();
        // With nothing selected OK does nothing and the dialog stays open, as it does for an empty
        // text box below.
        if (!line || !line->isSelected()) return;
        path = claimFilePath(toCp1252(line->text()), carrierFolder_);
    } else {
        path = toCp1252(txtFileName->text());
        if (path.empty()) return;
    }
    // Both sources meet here, so a listed file that has gone since the list was filled is caught
    // too.
    if (!fs::exists(path)) {
        prompter_.messageBox("The File you specified, " + path + " does not exist. Please check the file and try again!",
                             "", dlg::Buttons::OKOnly, dlg::Icon::None);
        return;
    }
    shared_.gloTermSendFile = path;
    terminal_.comm().Protocol = cboXferProtocol->currentIndex();
    accept();
}

}  // namespace qm::transmission::ui
