// frmAltPhone, "Alternate Phone Number": switches the carrier's dial-up
// number between the current one and the payer's other published number,
// keeping the dialling pattern. Writes the setup window's phone field on OK.
#pragma once

#include <QDialog>

#include "carriers/alt_phone.h"
#include "carriers/setup_context.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace qm::carriers::ui {

class frmAltPhone : public QDialog {
    Q_OBJECT
public:
    // Reads the master row of the carrier in `dataFolder`; without one the
    // dialog has nothing to offer (hasMasterRow() false) and exec() returns at once.
    frmAltPhone(CarrierSetupContext& setup, const std::string& dataFolder, QWidget* parent = nullptr);

    bool hasMasterRow() const { return hasMaster_; }
    int exec() override;

    void optChoice_Click();
    void cmdOK_Click();

private:
    CarrierSetupContext& setup_;
    bool hasMaster_ = false;
    AltPhoneView view_;
    QRadioButton* optKeepCurrent = nullptr;
    QRadioButton* optUseAlt = nullptr;
    QLabel* lblCurrentPhone = nullptr;
    QLabel* lblAltPhone = nullptr;
    QLabel* lblNewPhone = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};

}  // namespace qm::carriers::ui
