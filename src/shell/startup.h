// The start-up (tmrLoadfrmMain_Timer): everything the program does between
// showing its main window and handing it to the user, in this order:
//
//   settings keys and defaults, command line, data folder, remote-support
//   and secure-FTP menus, Update.zip, RegImport.ini, caption and AltaPoint
//   mode, Tovrel menu and splash, first-run check (setup wizard), the data
//   folder opened as a database, carrier-table upgrade, receiver-ID update,
//   missing report template files, left-over HIST_TMP, due reminders,
//   out-box status texts, unsent-files prompt (Transmit ends the start-up
//   at the out-box), mailbox and eligibility menus, the command-line file,
//   AutoSearch.
//
// Plain logic: it reaches the user through the ShellWindow port and the
// message-box port. Each step runs under the common error box (procedure
// "tmrLoadfrmMain_Timer", the step's number as its line); Abort there leaves
// the start-up with the main window open.
#pragma once

#include <functional>

#include <filesystem>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/shared_values.h"
#include "installation/settings_names.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"
#include "shell/command_line.h"
#include "shell/startup_environment.h"
#include "shell/shell_window.h"

namespace qm::shell {

// Registry values the start-up reads under Application Settings (besides
// those of the other parts it calls).
inline constexpr const char* kDataPathValue = "DataPath";
inline constexpr const char* kPmsValue = "PMS";
inline constexpr const char* kFormPathValue = installation::kFormPathValue;
inline constexpr const char* kTableTypeValue = installation::kTableTypeValue;
inline constexpr const char* kTovrelValue = "Tovrel";
inline constexpr const char* kSplashValue = "Splash";
inline constexpr const char* kIgnoreExistingFilesValue = "IgnoreExistingFiles";
inline constexpr const char* kQmailValue = "QMAIL";
inline constexpr const char* kAutoSearchValue = "AutoSearch";

inline constexpr const char* kDefaultTableType = "ADS_CDX";

inline constexpr const char* kStartupProcedure = "tmrLoadfrmMain_Timer";

// The main window's caption for the practice system named by PMS.
std::string mainCaption(const std::string& pmsName);

// What the start-up settled of a claim run that did not end.
struct SettledRun {
    bool runTable = false;                       // a run table was left
    bool listsChanged = false;                   // a working copy's list of finished carriers was settled
    std::vector<std::string> keptFiles;          // finished files kept (their claims to the history)
    std::int64_t claimsTakenUp = 0;              // claims in no finished file
    // Those claims by carrier, in the order of the carriers' names: the
    // carrier's name (its abbreviation where the carrier list has none) and
    // its claims. One claim file holds the claims of every carrier it names.
    std::vector<std::pair<std::string, std::int64_t>> claimsTakenUpByCarrier;
    std::vector<std::string> claimFilesTakenUp;  // the claim files Last File takes up
    std::vector<std::string> sentMarks;          // sent files whose marks were made
    std::int64_t claimsMarked = 0;               // kept claims whose invoices were marked billed now
    bool altaPoint = false;                      // AltaPoint mode: generated claims have no claim file
    bool fullDisk = false;                       // the run stopped because the disk was full
};
inline constexpr const char* kSettledRunTitle = "Quillmark";
inline constexpr const char* kSettledRunLead =
    "Quillmark was closed (or the computer stopped) while it was processing or sending claims. What that run left "
    "was settled now:";
inline constexpr const char* kSettledFullDiskLead =
    "Quillmark stopped a run that was processing or sending claims because the disk was full (no space was left "
    "on it to write to), and the run was not taken up again before Quillmark was closed. What that run left was "
    "settled now:";
inline constexpr const char* kSettledFullDiskEnd =
    "Free some space on the disk of the data folder before you process or send claims again.";
inline constexpr const char* kUnfinishedSetupTitle = "Quillmark Setup";
// The box of a carrier table without carriers beside carrier folders.
std::string unfinishedSetupText(const std::string& keptAs);
// The one box that tells what was settled.
std::string settledRunText(const SettledRun& settled);

class Startup {
public:
    Startup(reg::Store& store, common::SharedValues& shared, dlg::Prompter& prompter, ShellWindow& window,
            StartupEnvironment environment);

    StartupEnd run();

    const CommandLine& commandLine() const { return commandLine_; }

private:
    bool prepareSettings();
    bool fillDefaultSettings();
    bool withUsableSettings(const std::function<void()>& work);
    bool findDataFolder();
    void showProgramMenus();
    void applyUpdate();
    void importSettingsFile();
    void loadPracticeMode();
    void showSettingMenusAndSplash();
    bool firstRunCheck();
    bool carrierTableReadable();
    void upgradeCarriers();
    bool setAsideCarrierTableWithoutCarriers();
    void openEarlierFilesToGroup();
    void tellIncompleteCarriers();
    void removeDeadCopies();
    void restoreEmptyWorkingCopies();
    void installReportTemplateFiles();
    void deleteLeftOverRunTable();
    void tellSettled(const SettledRun& settled);
    bool offerUnsentFiles();
    void showMailMenus();
    void actOnCommandLineFile();
    void autoSearch();

    std::filesystem::path dataFolder() const { return shared_.DataFolder; }
    std::string today() const;
    void endProgram(const std::string& text);

    reg::Store& store_;
    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    ShellWindow& window_;
    StartupEnvironment env_;
    CommandLine commandLine_;
};

}  // namespace qm::shell
