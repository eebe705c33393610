// The AltaPoint roads' doings for the sweeps' program: Get Claims as a user
// goes it, headless.
//   ap5claims  AltaPoint 5 (the practice's tables in the AltaPoint data
//              folder the settings name): the selection's Next for practice
//              ABC, the preview with invoice 1001 excluded, its Next (the
//              holds, then the batch table ECLAIMS), the generator, and the
//              batch run that checks and finishes each carrier, stores the
//              out-box and marks the claims (the user answers Yes)
//   ap7claims  the same for AltaPoint 7 (the practice on the server the
//              data folder's settings name, ECLAIMS in the data folder)
// Each split where a user reads, then acts on what was read:
//   ap5claims-open, ap7claims-open  the selection and the preview filled
//              (the excluded invoice unticked), the window left open
//   ap5claims-go, ap7claims-go      the preview's Next as read, and what
//              follows it
// The preview's Next does what the preview window's does; the generator and
// the batch run are the program's own.
#include <memory>
#include <optional>
#include <string>

#include "altapoint/ap7/batch_table.h"
#include "altapoint/ap7/claim_data.h"
#include "altapoint/ap7/preview.h"
#include "altapoint/ap7/selection.h"
#include "altapoint/ap7/server_settings.h"
#include "altapoint/batch_table.h"
#include "altapoint/claim_data.h"
#include "altapoint/generator_run.h"
#include "altapoint/preview_grid.h"
#include "altapoint/selection_hold.h"
#include "altapoint/selection_next.h"
#include "altapoint/template_table.h"
#include "batch/batch_driver.h"
#include "batch/intake_steps.h"
#include "batch/outbox.h"
#include "batch/progress_port.h"
#include "common/date_time.h"
#include "finishing/finishing_ports.h"
#include "finishing/post_formats.h"
#include "finishing/run_reports.h"
#include "platform/apdb/connection.h"
#include "support/pipeline_ports.h"
#include "support/pipeline_run.h"
#include "support/sweep/sweep_program.h"
#include "validation/validation_service.h"

namespace {

using namespace qm;
using qm::sweep_program::Context;
using qm::sweep_program::tell;

// The invoice the user excludes in the preview.
constexpr const char* kExcludedInvoice = "1001";

// The careful user of the program, who knows that a claim already in a file
// is not to go out twice: No to the questions whose Yes would put a claim in
// this claim file again, the program's careful user otherwise.
class CarefulAltaPointUser : public dlg::Prompter {
public:
    explicit CarefulAltaPointUser(dlg::Prompter& user) : user_(user) {}
    dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons,
                              dlg::Icon icon, int defaultButton) override {
        if (buttons == dlg::Buttons::YesNo && (text.find("Yes sends it again") != std::string::npos ||
                                               text.find("Yes sends them all again") != std::string::npos ||
                                               text.find("Yes puts it in this claim file as well") != std::string::npos)) {
            tell("box", title + " | " + text);
            return dlg::UserReply::No;
        }
        return user_.messageBox(text, title, buttons, icon, defaultButton);
    }
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& value, bool password) override {
        return user_.inputBox(prompt, title, value, password);
    }

private:
    dlg::Prompter& user_;
};

// Each checked carrier finished and stored in the out-box at once, as the
// program's window wiring does.
class FinishingIntoStatus : public validation::CarrierFinishingPort {
public:
    FinishingIntoStatus(Context& c, intake::IntakeProgress& progress, testsupport::ListOutbox& outbox)
        : c_(c), progress_(progress), outbox_(outbox) {}
    void AnsiPostFormats(int carrierIndex) override { finish(carrierIndex, nullptr); }
    void AnsiPostFormatsOfRows(int carrierIndex, finishing::WorkRowsRead& rows) override {
        finish(carrierIndex, &rows);
    }

private:
    void finish(int carrierIndex, finishing::WorkRowsRead* rows) {
        finishing::FinishingPorts ports{c_.shared, c_.user, progress_, outbox_.rows};
        ports.settings = &c_.store;
        finishing::AnsiPostFormats(ports, carrierIndex, rows);
        batch::OutBoxSaveList(outbox_.rows, c_.shared.DataFolder, c_.user);
    }
    Context& c_;
    intake::IntakeProgress& progress_;
    testsupport::ListOutbox& outbox_;
};

