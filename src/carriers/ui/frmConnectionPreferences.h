// frmConnectionPreferences, "Connection Preferences for...": the serial line
// settings of the carrier on screen, read from and written into the setup
// window's settings text.
#pragma once

#include <QDialog>

#include "carriers/setup_context.h"

class QComboBox;
class QPushButton;

namespace qm::dlg {
class Prompter;
}

namespace qm::carriers::ui {

class frmConnectionPreferences : public QDialog {
    Q_OBJECT
public:
    frmConnectionPreferences(CarrierSetupContext& setup, dlg::Prompter& prompter, QWidget* parent = nullptr);

    void cmdApply_Click();
    void cmdOK_Click();

private:
    void Form_Load();

    CarrierSetupContext& setup_;
    dlg::Prompter& prompter_;
    QComboBox* cboPortSpeed = nullptr;
    QComboBox* cboDataBits = nullptr;
    QComboBox* cboParity = nullptr;
    QComboBox* cboStopBits = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};

}  // namespace qm::carriers::ui
