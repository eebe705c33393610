// The setup wizard's installation run: turns what the wizard gathered into a
// working data folder (support files, history table, folders, the carrier
// table with one row per chosen carrier and the mixed-payer row, each
// carrier's support files, the settings with their defaults), then closes
// the wizard. The window hands in its choices and the ports below.
#pragma once

#include <string>
#include <vector>

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"
#include "setup/wizard_carrier_row.h"

namespace qm::setup {

struct InstallChoices {
    bool upgrade = false;                 // an earlier installation is taken over
    std::string existingFolder;           // the earlier installation's folder
    std::string formPath;                 // general mode: the practice system's form folder
    std::string apDataPath;               // AltaPoint 5 and 6: the data folder
    std::string apPrefix;                 // AltaPoint 5 and 6: the practice prefix
    std::string apTableType;              // "postgres", "ADS_ADT" or "ADS_CDX"
    bool openCarrierScreen = true;        // open the carrier setup afterwards
    std::vector<WizardCarrierRow> chosen; // in list order
};

// What the run asks of the window around it.
class InstallPorts {
public:
    virtual ~InstallPorts() = default;
    virtual void progress(int value) { (void)value; }
    // Enters the program into the AltaPoint program menu (AltaPoint mode).
    virtual void addToPracticeMenu() {}
    // Hides the wizard, and opens the carrier setup dialog modally.
    virtual void hideWizard() {}
    virtual void openCarrierSetup() {}
};

enum class InstallEnd {
    Finished,  // the wizard closes
    Aborted,   // Abort in an error box: the wizard stays on the finish page
    Refused,   // a value does not fit the carrier table: nothing was written
};

inline constexpr const char* kInstallProcedure = "cmdFinish_Click";
// The setting that holds the clearinghouse's web login page stored for "AV".
inline constexpr const char* kAvLoginAddressValue = "AVLoginAddress";

// Values of the chosen rows that the carrier table cannot hold, one line
// each ("<carrier>: <column> ..."); empty when all fit.
std::vector<std::string> carrierValueProblems(reg::Store& store, const std::string& dataFolder,
                                              const InstallChoices& choices);

InstallEnd runInstallation(reg::Store& store, common::SharedValues& shared, dlg::Prompter& prompter,
                           InstallPorts& ports, const InstallChoices& choices);

}  // namespace qm::setup