// The preview: the claims read, those that cannot be written named and left
// out, the excluded invoice unticked.
bool fillPreview(Context& c, apdb::Connection& connection, altapoint::PreviewGrid& grid,
                 const altapoint::PreviewGrid::CarrierLookup& carriers) {
    db::RowSet lines = connection.query({c.shared.APLineSelect + c.shared.APLineWhere + c.shared.APOrderBy,
                                         c.shared.APLineParams});
    if (const std::string leftOut = altapoint::LeaveOutUnreadableClaims(lines, connection.rowsWithUnreadableText());
        !leftOut.empty())
        c.user.messageBox(leftOut, "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
    if (lines.rows.empty()) {
        c.user.messageBox("There were no claims to pull that met the criteria you specified", "Nothing to Pull",
                          dlg::Buttons::OKOnly, dlg::Icon::None);
        return false;
    }
    grid.fill(lines, false, carriers);
    for (std::size_t r = 0; r < grid.rows().size(); ++r) {
        const auto& row = grid.rows()[r];
        if (row.isMarked() && row.cells[altapoint::ColInvoice] == kExcludedInvoice &&
            row.cells[altapoint::ColExclude] == altapoint::kKeptMark)
            grid.toggle(static_cast<int>(r));
    }
    tell("preview", std::to_string(grid.selectedCount()) + " selected");
    return grid.selectedCount() > 0;
}

// The batch run over the generated carriers, as the progress window runs it.
void batchRun(Context& c, testsupport::ListOutbox& outbox) {
    common::ClaimFileRow queued;
    queued.carrierAbbr = "ZZ";
    queued.fullPath = "APDDL";
    c.shared.ClaimFileQueue.clear();
    c.shared.ClaimFileQueue.add(queued);
    batch::RecordingProgress progress;
    pipeline_testing::WidgetlessReportWindow reportWindow(c.shared, c.store, c.user);
    pipeline_testing::NoTextViewer viewer;
    finishing::RunReportsPort reports(finishing::RunReportsContext{c.shared, c.store, c.user, reportWindow, viewer});
    batch::IntakeStepsOverIntake intake(c.shared, c.user, progress, c.store, outbox);
    FinishingIntoStatus finishing(c, progress, outbox);
    validation::ValidationService validation(
        validation::EnginePorts{c.shared, c.store, c.user, c.dialogs, progress, outbox, finishing});
    batch::PromptedAPMarkQuestion marks(c.user);
    batch::BatchDriver driver(
        batch::BatchRunPorts{c.shared, c.store, c.user, progress, intake, validation, reports, marks, outbox});
    const batch::RunEnd end = driver.tmrGo_Timer();
    batch::OutBoxSaveList(outbox.rows, c.shared.DataFolder, c.user);
    tell("end", std::string("batch ") + sweep_program::endName(end));
}

// The preview's Next and what follows it: the holds, the batch table, the
// generator, the batch run. The holds stay taken until the batch run ends.
void nextThenGenerateThenRun(Context& c, const std::string& doing, const altapoint::PreviewGrid& grid,
                             const std::function<void()>& writeBatch,
                             const std::function<altapoint::GeneratorEnd(testsupport::ListOutbox&)>& generate) {
    const altapoint::SelectionHold hold = altapoint::TakeSelectionHold(c.shared);
    if (!hold.refusal.empty()) {
        c.user.messageBox(hold.refusal, "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        tell("end", doing + " held elsewhere");
        return;
    }
    try {
        writeBatch();
    } catch (const std::exception& e) {
        c.user.messageBox(std::string("The selected claims could not be handed over: ") + e.what(), "Quillmark",
                          dlg::Buttons::OKOnly, dlg::Icon::Critical);
        tell("end", doing + " not handed over");
        return;
    }
    (void)grid;
    testsupport::ListOutbox outbox;
    batch::OutBoxFillList(outbox.rows, c.shared.DataFolder, c.user);
    altapoint::GeneratorEnd generated = altapoint::GeneratorEnd::Stopped;
    try {
        generated = generate(outbox);
    } catch (const std::exception& e) {
        c.user.messageBox(std::string("The claims could not be generated: ") + e.what(), "Quillmark",
                          dlg::Buttons::OKOnly, dlg::Icon::Critical);
    }
    batch::OutBoxSaveList(outbox.rows, c.shared.DataFolder, c.user);
    if (generated != altapoint::GeneratorEnd::Completed) {
        tell("end", doing + " generator stopped");
        return;
    }
    batchRun(c, outbox);
    tell("end", doing + " done");
}

// The preview a doing opened (its "-open" half), for its Next (its "-go"
// half): the grid as read then, and for AltaPoint 5 the practice's tables
// still open, as the preview window keeps them.
struct OpenedPreview {
    altapoint::PreviewGrid grid;
    std::unique_ptr<apdb::Connection> connection;
};
std::optional<OpenedPreview> opened;

// The preview closed when its Next ends, however it ends (a doing that
// throws ends the program's doing, as the window's one guard does): a
// preview left open would close its practice tables only as the program
// exits, after the table layer's own records are gone.
struct ClosesPreview {
    ~ClosesPreview() { opened.reset(); }
};

// AltaPoint 5's selection and preview; false (told) when there is none.
bool openAP5(Context& c) {
    opened.reset();
    if (c.shared.DataFolder.empty()) {
        tell("end", "ap5claims no data folder");
        return false;
    }
    altapoint::SelectionChoices choices;
    choices.criteria.practiceEntry = "ABC  -  Smith Clinic";
    if (!altapoint::SelectionNext(choices, c.shared, c.store, c.user)) {
        tell("end", "ap5claims not selected");
        return false;
    }
    OpenedPreview preview;
    preview.connection = apdb::openConnection({c.shared.APTableType, c.shared.APDataFolder, {}, 0, {}, {}, {}});
    if (!fillPreview(c, *preview.connection, preview.grid, {})) {
        tell("end", "ap5claims nothing to pull");
        return false;
    }
    opened = std::move(preview);
    return true;
}

void goAP5(Context& c) {
    const ClosesPreview closes;
    if (!opened || !opened->connection) {
        tell("end", "ap5claims no preview");
        return;
    }
    apdb::Connection& connection = *opened->connection;
    const altapoint::PreviewGrid& grid = opened->grid;
    const altapoint::PracticeChoice practice = altapoint::PracticeChoice::of(c.shared);
    practice.restore(c.shared);
    nextThenGenerateThenRun(
        c, "ap5claims", grid, [&] { altapoint::WriteBatchTable(connection, c.shared.APDataFolder, grid); },
        [&](testsupport::ListOutbox& outbox) {
            testsupport::NoGeneratorView view;
            altapoint::PracticeClaimData data(connection, c.shared.APPracticePrefix);
            const auto end = altapoint::RunGenerator({c.shared, c.store, c.user, outbox, view}, data,
                                                     altapoint::LoadTemplate(c.shared.APDataFolder, c.shared.ClaimType),
                                                     altapoint::AltaPoint5Policy(), common::DateTime::now());
            connection.close();
            return end;
        });
}

// AltaPoint 7's selection and preview; false (told) when there is none.
bool openAP7(Context& c) {
    opened.reset();
    if (c.shared.DataFolder.empty()) {
        tell("end", "ap7claims no data folder");
        return false;
    }
    altapoint::ap7::LoadAP7ServerInfo(c.shared, c.store);
    altapoint::SelectionChoices choices;
    choices.criteria.practiceEntry = c.shared.PGLastDatabase;
    if (!altapoint::ap7::AP7SelectionNext(choices, c.shared, c.store, c.user)) {
        tell("end", "ap7claims not selected");
        return false;
    }
    OpenedPreview preview;
    auto connection = apdb::openConnection(altapoint::ap7::previewSettings(c.shared));
    auto carriers = std::make_shared<altapoint::ap7::PayerCarriers>(
        altapoint::ap7::PayerCarriers::fromRoutingTable(c.shared, c.user));
    if (!fillPreview(c, *connection, preview.grid, [carriers](const std::string& id) { return (*carriers)(id); })) {
        tell("end", "ap7claims nothing to pull");
        return false;
    }
    connection->close();
    opened = std::move(preview);
    return true;
}

void goAP7(Context& c) {
    const ClosesPreview closes;
    if (!opened) {
        tell("end", "ap7claims no preview");
        return;
    }
    const altapoint::PreviewGrid& grid = opened->grid;
    nextThenGenerateThenRun(
        c, "ap7claims", grid, [&] { altapoint::ap7::WriteAP7BatchTable(c.shared.DataFolder, grid); },
        [&](testsupport::ListOutbox& outbox) {
            auto connection = apdb::openConnection(
                altapoint::ap7::serverSettings(c.shared, c.shared.PGLastDatabase));
            testsupport::NoGeneratorView view;
            altapoint::ap7::AP7ClaimData data(*connection, c.shared.DataFolder);
            const auto end = altapoint::RunGenerator({c.shared, c.store, c.user, outbox, view}, data,
                                                     altapoint::LoadTemplate(c.shared.DataFolder, c.shared.ClaimType),
                                                     altapoint::AltaPoint7Policy(), common::DateTime::now());
            connection->close();
            return end;
        });
}

// Each doing as the careful user of the AltaPoint roads goes it.
void asCarefulUser(Context& program, void (*doing)(Context&)) {
    CarefulAltaPointUser user(program.user);
    Context c{program.root, program.store, program.shared, user, program.dialogs};
    doing(c);
}

const sweep_program::AddDoing ap5{"ap5claims", [](Context& program) {
    asCarefulUser(program, [](Context& c) {
        if (openAP5(c)) goAP5(c);
    });
}};
const sweep_program::AddDoing ap5Open{"ap5claims-open", [](Context& program) {
    asCarefulUser(program, [](Context& c) { openAP5(c); });
}};
const sweep_program::AddDoing ap5Go{"ap5claims-go", [](Context& program) { asCarefulUser(program, goAP5); }};

const sweep_program::AddDoing ap7{"ap7claims", [](Context& program) {
    asCarefulUser(program, [](Context& c) {
        if (openAP7(c)) goAP7(c);
    });
}};
const sweep_program::AddDoing ap7Open{"ap7claims-open", [](Context& program) {
    asCarefulUser(program, [](Context& c) { openAP7(c); });
}};
const sweep_program::AddDoing ap7Go{"ap7claims-go", [](Context& program) { asCarefulUser(program, goAP7); }};

}  // namespace
