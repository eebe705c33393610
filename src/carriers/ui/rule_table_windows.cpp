/*
 * Fills the carrier setup window's callbacks, each of which opens one modal window, and opens the
 * receiver-ID window behind a login. Each callback asks setupWindow for the open setup window when
 * it runs, not when it is stored, so it sees the carrier on screen at that time. A null answer is
 * allowed and leaves the carrier texts empty. The callbacks keep references to shared, prompter,
 * files and help, which must therefore outlive the windows object.
 */
#include "carriers/ui/rule_table_windows.h"

#include "carriers/claim_values.h"
#include "carriers/ui/frmAddCPTCrossChecking.h"
#include "carriers/ui/frmMatrix.h"
#include "carriers/ui/frmRCVIDS.h"
#include "carriers/ui/frmSelectMatrix.h"
#include "common/technician_login.h"
#include "platform/db/database.h"

namespace qm::carriers::ui {

void addRuleTableWindows(CarrierSetupWindows& windows, common::SharedValues& shared, dlg::Prompter& prompter,
                         dlg::FileChooser& files, dlg::HelpPort& help,
                         std::function<frmCarrierOptions1*()> setupWindow) {
    windows.selectMatrix = [setupWindow](const MatrixFiles& found, const std::string& carrierName) {
        frmCarrierOptions1* setup = setupWindow();
        frmSelectMatrix window(found, setup ? setup->carrierAbbr() : std::string(), carrierName, setup);
        window.exec();
        return window.chosen();
    };
    windows.matrix = [setupWindow, &shared, &prompter](const std::string& tag) {
        frmCarrierOptions1* setup = setupWindow();
        frmMatrix window(setup ? setup->carrierFolder() : std::string(), tag, prompter, setup);
        // The separators are looked up by carrier abbreviation, so without a setup window the data
        // folder's database is not opened for them.
        if (setup) {
            db::Database data(shared.DataFolder);
            window.setCarrierSeparators(CarrierSeparators(data, setup->carrierAbbr()));
        }
        window.exec();
    };
    windows.cptCrossCheck = [setupWindow, &shared, &prompter, &files, &help] {
        frmCarrierOptions1* setup = setupWindow();
        frmAddCPTCrossChecking window(shared, setup ? setup->carrierName() : std::string(), prompter, files, help,
                                      setup);
        window.exec();
    };
}

void showReceiverIds(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter, QWidget* parent) {
    // A login that answers false ends here, before the window is built.
    if (!common::GetLoginWithMaskedInputBox(prompter, store)) return;
    frmRCVIDS window(shared, prompter, programCopyConnector(), parent);
    window.exec();
}

}  // namespace qm::carriers::ui
