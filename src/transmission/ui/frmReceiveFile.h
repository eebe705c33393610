// The terminal's receive-file chooser: the local name of a manual download
// (a free MAIL name is proposed) and the transfer protocol.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>

#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"

class QComboBox;
class QLineEdit;

namespace qm::transmission {
class Terminal;
}

namespace qm::transmission::ui {

class frmReceiveFile : public QDialog {
    Q_OBJECT
public:
    frmReceiveFile(common::SharedValues& shared, Terminal& terminal, dlg::Prompter& prompter,
                   dlg::FileChooser& files, QWidget* parent = nullptr);

public slots:
    void reject() override;

private:
    void cmdOK_Click();

    common::SharedValues& shared_;
    Terminal& terminal_;
    dlg::Prompter& prompter_;
    dlg::FileChooser& files_;
    QLineEdit* txtReceiveFileName = nullptr;
    QComboBox* cboProtocol = nullptr;
};

}  // namespace qm::transmission::ui
