// The carrier setup window's logic (frmCarrierOptions1): the carrier and
// script lists, loading one CARRIER row into what the window shows
// (LoadCarrierInfo), and saving it back (SaveCarrierInfo) with its checks,
// the new carrier folder unpacked from Support.zip, the AltaPoint tables and
// the practice-system settings.
//
// The carrier on screen is addressed by its abbreviation (CAR_ABBR), never by
// its name, so no load or save reaches another carrier's row; names may hold
// any character, double quotes included. Every value goes into SQL bound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::carriers {

// ---- fixed texts ---------------------------------------------------------

inline constexpr std::string_view kWebMethod = "WEB";
inline constexpr std::string_view kSecureFtpMethod = "Brellin Secure FTP";
inline constexpr std::string_view kSecureFtpProgram = "BRSFT.exe";
inline constexpr std::string_view kMixedFileCarrier = "ZZ";
inline constexpr std::int32_t kCarrierSetupHelpTopic = 11000;

// Registry values under Application Settings.
inline constexpr std::string_view kFormPathValue = "FormPath";
inline constexpr std::string_view kAPDataPrefixValue = "APDataPrefix";
inline constexpr std::string_view kAPMarkClaimsValue = "APMarkClaims";
// Under Transmission: the modem a carrier without MODEM_NAME gets.
inline constexpr std::string_view kModemValue = "Modem";

inline constexpr std::string_view kDefaultDataPrefix = "Data";

// The fixed lists; for the first two the stored value is the position.
const std::vector<std::string>& protocolNames();   // "XModem Checksum" .. "Kermit"
const std::vector<std::string>& emulationNames();  // "NONE" .. "VT100"
const std::vector<std::string>& testProdNames();   // "TEST", "PROD"

inline constexpr int kDefaultProtocol = 5;   // ZModem
inline constexpr int kDefaultEmulation = 2;  // ANSI

// ---- what the window shows ----------------------------------------------

// One entry of the carrier list: the name shown and the row it stands for.
struct CarrierListItem {
    std::string name;  // CAR_NAME
    std::string abbr;  // CAR_ABBR, as stored
};

// The values of the window's controls for one carrier (the control and
// column table). Texts are bytes (Windows-1252).
struct CarrierScreen {
    std::string carrierName;    // txtCarrierName      CAR_NAME
    std::string carrierAbbr;    // lblCARAbbr          CAR_ABBR
    std::string genericName;    // txtGenericName      CONTRACTOR
    std::string ediContact;     // txtEDIContact       CAR_PHONE (else MCARRIER.CAR_PHONE)
    std::string carrierPath;    // txtCarrierPath      CAR_PATH
    std::vector<std::string> formFiles;  // lstFormFiles: *.lns (*.apf in AltaPoint mode) in CAR_PATH
    std::string inputPath;      // txtInputPath        MED_PATH
    std::string elexFile;       // txtElexFile         FILE_IN "." FILE_IN_EX
    std::string claimsPW;       // txtClaimsPW         PASSWORD
    std::string contactName;    // txtContactName      CONTACT_NM
    std::string contactPhone;   // txtContactPhone     CONTACT_PH
    std::vector<std::string> commMethods;  // cboCommMethod's list: modems, "WEB", maybe the FTP program
    std::string commMethod;     // cboCommMethod text  MODEM_NAME
    std::string comSettings;    // lblComSettings      COMSET
    std::string bbsPhone;       // txtBBSPhone         BBSPHONE, or WEB_ADDR for the web method
    std::string script;         // cboBBSScript text   SCRIPT
    bool altPhoneVisible = false;  // cmdAltPhone: MCARRIER.BBSPHONE2 not empty
    int protocol = kDefaultProtocol;    // cboFileXferProtocol position  PROTOCOL (-1 none)
    std::string bbsId;          // txtBBSID            BBSUSERID
    std::string bbsPW;          // txtBBSPW            BBSUSERPW
    std::string altBbsPW;       // txtAltBBSPw         BBSPW2
    int emulation = kDefaultEmulation;  // cboEmulation position  EMULATION (-1 none)
    std::string testProd = "TEST";      // cboTestProd text  TEST_PROD
    std::string subLastName;    // txtSubLastName      SUB_LSNM
    std::string subFirstName;   // txtSubmitterFirstName SUB_FSNM
    std::string email;          // txtEmail            EMAIL
    std::string submitterId;    // txtSubmitterID      SUB_ID
    std::string date1;          // txtDate1            DATE1, short date form
    std::string date2;          // txtDate2            DATE2
    std::string formPath;       // txtFormPath         registry FormPath
    std::string apPrefix;       // txtAPPrefix         registry APDataPrefix (AltaPoint mode)
    int markClaims = 2;         // optNeverMark 0 / optAlwaysMark 1 / optPrompt 2 (AltaPoint mode)
    bool locked = false;        // the mixed-file carrier "ZZ" (or no abbreviation): fields disabled
};

