// The program options: every setting the Options dialog shows, read from the
// settings store with its default (loadOptions) and written back by Apply
// (applyOptions). The dialog keeps its controls in an OptionsState; this
// file holds everything between that state and the store.
//
// Settings live under HKEY_LOCAL_MACHINE "SOFTWARE\Zararudoru Ririvo\" in the
// keys Application Settings, Transmission, Troubleshooting and Reports.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::options {

// The title of the dialog's own message boxes.
inline constexpr const char* kOptionsTitle = "Quillmark Electronic Medical Claims";

inline constexpr const char* kTimeoutInvalid = "The timeout value you selected is invalid. Please select a numeric value";
inline constexpr const char* kTimeoutOutOfRange =
    "The timeout value you selected is invalid. Please select a number of seconds from 1 to 86400";
inline constexpr const char* kDownloadFolderMissing =
    "The directory you selected as a report download directory does not exist. Quillmark will set this to the "
    "default location instead";

// A report page's output group.
enum class ReportOutput { None, Preview, Save, Print };

// The AltaPoint version frame (AltaPoint mode only).
enum class APVersion { Dbf, Adt, Postgres };

struct ReportPage {
    bool useText = false;      // the text report option; else the template option
    std::string templateName;  // the template box, as typed
    ReportOutput output = ReportOutput::None;
    friend bool operator==(const ReportPage&, const ReportPage&) = default;
};

// Every control of the dialog that holds a setting. Check boxes hold their
// state: 0 clear, 1 ticked, 2 greyed.
struct OptionsState {
    // Application Options
    int showSplash = 1;
    int autoSearchNew = 0;
    int autoProcessAllNew = 0;
    int recheckNewValues = 0;
    int autoExclude = 0;
    int autoViewHCFA = 0;
    int autoDial = 0;
    int autoCloseTerm = 0;
    // Modem Options
    int retries = 3;                  // the list position (the number of retries); -1 nothing chosen
    std::string retryInterval = "30";  // the combo boxes' texts
    std::string timeout = "60";
    std::string batchId = "0";
    std::string downloadDir;
    bool dlUseSource = false;  // optDLSourceName; else optDLValName
    // Misc. Options
    int segmentFile = 0;
    std::string segLogSize = "100";
    int disableMultipleFileSending = 1;
    APVersion apVersion = APVersion::Dbf;
    // Report pages
    ReportPage summary{false, "Summary1.rpt", ReportOutput::Preview};
    ReportPage history{false, "History1.rpt", ReportOutput::None};
    ReportPage error{false, "Error1.rpt", ReportOutput::None};

    friend bool operator==(const OptionsState&, const OptionsState&) = default;
};

// One check box of the settings table: where its value lives, its default,
// and the control's member in OptionsState.
struct CheckBoxSetting {
    std::string_view key;   // below kSettingsPath
    std::string_view name;  // the value name
    int defaultValue;
    int OptionsState::*control;
};

// The check boxes in the order the dialog loads them.
std::span<const CheckBoxSetting> checkBoxSettings();

// The download folder shown when ReceivePath is absent: the data folder
// with "Reports/" below it.
std::string defaultDownloadFolder(const std::string& dataFolder);

// Loads every setting as the dialog shows it. Writes the defaults of missing
// values first (FillDefaultRegistryValues) when BATCHID is absent, and only
// then. A stored value the controls cannot show (a check-box state other
// than 0, 1, 2; a Retries outside -1 to 10; text where a number is read; a
// log size that is not up to five digits) shows its default. The AltaPoint
// version is read only in AltaPoint mode (shared.IsAltaPoint).
OptionsState loadOptions(reg::Store& store, const common::SharedValues& shared);

// The report-template test of Apply: the template box's text names a file
// that exists (a bare name in the data folder, a text holding a folder
// separator where it points), or a template the report engine knows by name
// (History1.rpt, the history page's default, counts as known: the history
// report always draws on its own layout). An empty name is refused.
// Returns the path looked up, for the message, and whether it passed.
struct TemplateCheck {
    bool found = false;
    std::string path;
};
TemplateCheck checkTemplate(const std::string& text, const std::string& dataFolder);

// Apply: tests the timeout and the three templates (a failing test shows its
// box and writes nothing), then writes the 28 values with their types in one
// change of the settings store (Store::setAll), creating any of the four
// keys that is missing: every value of this Apply is saved or none is. A
// value that does not convert shows the error box of "cmdApply_Click"
// (Retry, Ignore, Abort); Ignore leaves that setting as it was. In
// AltaPoint mode ADSTableType is written and shared.APTableType takes the
// same text. True when everything was written: the dialog then disables
// Apply. False (Apply stays enabled, nothing written) when a test failed,
// the error box was left by Abort, or the store could not be written
// (reported in a box).
bool applyOptions(reg::Store& store, const OptionsState& state, common::SharedValues& shared,
                  dlg::Prompter& prompter);

}  // namespace qm::options
