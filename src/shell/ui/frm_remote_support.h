// frmRemoteSupport: the remote-assistance window. It lists the remote-support
// programs (*Support.exe) in the data folder and starts the one chosen, with
// no arguments, in the data folder. Such a program runs only when it is a
// program this system can execute.
#pragma once

#include <QDialog>
#include <string>

#include "platform/dialogs/prompter.h"

class QListWidget;
class QPushButton;

namespace qm::shell {

class frmRemoteSupport : public QDialog {
    Q_OBJECT
public:
    frmRemoteSupport(std::string dataFolder, dlg::Prompter& prompter, QWidget* parent = nullptr);

private:
    void cmdStart_Click();

    std::string dataFolder_;
    dlg::Prompter& prompter_;
    QListWidget* lstPrograms_;
    QPushButton* cmdStart_;
    QPushButton* cmdClose_;
};

}  // namespace qm::shell
