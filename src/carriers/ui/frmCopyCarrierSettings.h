// frmCopyCarrierSettings, "Copy Carrier Settings": copies ticked groups of
// settings from one carrier's CARRIER row to another's.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace qm::dlg {
class Prompter;
}

namespace qm::carriers::ui {

class frmCopyCarrierSettings : public QDialog {
    Q_OBJECT
public:
    frmCopyCarrierSettings(std::string dataFolder, dlg::Prompter& prompter, QWidget* parent = nullptr);

    void cmdCopy_Click();

private:
    std::string dataFolder_;
    dlg::Prompter& prompter_;
    QComboBox* cboCopyFrom = nullptr;
    QComboBox* cboCopyTo = nullptr;
    QCheckBox* ckSubID = nullptr;
    QCheckBox* ckContact = nullptr;
    QCheckBox* ckOutput = nullptr;
    QCheckBox* ckXmission = nullptr;
    QCheckBox* ckTestProd = nullptr;
};

}  // namespace qm::carriers::ui
