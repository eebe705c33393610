/*
 * Carries a report request from the shared values to the report engine and turns the outcome into
 * what the window does next. The load step runs numbered steps under one error guard: it resolves
 * the template, hands template and data file to the engine, reads the output setting for the kind
 * and follows the matching branch, which sets the destination before it runs the engine. The run's
 * result goes into the context's state, where the resize step reads it later, so a resize after a
 * failed run does not bring the report back.
 */
#include "finishing/report_window.h"

#include <filesystem>

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/vbformat.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "platform/report/engine_errors.h"
#include "finishing/report_request.h"
#include "finishing/report_templates.h"

namespace qm::finishing {

namespace {

constexpr int kLastSaveNumber = 32767;  // the save counter's range

// Trace boxes: OK, no icon, the application's title.
void trace(ReportWindowContext& context, const std::string& text) {
    if (context.shared.TroubleshooterLogOn)
        context.prompter.messageBox(text, "", dlg::Buttons::OKOnly, dlg::Icon::None);
}

// Empty when the file's time cannot be read; the outdated-format message then ends after its last
// label.
std::string modifiedText(const std::string& path) {
    const auto when = fs::lastWriteTime(fs::resolveCaseBlind(std::filesystem::path(path)));
    return when ? common::GeneralDate(common::DateTime::fromTimePoint(*when)) : std::string();
}

// ZUZ_<kind><yymmdd>-<n>.rtf
std::string savedReportName(const std::string& kind, const std::string& day, int n) {
    return "ZUZ_" + kind + day + "-" + std::to_string(n) + ".rtf";
}

}  // namespace

std::string resolveReportTemplate(const std::string& reportTemplate, const std::string& dataFolder) {
    return listedTemplatePath(reportTemplate, dataFolder);
}

// The comparison is exact, so a kind in another letter case falls through to HxOutput.
std::string outputValueName(const std::string& kind) {
    if (kind == kKindSummary)
        return "SumOutput";
    if (kind == kKindError)
        return "ErrOutput";
    if (kind == kKind997)
        return "997Output";
    if (kind == kKindERA)
        return "ERAOutput";
    if (kind == kKindPaperwork)
        return "PWKOutput";
    return "HxOutput";
}

std::string savedReportPath(const std::string& dataFolder, const std::string& kind, const common::DateTime& today,
                            int n) {
    // Only builds the text, without looking at the disk. Data folder "C:/QM", kind "997", 5 March
    // 2024 and n = 2 give "C:/QM/Reports/ZUZ_997240305-2.rtf".
    return common::EndingSlash(dataFolder) + "Reports/" + savedReportName(kind, common::FormatDate(today, "yymmdd"), n);
}

std::string nextSavedReportPath(const std::string& dataFolder, const std::string& kind,
                                const common::DateTime& today) {
    // The kind becomes part of a file name, so a separator in it would lead into another folder.
    // The test stands before the folder is made, so a refused kind leaves nothing behind.
    if (kind.find_first_of("/\\") != std::string::npos || kind == "." || kind == "..")
        throw NumberedError(common::kGenericErrorNumber, "The report kind " + kind + " cannot name a file.");
    const std::filesystem::path reports = fs::resolveCaseBlind(common::EndingSlash(dataFolder) + "Reports");
    if (!fs::isFolder(reports)) {
        std::string error;
        if (!fs::makeFolders(reports, &error))
            throw NumberedError(75, "Path/File access error: " + error);
    }
    // The folder as it is spelled on disk, so a "reports" folder is used too.
    const std::string folder = common::EndingSlash(reports.string());
    const std::string day = common::FormatDate(today, "yymmdd");
    // The first gap wins: with -0 and -2 on disk the answer ends in -1. The bound is included,
    // which gives 32768 names for a kind and day.
    for (int n = 0; n <= kLastSaveNumber; ++n) {
        const std::string path = folder + savedReportName(kind, day, n);
        if (!fs::exists(path))
            return path;
    }
    throw NumberedError(6, "Overflow");
}

ReportWindowLoad loadReportWindow(ReportWindowContext& context) {
    common::SharedValues& shared = context.shared;
    report::Engine& engine = context.engine;
    ReportWindowLoad load;
    // Set by the first structure conflict. Each later step is then skipped, and the message is
    // shown once, after the branches.
    bool conflict = false;

    common::ErrorGuard guard(context.prompter, "Form_Load");
    // Runs one step; the template/data mismatch ends the load step with its
    // own message instead of the error box.
    auto step = [&](int number, const std::function<void()>& body) {
        if (conflict || guard.aborted())
            return false;
        return guard.step(number, [&] {
            // Caught inside the guarded body, so to the guard the step ended normally and no error
            // box appears.
            try {
                body();
            } catch (const report::StructureConflict&) {
                conflict = true;
            }
        }) && !conflict;
    };

    // The result check after a run: a failure shows its message and closes.
    auto check = [&](int result) {
        if (result == 0)
            return true;
        // A cancelled request has no box, yet the window still closes.
        if (const auto box = engineFailureBox(result, shared.ReportTemplate, shared.ReportDataFile))
            context.prompter.messageBox(box->text, box->title, dlg::Buttons::OKOnly, box->icon);
        load.after = AfterLoad::CloseSoon;
        return false;
    };

    // Written back first, because the engine, the failure box and the outdated-format message all
    // take the resolved path from the shared values.
    step(10, [&] { shared.ReportTemplate = resolveReportTemplate(shared.ReportTemplate, shared.DataFolder); });
    step(20, [&] { engine.setReportFileName(shared.ReportTemplate); });
    step(30, [&] { engine.setDataFile(shared.ReportDataFile); });
    // This kind has a second data file. Subreport 0 is looked up and selected before setDataFile
    // is called again, the same call that took the main file in step 30.
    if (shared.ReportKind == kKindERA) {
        std::string subreport;
        step(40, [&] { subreport = engine.subreportName(0); });
        step(41, [&] { engine.selectSubreport(subreport); });
        step(42, [&] { engine.setDataFile(shared.ReportSubDataFile); });
    }
    step(80, [&] { load.caption = engine.reportTitle(); });

    std::string valueName;
    // Stays empty when step 100 does not finish; an empty mode matches no branch, so nothing is
    // run.
    std::string mode;
    step(90, [&] {
        valueName = outputValueName(shared.ReportKind);
        trace(context, "25 " + valueName);
    });
    step(100, [&] {
        mode = common::RegistryRoutines::at(context.settings, common::kReports).getText(valueName, "PREVIEW");
    });

    if (mode == "PREVIEW") {
        step(110, [&] {
            trace(context, "27 PREVIEW");
            engine.setDestination(report::Destination::Window);
        });
        step(120, [&] {
            context.state.engineResult = engine.run();
            trace(context, "28 " + std::to_string(context.state.engineResult));
        });
        // A good preview leaves load.after at StayOpen; only a failure changes it, inside check.
        step(130, [&] { check(context.state.engineResult); });
    } else if (mode == "PRINT") {
        step(210, [&] {
            trace(context, "30 PRINT");
            engine.setDestination(report::Destination::Printer);
        });
        step(220, [&] {
            context.state.engineResult = engine.run();
            trace(context, "32 " + std::to_string(context.state.engineResult));
        });
        step(230, [&] {
            // Success sets CloseSoon here and a failure sets it in check, so the window closes
            // either way.
            if (check(context.state.engineResult))
                load.after = AfterLoad::CloseSoon;
        });
    } else if (mode == "SAVE") {
        std::string path;
        step(310, [&] {
            trace(context, "35 SAVE");
            engine.setDestination(report::Destination::File);
        });
        // Asked for in this branch only, so PREVIEW and PRINT never create the Reports folder.
        step(320, [&] { path = nextSavedReportPath(shared.DataFolder, shared.ReportKind, context.now()); });
        step(330, [&] { engine.setPrintFileName(path); });
        step(340, [&] {
            context.state.engineResult = engine.run();
            trace(context, "50 " + std::to_string(context.state.engineResult));
        });
        step(350, [&] {
            if (check(context.state.engineResult))
                load.after = AfterLoad::CloseSoon;
        });
    }

    // Stands outside the guarded steps, since step() runs no further body after a conflict.
    if (conflict) {
        context.prompter.messageBox(
            outdatedFormatText(shared.ReportDataFile, shared.ReportTemplate, modifiedText(shared.ReportTemplate)),
            kOutdatedFormatTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
        load.after = AfterLoad::UnloadNow;
    }
    return load;
}

void resizeReportWindow(ReportWindowContext& context, bool closeTimerOn) {
    // The state outlives the window, so when a load ran nothing this is the result of an earlier
    // run, or the initial 0, which counts as success.
    if (!closeTimerOn && context.state.engineResult == 0)
        context.engine.showAgain();
}

}  // namespace qm::finishing
