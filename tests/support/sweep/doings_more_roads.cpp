// The doings of the history export and the options for the sweeps' program:
//   history-export  the history window's Export this List over the whole
//                   history table (sorted by chart, as the window lists it),
//                   to "Claim History.csv" of the data folder; a file already
//                   there is overwritten (the careful user answers Yes)
//   options-apply   the options dialog loaded from the settings store, each
//                   setting of more_roads.h changed to its new value (the
//                   timeout, the retries' interval, the log size and the
//                   summary template typed as drawn from the run's seed),
//                   and applied; a typed text Apply refused is typed again
//                   as a plain number, and applied again
//   eligibility-request  the eligibility wizard's Create File over a list of
//                   two people insured by MC: the out-box list loaded, the
//                   request file written with its batch number, the list
//                   saved
//   carrier-apply   Carrier Setup on MC: the submitter's names, contact,
//                   e-mail and ID typed (drawn from the run's seed), the
//                   contact phone and test or production changed, saved
//   matrix-edit     MC's X12 matrix in the matrix viewer: the row of the
//                   road's element given a new name, least and most size,
//                   written back
//   carriers-add-remove  Add or Remove Carriers: the master carrier AB
//                   moved to the installed list, BS to the master list,
//                   applied (the removal's warning answered Yes)
//   carriers-open, carriers-apply  the same read and acted on apart: the
//                   window's lists loaded and moved, later Apply on them
// Each tells how it ended with "end".
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/outbox.h"
#include "batch/pick_sort.h"
#include "carriers/carrier_install.h"
#include "carriers/carrier_setup.h"
#include "carriers/matrix.h"
#include "platform/db/database.h"
#include "eligibility/inquiry.h"
#include "eligibility/request_batch.h"
#include "eligibility/request_file.h"
#include "finishing/report_request.h"
#include "history/history_list.h"
#include "history/history_output.h"
#include "options/options_settings.h"
#include "platform/dialogs/file_chooser.h"
#include "support/pipeline_ports.h"
#include "support/sweep/more_roads.h"
#include "support/sweep/sweep_program.h"

