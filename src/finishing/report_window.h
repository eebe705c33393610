// The report window's work (frmShowReport), free of the user interface: the
// load step that hands the request to the report engine and produces the
// report by the kind's output setting, the result check with its messages,
// the save-file naming, and the resize step.
//
// Output setting: the value named by the kind under the Reports key,
//   "Summary" SumOutput, "Error" ErrOutput, "PWK" PWKOutput, "997"
//   997Output, "ERA" ERAOutput, any other kind HxOutput,
// text "PREVIEW" (also when absent), "PRINT" or "SAVE", compared exactly.
// PREVIEW runs the report into the window, which stays open; PRINT and SAVE
// run it to the printer or into <data>Reports/ZUZ_<kind><YYMMDD>-<n>.rtf
// (first free n from 0; the Reports folder is made when missing; the file is
// owner-only), after which the window closes itself 100 ms later; any other
// text runs nothing (the resize step may then show the report).
//
// After a failed run the window shows the failure's message (engineFailureBox)
// and closes 100 ms later. When the template and the data table do not fit
// (report::StructureConflict) it shows the outdated-format message and
// unloads at once. Any other failure shows the common error box for
// "Form_Load" (Abort leaves the load step, Retry repeats the step, Ignore goes
// on with the next one).
//
// With TroubleshooterLogOn the load step shows numbered trace boxes: "25
// <value name>", "27 PREVIEW", "28 <result>", "30 PRINT", "32 <result>",
// "35 SAVE", "50 <result>".
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/date_time.h"
#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"
#include "platform/report/engine.h"

namespace qm::finishing {

// What the window keeps for the whole program run: the result of the last
// run its load step started (0 = success). Not reset when the window closes.
struct ReportWindowState {
    int engineResult = 0;
};

struct ReportWindowContext {
    common::SharedValues& shared;
    reg::Store& settings;
    dlg::Prompter& prompter;
    report::Engine& engine;
    ReportWindowState& state;
    std::function<common::DateTime()> now = [] { return common::DateTime::now(); };
};

enum class AfterLoad {
    StayOpen,   // showing the report (or nothing was run)
    CloseSoon,  // switch the close timer on: the window unloads 100 ms after it shows
    UnloadNow,  // the outdated-format path: the window is not shown at all
};

struct ReportWindowLoad {
    std::string caption;
    AfterLoad after = AfterLoad::StayOpen;
};

// The load step. Writes the resolved template back into ReportTemplate.
ReportWindowLoad loadReportWindow(ReportWindowContext& context);

// The resize step: when the close timer is off and the last run succeeded,
// the engine shows the report again filling the window.
void resizeReportWindow(ReportWindowContext& context, bool closeTimerOn);

// ---- helpers, for the window and the tests ----

// "%" + one character + rest -> the data folder with one trailing '/' + rest;
// any other text unchanged.
std::string resolveReportTemplate(const std::string& reportTemplate, const std::string& dataFolder);

// The output setting's value name for a kind ("Summary" -> "SumOutput").
std::string outputValueName(const std::string& kind);

// <data>Reports/ZUZ_<kind><YYMMDD>-<n>.rtf
std::string savedReportPath(const std::string& dataFolder, const std::string& kind, const common::DateTime& today,
                            int n);

// The save step: makes the Reports folder when it is missing and answers the
// first free name. Past n = 32767 it throws NumberedError 6 (Overflow); a
// kind holding a folder separator throws NumberedError 5.
std::string nextSavedReportPath(const std::string& dataFolder, const std::string& kind,
                                const common::DateTime& today);

inline constexpr const char* kEngineFailureTitle = "Error Generating Report";
inline constexpr const char* kEngineFailureLead = "The report generator ran into an error number ";
inline constexpr const char* kOutdatedFormatTitle = "Error: Incorrect or outdated Report Format";

struct EngineFailureBox {
    std::string text;
    std::string title;
    dlg::Icon icon = dlg::Icon::Critical;
};

// The message for a failed run; nullopt for 20545 (closed without a word).
std::optional<EngineFailureBox> engineFailureBox(int number, const std::string& reportTemplate,
                                                 const std::string& dataFile);

// The outdated-format message; `modified` is the template file's
// last-modified date and time as text.
std::string outdatedFormatText(const std::string& dataFile, const std::string& reportTemplate,
                               const std::string& modified);

}  // namespace qm::finishing
