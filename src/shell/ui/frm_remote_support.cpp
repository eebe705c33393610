/*
 * Lists the files of the data folder that match *Support.exe and starts the chosen one. The folder
 * is read once, in the constructor, so a program copied in while the window is open does not
 * appear. The Start button and a double-click both lead to cmdStart_Click(), which closes the
 * dialog only after a successful start.
 */
#include "shell/ui/frm_remote_support.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/routines.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"

namespace qm::shell {

frmRemoteSupport::frmRemoteSupport(std::string dataFolder, dlg::Prompter& prompter, QWidget* parent)
    : QDialog(parent), dataFolder_(std::move(dataFolder)), prompter_(prompter) {
    setObjectName(QStringLiteral("frmRemoteSupport"));
    setWindowTitle(tr("Remote Assistance"));

    auto* lblExplain = new QLabel(
        tr("Choose the remote support program your support technician asked you to run, then click Start."), this);
    lblExplain->setWordWrap(true);
    lstPrograms_ = new QListWidget(this);
    lstPrograms_->setObjectName(QStringLiteral("lstPrograms"));
    // File names are decoded with decodeName here and encoded again with encodeName in
    // cmdStart_Click(). The two must stay a pair, or the path built from the item's text may miss
    // the file on disk.
    for (const fs::Entry& entry : fs::list(dataFolder_, "*Support.exe"))
        lstPrograms_->addItem(QFile::decodeName(QByteArray::fromStdString(entry.name)));
    if (lstPrograms_->count() > 0)
        lstPrograms_->setCurrentRow(0);

    cmdStart_ = new QPushButton(tr("&Start"), this);
    cmdStart_->setObjectName(QStringLiteral("cmdStart"));
    cmdStart_->setDefault(true);
    // With no matching program the window still opens, but with an empty list and Start disabled.
    cmdStart_->setEnabled(lstPrograms_->count() > 0);
    cmdClose_ = new QPushButton(tr("&Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    connect(cmdStart_, &QPushButton::clicked, this, &frmRemoteSupport::cmdStart_Click);
    connect(cmdClose_, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstPrograms_, &QListWidget::itemDoubleClicked, this, &frmRemoteSupport::cmdStart_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdStart_);
    buttons->addWidget(cmdClose_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblExplain);
    layout->addWidget(lstPrograms_);
    layout->addLayout(buttons);
}

void frmRemoteSupport::cmdStart_Click() {
    QListWidgetItem* item = lstPrograms_->currentItem();
    // An empty list has no current item, so there is nothing to start.
    if (item == nullptr)
        return;
    const std::string program = common::EndingSlash(dataFolder_) + QFile::encodeName(item->text()).toStdString();
    const proc::StartResult started = proc::start(program, {}, proc::Wait::No, dataFolder_);
    // On failure the box gives the full path and the system's error, and the dialog stays open so
    // that another program can be chosen.
    if (!started.started) {
        prompter_.messageBox("The remote support program " + program + " could not be started:\r\n" + started.error +
                                 "\r\n\r\nIt must be a program that this computer can run.",
                             "Remote Assistance", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return;
    }
    accept();
}

}  // namespace qm::shell
