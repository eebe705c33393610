/*
 * Asks the user where a file received from the carrier should go and which transfer protocol to
 * use. The constructor builds the form and proposes a file name from the receive folder, the
 * carrier and today's date. OK hands the answer back through gloTermReceiveFile in the shared
 * values and Protocol on the terminal's line, while leaving by reject empties the name, so callers
 * can tell the two apart without the dialog's result.
 */
#include "transmission/ui/frmReceiveFile.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/registry_routines.h"
#include "platform/fs/fs.h"
#include "platform/ui/cp1252.h"
#include "transmission/terminal/choosers.h"
#include "transmission/terminal/filing.h"
#include "transmission/terminal/terminal.h"
#include "transmission/ui/frmSelectFileToSend.h"

namespace qm::transmission::ui {

using qm::ui::fromCp1252;
using qm::ui::toCp1252;

frmReceiveFile::frmReceiveFile(common::SharedValues& shared, Terminal& terminal, dlg::Prompter& prompter,
                               dlg::FileChooser& files, QWidget* parent)
    : QDialog(parent), shared_(shared), terminal_(terminal), prompter_(prompter), files_(files) {
    setObjectName("frmReceiveFile");
    setWindowTitle("Receive File From Carrier...");
    auto* grid = new QGridLayout(this);
    txtReceiveFileName = new QLineEdit(this);
    txtReceiveFileName->setObjectName("txtReceiveFileName");
    txtReceiveFileName->setMinimumWidth(360);
    auto* browse = new QPushButton("Browse...", this);
    browse->setObjectName("cmdBrowse");
    grid->addWidget(txtReceiveFileName, 0, 0, 1, 2);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(new QLabel("Transfer Protocol", this), 1, 0);
    cboProtocol = new QComboBox(this);
    cboProtocol->setObjectName("cboProtocol");
    grid->addWidget(cboProtocol, 1, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton("&OK", this);
    ok->setObjectName("cmdOK");
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("cmdCancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 3);
    connect(ok, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cancel, &QPushButton::clicked, this, &frmReceiveFile::reject);
    // Cancelling the file chooser yields no value, so the text already typed is put back
    // unchanged.
    connect(browse, &QPushButton::clicked, this, [this] {
        std::string preset = toCp1252(txtReceiveFileName->text());
        auto chosen = files_.saveFile({"", "All Files (*.*)|*.*", "", preset});
        txtReceiveFileName->setText(fromCp1252(chosen.value_or(preset)));
    });

    // Reports/ under the data folder serves both when ReceivePath is not set and when it is set
    // but blank.
    std::string fallback = fs::EndingSlash(shared.DataFolder) + "Reports/";
    std::string folder = terminal.transmissionSettings().getText("ReceivePath", fallback);
    txtReceiveFileName->setText(fromCp1252(
        proposedReceiveName(folder.empty() ? fallback : folder, shared.TermCarrierAbbr,
                            dateNumber(common::DateTime::now()))));
    fillProtocols(cboProtocol, terminal.comm().Protocol);
}

// Cancel, Escape and closing the window all come through here, so a name left from an earlier
// receive cannot pass for a new choice.
void frmReceiveFile::reject() {
    shared_.gloTermReceiveFile.clear();
    QDialog::reject();
}

void frmReceiveFile::cmdOK_Click() {
    std::string name = toCp1252(txtReceiveFileName->text());
    // An empty name keeps the dialog open without a message, since "" is what Cancel reports.
    if (name.empty()) return;
    if (fs::exists(name)) {
        prompter_.messageBox("This file already exists, please choose another file name", "", dlg::Buttons::OKOnly,
                             dlg::Icon::None);
        return;
    }
    shared_.gloTermReceiveFile = name;
    // The list position is stored as the protocol number itself, so the order of the entries must
    // match that numbering.
    terminal_.comm().Protocol = cboProtocol->currentIndex();
    accept();
}

}  // namespace qm::transmission::ui
