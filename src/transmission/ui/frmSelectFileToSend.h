// The terminal's send-file chooser: a claim file waiting for the session
// carrier, or a file named by hand, and the transfer protocol.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>

#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace qm::transmission {
class Terminal;
}

namespace qm::transmission::ui {

// Fills a protocol combo with the seven protocols and shows `current`.
void fillProtocols(QComboBox* combo, int current);

class frmSelectFileToSend : public QDialog {
    Q_OBJECT
public:
    frmSelectFileToSend(common::SharedValues& shared, Terminal& terminal, dlg::Prompter& prompter,
                        dlg::FileChooser& files, QWidget* parent = nullptr);

private:
    void cmdOK_Click();
    void cmdBrowse_Click();
    void specifyMode(bool on);

    common::SharedValues& shared_;
    Terminal& terminal_;
    dlg::Prompter& prompter_;
    dlg::FileChooser& files_;
    std::string carrierFolder_;
    QRadioButton* optSelectFromList = nullptr;
    QRadioButton* optSpecify = nullptr;
    QListWidget* lstFiles = nullptr;
    QLineEdit* txtFileName = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QComboBox* cboXferProtocol = nullptr;
};

}  // namespace qm::transmission::ui
