/*
 * Assembles the parts of a batch run and starts it. run() builds the intake, validation, finishing
 * and report objects anew on its stack, joins them by reference and hands them to the BatchDriver.
 * Two local adapters give the validation engine its access to the out-box and to the carrier
 * finishing. The out-box host, the report registry and the report state are members, so they last
 * from one run to the next.
 */
#include "shell/ui/pipeline_wiring.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "altapoint/ui/frmAPMark.h"
#include "batch/intake_steps.h"
#include "batch/outbox.h"
#include "errordialogs/ui/error_dialogs.h"
#include "finishing/finishing_ports.h"
#include "finishing/run_reports.h"
#include "finishing/ui/frmShowReport.h"
#include "finishing/ui/text_report_viewer.h"
#include "validation/validation_service.h"

namespace qm::shell {

namespace {

// The out-box as the validation engine reaches it.
class OutboxForEngine : public validation::OutboxWindowPort {
public:
    // Holds the host and not the window, so each call reaches the window as it is then, even after
    // an unload and a new load.
    explicit OutboxForEngine(batch::frmStatusHost& host) : host_(host) {}
    intake::OutboxList& list() override { return host_.list(); }
    void refresh() override { host_.refresh(); }
    void hide() override {
        // The window is loaded on first use, so it is not asked for just to be hidden.
        if (!host_.loaded())
            return;
        QWidget* window = &host_.window();
        // Inside the MDI area the window sits in a QMdiSubWindow. Hiding only the inner widget
        // would leave an empty frame on the screen.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
            frame->hide();
        else
            window->hide();
    }
    void unload() override { host_.unload(); }

private:
    batch::frmStatusHost& host_;
};

// The finishing of a checked carrier, over the out-box list as it is at the
// time of the call (the window may have been loaded anew since the run began).
class FinishingOverOutbox : public validation::CarrierFinishingPort {
public:
    FinishingOverOutbox(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                        intake::IntakeProgress& progress, batch::frmStatusHost& host)
        : shared_(shared), settings_(settings), prompter_(prompter), progress_(progress), host_(host) {}
    void AnsiPostFormats(int carrierIndex) override { finish(carrierIndex, nullptr); }
    void AnsiPostFormatsOfRows(int carrierIndex, finishing::WorkRowsRead& rows) override {
        finish(carrierIndex, &rows);
    }

private:
    // Both entry points end here and differ only in rows: null, or the work rows the caller passes
    // in. The ports are built for each call because a list reference kept from an earlier call
    // could belong to a window unloaded since.
    void finish(int carrierIndex, finishing::WorkRowsRead* rows) {
        finishing::FinishingPorts ports{shared_, prompter_, progress_, host_.list(), [this] { host_.refresh(); }};
        ports.settings = &settings_;
        finishing::AnsiPostFormats(ports, carrierIndex, rows);
        // A finished file is in the stored out-box at once: should the run
        // end here (a crash, a kill), the next start still offers it.
        batch::OutBoxSaveList(host_.list(), shared_.DataFolder, prompter_);
    }

    common::SharedValues& shared_;
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    intake::IntakeProgress& progress_;
    batch::frmStatusHost& host_;
};

}  // namespace

// The out-box factory captures this and reads the members when the host calls it, so they must
// still be valid then. area_ and mainWindow_ are QPointers and turn null if their widgets are
// destroyed first.
PipelineWiring::PipelineWiring(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                               QMdiArea* area, QWidget* mainWindow, batch::OutBoxPort& outBoxPort)
    : shared_(shared),
      settings_(settings),
      prompter_(prompter),
      area_(area),
      mainWindow_(mainWindow),
      outBoxPort_(outBoxPort),
      outbox_([this] { return new batch::frmStatus(area_, shared_, settings_, prompter_, outBoxPort_); }),
      reportRegistry_(report::ReportRegistry::standard()) {}

PipelineWiring::~PipelineWiring() = default;

// The order of the locals matters: later ones hold references to earlier ones, and destruction
// runs in reverse. They live only until run() returns, so nothing may keep a pointer to them
// afterwards.
batch::RunEnd PipelineWiring::run(batch::ProgressPort& progress) {
    batch::IntakeStepsOverIntake intake(shared_, prompter_, progress, settings_, outbox_);

    errordialogs::QtErrorDialogs qtDialogs(mainWindow_);
    // The Qt dialogs are built in either case, and an override only changes which object the
    // reference names. Overrides are not owned and must outlive the run.
    validation::ErrorDialogPort& dialogs = dialogsOverride_ ? *dialogsOverride_ : qtDialogs;
    OutboxForEngine engineOutbox(outbox_);
    FinishingOverOutbox finishing(shared_, settings_, prompter_, progress, outbox_);
    validation::ValidationService validation(
        validation::EnginePorts{shared_, settings_, prompter_, dialogs, progress, engineOutbox, finishing});

    // reportState_ is a member while the report window is a local, so what is kept in that state
    // carries over to the next run's window.
    finishing::QtReportWindow reportWindow(
        finishing::ReportWindowServices{shared_, settings_, prompter_, reportRegistry_, reportState_}, mainWindow_);
    finishing::QtTextReportViewer viewer(mainWindow_);
    finishing::RunReportsPort qtReports(
        finishing::RunReportsContext{shared_, settings_, prompter_, reportWindow, viewer});
    batch::RunReports& reports = reportsOverride_ ? *reportsOverride_ : qtReports;

    altapoint::WindowAPMarkQuestion markQuestion(settings_, mainWindow_);
    // The driver gets the same outbox_ host as the intake, the engine's adapter and the finishing,
    // so they all work on one out-box.
    batch::BatchDriver driver(batch::BatchRunPorts{shared_, settings_, prompter_, progress, intake, validation,
                                                   reports, markQuestion, outbox_});
    return driver.tmrGo_Timer();
}

}  // namespace qm::shell