// What the transmission method text makes of the "Modem" page.
struct MethodLabels {
    std::string loginCaption;     // lblBBSID
    std::string passwordCaption;  // lblBBSPW
    std::string phoneCaption;     // lblPhone
    bool scriptEnabled;           // cboBBSScript
    std::optional<bool> scriptVisible;  // cboBBSScript and lblBBSScript; nullopt: unchanged
    bool emulationEnabled;        // cboEmulation and cboFileXferProtocol
};
MethodLabels labelsForMethod(std::string_view method);

// The modem a carrier without MODEM_NAME gets: the Transmission value
// "Modem", else the first serial port, else "".
std::string defaultModemName(reg::Store& store, const std::vector<std::string>& serialPorts);

// FILE_IN and FILE_IN_EX from the input file name: split at the first ".".
struct InputFileParts {
    std::string name;
    std::string extension;
};
std::optional<InputFileParts> splitInputFile(std::string_view elexFile);

enum class SaveOutcome {
    Stored,    // the row and settings were written
    Rejected,  // a check refused the values; nothing was written
    Aborted,   // the error box's Abort ended the save
};

// ---- the logic of the window ----------------------------------------------

class CarrierSetup {
public:
    // serialPorts: the machine's serial ports (platform/serial), which the
    // connection-method list offers before "WEB". placesRoot: the root of
    // the default folders (common/default_places.h).
    CarrierSetup(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                 std::vector<std::string> serialPorts, std::filesystem::path placesRoot);

    // Form_Load's lists: every CARRIER row in stored order; the SCRIPTS
    // entries "<ABBR> - <BBSNAME>" in ABBR order (unchanged when SCRIPTS.dbf
    // is missing). Sets HelpTopicID.
    void loadLists();
    const std::vector<CarrierListItem>& carriers() const { return carriers_; }
    const std::vector<std::string>& scripts() const { return scripts_; }

    // The list position of the preselected carrier name (exact), or nullopt.
    std::optional<int> preselectPosition(std::string_view name) const;
    // The list position of the carrier with this abbreviation, or nullopt.
    std::optional<int> positionOfAbbr(std::string_view abbr) const;

    // LoadCarrierInfo for the carrier at `position` of the list. A table of
    // an older layout (a column missing) is rebuilt once and the load starts
    // again. Failures of the folder, method, serial settings, phone and
    // script steps are thrown to the caller, whose error box reports them;
    // other failures show the box "in LoadCarrierInfo". Sets
    // CurrentCarrierAbbr and CurrentCarrierPath.
    CarrierScreen LoadCarrierInfo(int position);

    // SaveCarrierInfo for the carrier at `position` (SetupCarrierIndex) with
    // the values on screen. Checks first (AltaPoint data files, unique name,
    // absolute folder, dates, input file name), then writes: the AltaPoint
    // tables and settings, FormPath, the new carrier folder with its support
    // files, the row. On Stored, `screen` shows what was stored (the cut
    // name, the contact phone's digits, a cleared script) and the list entry
    // holds the stored name.
    SaveOutcome SaveCarrierInfo(CarrierScreen& screen, int position);

    const std::filesystem::path& dataFolder() const { return dataFolder_; }

private:
    CarrierScreen loadOnce(int position, bool& rebuildWanted, bool allowRebuild);
    SaveOutcome saveOnce(CarrierScreen& screen, int position, bool& rebuildWanted);
    bool reject(const std::string& text, const std::string& title);
    // The SCRIPT stored in the carrier's row ("" without one).
    std::string storedScript(const std::string& abbr) const;
    std::optional<std::string> checkValues(const CarrierScreen& screen, int position, std::string& title) const;
    std::optional<std::string> lengthRefusal(const CarrierScreen& screen) const;
    void writeAltaPointTables(const CarrierScreen& screen);
    void makeCarrierFolder(const CarrierScreen& screen);
    void copyCarrierFiles(const CarrierScreen& screen, const std::filesystem::path& part);
    int unpackSupport(std::string_view mask, const std::filesystem::path& target, const std::string& tail);

    common::SharedValues& shared_;
    reg::Store& store_;
    dlg::Prompter& prompter_;
    std::vector<std::string> serialPorts_;
    std::filesystem::path placesRoot_;
    std::filesystem::path dataFolder_;
    std::vector<CarrierListItem> carriers_;
    std::vector<std::string> scripts_;
};

}  // namespace qm::carriers
