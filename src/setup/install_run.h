// The setup wizard's installation run: turns what the wizard gathered into a
// working data folder (support files, history table, folders, the carrier
// table with one row per chosen carrier and the mixed-payer row, each
// carrier's support files, the settings with their defaults), then closes
// the wizard. The window hands in its choices and the ports below. The
// carrier table is built aside and put in place last, so a run that fails
// or is killed leaves no carrier table and the next start offers the wizard
// again; a run can always be made again.
#pragma once

#include <string>
#include <vector>

#include "carriers/carrier_install_files.h"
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
// The lock file of a setup in the data folder: one setup at a time.
inline constexpr std::string_view kSetupLockName = carriers::kSetupLockName;
// The folders in the data folder where a setup unpacks a carrier's files
// before they go into place: the prefix, then the program and the carrier.
inline constexpr std::string_view kSetupUnpackPrefix = carriers::kSetupUnpackPrefix;

// The message of a setup that found the data folder's setup taken (`holder`
// names who has it), or could not lock it (`holder` empty).
std::string SetupTakenText(const std::string& dataFolder, const std::string& holder);
// The message of a setup that found, once it held the data folder, that
// another setup had finished there while it was open.
std::string SetDuringThisSetupText(const std::string& dataFolder);
// The setting that holds the clearinghouse's web login page stored for "AV".
inline constexpr const char* kAvLoginAddressValue = "AVLoginAddress";

// The names the chosen rows get in CARRIER, in their order: a name wider
// than its column loses its middle words ("Birch Exchange West" is "Birch
// West"), then what still does not fit, and a shortened name that another
// row already has ends in a number instead (" 2", " 3", ...), so no
// shortened name repeats another.
std::vector<std::string> fittedCarrierNames(const std::vector<WizardCarrierRow>& chosen);

// The suffix of a carrier's members in the support archive: its
// abbreviation, "TC" for TM and TH, which share their files.
std::string carrierSupportSuffix(std::string_view abbr);

// A value of a chosen row that the carrier table cannot hold: its line
// ("<carrier>: <column> ...") and whether the user typed it on the carrier
// pages (else it comes from the carrier list or the earlier installation).
struct CarrierValueProblem {
    std::string line;
    bool onCarrierPages = false;
};

// Values of the chosen rows that the carrier table cannot hold; empty when
// all fit. A carrier name wider than its column is no problem: it is cut to
// fit, unique among the chosen carriers.
std::vector<CarrierValueProblem> carrierValueProblems(reg::Store& store, const std::string& dataFolder,
                                                      const InstallChoices& choices);

// The refusal listing the problems, each kind with what the user can do.
std::string carrierValueProblemsText(const std::vector<CarrierValueProblem>& problems);

InstallEnd runInstallation(reg::Store& store, common::SharedValues& shared, dlg::Prompter& prompter,
                           InstallPorts& ports, const InstallChoices& choices);

}  // namespace qm::setup
