// The claim pipeline as the main window runs it: the ports of one batch run
// (intake, validation with its error dialogs and the carrier finishing, the
// run reports, the AltaPoint marking question, the out-box) built over the
// program's own windows, and the run itself.
//
// The out-box window is shared by the run's writers, the completion and the
// main window's Pending Claims command, through one frmStatusHost.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QPointer>
#include <memory>

#include "batch/batch_driver.h"
#include "batch/outbox_ports.h"
#include "batch/ports.h"
#include "batch/ui/frmStatus.h"
#include "finishing/report_request.h"
#include "finishing/report_window.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"
#include "platform/report/report_registry.h"
#include "validation/engine_context.h"

class QMdiArea;
class QWidget;

namespace qm::shell {

class PipelineWiring {
public:
    // `area` holds the out-box and the progress window; `mainWindow` parents
    // the modal windows; `outBoxPort` takes what the out-box hands over.
    PipelineWiring(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter, QMdiArea* area,
                   QWidget* mainWindow, batch::OutBoxPort& outBoxPort);
    ~PipelineWiring();

    // The out-box window, loaded on first use.
    batch::frmStatusHost& outbox() { return outbox_; }

    // Stand-ins for the modal windows of a run (tests; null: the Qt windows).
    void setErrorDialogs(validation::ErrorDialogPort* dialogs) { dialogsOverride_ = dialogs; }
    void setRunReports(batch::RunReports* reports) { reportsOverride_ = reports; }

    // One batch run over ClaimFileQueue, with `progress` as its window.
    batch::RunEnd run(batch::ProgressPort& progress);

private:
    common::SharedValues& shared_;
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    QPointer<QMdiArea> area_;
    QPointer<QWidget> mainWindow_;
    batch::OutBoxPort& outBoxPort_;
    batch::frmStatusHost outbox_;

    report::ReportRegistry reportRegistry_;
    finishing::ReportWindowState reportState_;
    validation::ErrorDialogPort* dialogsOverride_ = nullptr;
    batch::RunReports* reportsOverride_ = nullptr;
};

}  // namespace qm::shell
