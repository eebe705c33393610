// The windows and subsystems a batch run hands over to, as small interfaces
// the run owns. Their real implementations live with those subsystems (or,
// until they exist, do nothing, as said at each); tests script them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "batch/intake_steps.h"
#include "batch/progress_port.h"
#include "common/shared_values.h"
#include "platform/apdb/connection.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::batch {

// The claim validation engine. dbfCheckforErrors walks CarriersToCheck,
// checks and finishes every X12 carrier work table, and on a stop leaves
// ErrorDecision "{Stop}" (and, after a missing required loop,
// CurrentClaimFile "{STOP}").
class ValidationEngine {
public:
    virtual ~ValidationEngine() = default;
    virtual void dbfCheckforErrors() = 0;
};

// Until the validation engine is part of the program: the run goes on
// without checking.
class NoValidationEngine : public ValidationEngine {
public:
    void dbfCheckforErrors() override {}
};

// The run reports: ShowReports shows the Summary report from HIST_TMP, the
// Error report from Errors.dbf and the paperwork report, as the report
// settings say, and deletes PWK.dbf. HIST_TMP.dbf and Errors.dbf stay.
class RunReports {
public:
    virtual ~RunReports() = default;
    virtual void ShowReports() = 0;
};

// Until the run reports are part of the program: no report is shown.
class NoRunReports : public RunReports {
public:
    void ShowReports() override {}
};

// The AltaPoint marking question (frmAPMark), modal. Answers the reply the
// window leaves: "1" mark the claims, "0" do not. The window itself stores
// the answer as APMarkClaims when its "do not prompt me again" box is ticked.
class APMarkQuestion {
public:
    virtual ~APMarkQuestion() = default;
    virtual std::string ask() = 0;
};

inline constexpr const char* kAPMarkCaption = "Mark these claims as printed in AltaPoint?";
inline constexpr const char* kAPMarkText =
    "Would you like Quillmark to mark these claims as printed in your AltaPoint Practice?";

// The question as a Yes/No message box (tests; the program asks with the
// AltaPoint window frmAPMark).
class PromptedAPMarkQuestion : public APMarkQuestion {
public:
    explicit PromptedAPMarkQuestion(dlg::Prompter& prompter) : prompter_(prompter) {}
    std::string ask() override {
        return prompter_.messageBox(kAPMarkText, kAPMarkCaption, dlg::Buttons::YesNo, dlg::Icon::Question) ==
                       dlg::UserReply::Yes
                   ? "1"
                   : "0";
    }

private:
    dlg::Prompter& prompter_;
};

// The out-box window (frmStatus) at the end of a run. Asking for the row
// count loads the window when it is not loaded (loading lists the pending
// STATUS rows).
class OutboxHandOver {
public:
    virtual ~OutboxHandOver() = default;
    // The rows of its list lsvReadyFiles.
    virtual int rowCount() = 0;
    // Starts tmrMoveToCtr, which slides the out-box into view.
    virtual void slideIntoView() = 0;
    // Unloads the window, which stores its list.
    virtual void unload() = 0;
    // Takes the row with this key out of the list and repaints it (the row
    // of a carrier file that was not made); nothing when the window is not
    // loaded or lists no such row.
    virtual void dropRow(const std::string& key) = 0;
};

// Opens the run's AltaPoint connection; apdb::openConnection unless a test
// gives its own.
using APConnectionOpener = std::function<std::unique_ptr<apdb::Connection>(const apdb::ConnectionSettings&)>;

// Everything a batch run works with, handed to the driver and its completion.
struct BatchRunPorts {
    common::SharedValues& shared;
    reg::Store& settings;
    dlg::Prompter& prompter;
    ProgressPort& progress;
    IntakeSteps& intake;
    ValidationEngine& validation;
    RunReports& reports;
    APMarkQuestion& markQuestion;
    OutboxHandOver& outbox;
    APConnectionOpener openAPConnection = apdb::openConnection;
};

}  // namespace qm::batch