namespace {

using namespace qm;
using qm::sweep_program::Context;
using qm::sweep_program::tell;
namespace stdfs = std::filesystem;

// The export shows neither report.
struct NoReportWindow : finishing::ReportWindow {
    void show() override {}
};
struct NoTextViewer : finishing::TextReportViewer {
    void preview(const std::string&) override {}
    void print(const std::string&) override {}
};

const sweep_program::AddDoing historyExport{"history-export", [](Context& c) {
    if (c.shared.DataFolder.empty()) return;
    const stdfs::path data = c.shared.DataFolder;
    std::vector<history::HistoryRow> rows;
    try {
        if (history::fillHistoryList(data, nullptr, rows) == history::FillResult::NoRows) {
            tell("end", "history-export no rows");
            return;
        }
    } catch (const std::exception& e) {
        tell("box", std::string("the history list could not be read: ") + e.what());
        tell("end", "history-export not listed");
        return;
    }
    history::sortHistoryRows(rows, batch::ListSort{0, false, true});
    dlg::ScriptedFileChooser files;
    files.choose((data / sweep_program::kHistoryExportName).string());
    NoReportWindow window;
    NoTextViewer viewer;
    history::HistoryOutputContext context{c.shared, c.store, c.user, files, window, viewer};
    const std::string written = history::exportHistoryList(context, rows);
    tell("end", std::string("history-export ") + (written.empty() ? "not written" : "written"));
}};

// Sets the control of OptionsState that holds the setting `name` to the
// stored text `value`.
void setControl(options::OptionsState& state, std::string_view name, std::string_view value) {
    const int number = std::stoi(std::string(value));
    for (const auto& box : options::checkBoxSettings())
        if (box.name == name) {
            state.*box.control = number;
            return;
        }
    if (name == "SegmentLogSize") state.segLogSize = value;
    else if (name == "Timeout") state.timeout = value;
    else if (name == "Retries") state.retries = number;
    else if (name == "Interval") state.retryInterval = value;
    else if (name == "DLUseSource") state.dlUseSource = number != 0;
    else if (name == "SumUseText") state.summary.useText = number != 0;
    else if (name == "ErrUseText") state.error.useText = number != 0;
    else if (name == "HxUseText") state.history.useText = number != 0;
    else throw std::logic_error("the options road names a setting of no control: " + std::string(name));
}

const sweep_program::AddDoing optionsApply{"options-apply", [](Context& c) {
    options::OptionsState state;
    try {
        state = options::loadOptions(c.store, c.shared);
    } catch (const std::exception& e) {
        tell("box", std::string("the options could not be read: ") + e.what());
        tell("end", "options-apply not loaded");
        return;
    }
    for (const auto& s : sweep_program::kOptionsRoadSettings)
        if (!s.after.empty()) setControl(state, s.name, s.after);
    // What the user types, as the dialog's boxes hand it over.
    const auto& typed = sweep_program::drawnOptions();
    state.timeout = typed.timeout.typed;
    state.retryInterval = typed.interval.typed;
    state.segLogSize = typed.logSize.typed;
    state.summary.templateName = typed.summaryTemplate.bytes;
    bool applied = options::applyOptions(c.store, state, c.shared, c.user);
    // A text Apply refused is typed again as a plain number, and applied.
    if (!applied && (!typed.timeout.stored || !typed.interval.stored || !typed.logSize.stored)) {
        tell("refused", "options-apply");
        if (!typed.timeout.stored) state.timeout = std::to_string(typed.timeout.retyped);
        if (!typed.interval.stored) state.retryInterval = std::to_string(typed.interval.retyped);
        if (!typed.logSize.stored) state.segLogSize = std::to_string(typed.logSize.retyped);
        applied = options::applyOptions(c.store, state, c.shared, c.user);
    }
    tell("end", std::string("options-apply ") + (applied ? "applied" : "not applied"));
}};

eligibility::RequestRow requestOf(const std::string& name, const std::string& member) {
    eligibility::RequestRow row;
    row.carrierAbbr = "MC";
    row.payerLoop = "NM1*PR*2*MEDICARE*****PI*12345~";
    row.prvLoop = "NM1*1P*2*FAMILY CLINIC*****24*123456789~REF*1C*99~N3*1 MAIN~N4*TOLEDO*OH*43601~";
    row.sbrLoop = "NM1*IL*1*" + name + "*ANN****MI*" + member + "~N3*2 ELM~N4*TOLEDO*OH*43601~DMG*D8*19500101*F~";
    return row;
}

// The wizard's out-box list as it was loaded ("eligibility-open"), for a
// Create File pressed later on it.
testsupport::ListOutbox* loadedOutbox = nullptr;

void openEligibility(Context& c) {
    if (!loadedOutbox) loadedOutbox = new testsupport::ListOutbox;
    batch::OutBoxFillList(loadedOutbox->rows, c.shared.DataFolder, c.user);
}

void createRequest(Context& c) {
    eligibility::RequestFileContext context{c.shared, c.store, c.user, *loadedOutbox};
    const auto kept =
        eligibility::CreateRequestFiles({requestOf("SMITH", "M1"), requestOf("JONES", "M2")}, context);
    batch::OutBoxSaveList(loadedOutbox->rows, c.shared.DataFolder, c.user);
    for (const auto& w : context.written) tell("written", w.path + " batch " + std::to_string(w.batch));
    tell("end", std::string("eligibility-request ") + (kept.empty() ? "written" : "not written"));
}

const sweep_program::AddDoing eligibilityRequest{"eligibility-request", [](Context& c) {
    if (c.shared.DataFolder.empty()) return;
    openEligibility(c);
    createRequest(c);
}};
const sweep_program::AddDoing eligibilityOpen{"eligibility-open", [](Context& c) {
    if (c.shared.DataFolder.empty()) return;
    openEligibility(c);
    tell("end", "eligibility-open listed");
}};
const sweep_program::AddDoing eligibilityCreate{"eligibility-create", [](Context& c) {
    if (!loadedOutbox) {
        tell("end", "eligibility-create not opened");
        return;
    }
    createRequest(c);
}};

const char* endName(carriers::SaveOutcome end) {
    switch (end) {
    case carriers::SaveOutcome::Stored: return "Stored";
    case carriers::SaveOutcome::Rejected: return "Rejected";
    case carriers::SaveOutcome::Aborted: return "Aborted";
    }
    return "?";
}

// The places below the installation (not the second workstation's own).
stdfs::path placesOf(const Context& c) { return stdfs::path(c.shared.DataFolder).parent_path() / "home"; }

const sweep_program::AddDoing carrierApply{"carrier-apply", [](Context& c) {
    if (c.shared.DataFolder.empty()) return;
    carriers::CarrierSetup window(c.shared, c.store, c.user, {}, placesOf(c));
    window.loadLists();
    const auto position = window.positionOfAbbr("MC");
    if (!position) {
        tell("end", "carrier-apply no carrier MC");
        return;
    }
    carriers::CarrierScreen screen = window.LoadCarrierInfo(*position);
    for (const auto& [column, value] : sweep_program::kCarrierRoadValues) {
        const std::string v(value);
        if (column == "CONTACT_PH") screen.contactPhone = v;
        else if (column == "TEST_PROD") screen.testProd = v;
    }
    for (const auto& typed : sweep_program::drawnCarrierRoadValues()) {
        const std::string& v = typed.typed.bytes;
        if (typed.column == "CONTACT_NM") screen.contactName = v;
        else if (typed.column == "SUB_LSNM") screen.subLastName = v;
        else if (typed.column == "SUB_FSNM") screen.subFirstName = v;
        else if (typed.column == "SUB_ID") screen.submitterId = v;
        else if (typed.column == "EMAIL") screen.email = v;
    }
    tell("end", std::string("carrier-apply ") + endName(window.SaveCarrierInfo(screen, *position)));
}};

const sweep_program::AddDoing matrixEdit{"matrix-edit", [](Context& c) {
    if (c.shared.DataFolder.empty()) return;
    try {
        db::Database carrier(stdfs::path(c.shared.DataFolder) / "carriers" / "MC");
        tell("end", sweep_program::editMatrixRoadRow(carrier) ? "matrix-edit written" : "matrix-edit no such row");
    } catch (const std::exception& e) {
        tell("box", std::string("the matrix could not be written: ") + e.what());
        tell("end", "matrix-edit failed");
    }
}};

// The two lists of Add or Remove Carriers as the window loaded them, with
// AB and BS moved ("carriers-open"), for an Apply pressed later on them.
struct MovedLists {
    bool loaded = false;
    std::vector<std::string> installed, available;
};
MovedLists movedLists;

bool openCarrierLists(Context& c) {
    carriers::InstallLists lists;
    try {
        lists = carriers::LoadInstallLists(c.shared.DataFolder);
    } catch (const std::exception& e) {
        tell("box", std::string("the carrier lists could not be read: ") + e.what());
        return false;
    }
    movedLists = {};
    for (const auto& row : lists.installed)
        (row.abbr == "BS" ? movedLists.available : movedLists.installed).push_back(row.abbr);
    for (const auto& row : lists.available)
        (row.abbr == "AB" ? movedLists.installed : movedLists.available).push_back(row.abbr);
    movedLists.loaded = true;
    return true;
}

void applyCarrierLists(Context& c) {
    const auto end = carriers::ApplyCarrierChanges(c.shared, c.store, c.user, placesOf(c), movedLists.installed,
                                                   movedLists.available);
    tell("end", std::string("carriers-add-remove ") +
                    (end == carriers::ApplyOutcome::Done ? "Done"
                     : end == carriers::ApplyOutcome::Incomplete ? "Incomplete" : "Aborted"));
}

const sweep_program::AddDoing carriersAddRemove{"carriers-add-remove", [](Context& c) {
    if (c.shared.DataFolder.empty()) return;
    if (!openCarrierLists(c)) {
        tell("end", "carriers-add-remove not listed");
        return;
    }
    applyCarrierLists(c);
}};
const sweep_program::AddDoing carriersOpen{"carriers-open", [](Context& c) {
    if (c.shared.DataFolder.empty()) return;
    tell("end", std::string("carriers-open ") + (openCarrierLists(c) ? "listed" : "not listed"));
}};
const sweep_program::AddDoing carriersApply{"carriers-apply", [](Context& c) {
    if (!movedLists.loaded) {
        tell("end", "carriers-apply not opened");
        return;
    }
    applyCarrierLists(c);
}};

}  // namespace
