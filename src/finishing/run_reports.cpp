/*
 * Decides at the end of a run which reports appear: a loop over the Summary and Error entries,
 * then the paperwork. Each pass puts template, data file and kind into the shared values before it
 * calls show(), because the window takes its request from there. One error guard spans all passes,
 * and results of earlier steps decide whether later ones run.
 */
#include "finishing/run_reports.h"

#include <optional>

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "finishing/text_reports.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "platform/report/report_registry.h"

namespace qm::finishing {

namespace {

// Asks for the first row only; the rows are not counted.
bool hasRow(db::Database& database, const char* table) {
    return database.query(std::string("SELECT * FROM ") + table).next();
}

}  // namespace

std::string templateInDataFolder(const std::string& setting, const std::string& dataFolder) {
    if (setting.find_first_of("\\/") != std::string::npos)
        return setting;
    // "Summary1.rpt" with the folder "C:/QM" gives "C:/QM/Summary1.rpt".
    return common::EndingSlash(dataFolder) + setting;
}

void ShowReports(RunReportsContext& context) {
    common::SharedValues& shared = context.shared;
    common::ErrorGuard guard(context.prompter, "ShowReports");
    const std::string data = common::EndingSlash(shared.DataFolder);
    const common::RegistryRoutines reports = common::RegistryRoutines::at(context.settings, common::kReports);
    TextReportContext text{shared, context.settings, context.prompter, context.viewer, context.now};

    // Stays empty when the open fails and the user ignores it. Both table reports are then
    // skipped, while the paperwork step, which needs only its file, can still run.
    std::optional<db::Database> database;
    guard.step(10, [&] { database.emplace(shared.DataFolder); });

    // The Summary and Error steps: the table must exist and have a row.
    struct RunReport {
        const char* table;
        const char* file;
        const char* useTextValue;
        const char* templateValue;
        const char* defaultTemplate;
        const char* kind;
        const char* textCode;
    };
    const RunReport runReports[] = {
        {"HIST_TMP", "HIST_TMP.dbf", "SumUseText", "SumTemplate", report::kSummaryTemplate, kKindSummary,
         kSummaryCode},
        {"ERRORS", "Errors.dbf", "ErrUseText", "ErrTemplate", report::kErrorTemplate, kKindError, kErrorCode},
    };
    // Summary uses the step numbers 20 to 22 and Error 30 to 32; the paperwork goes on from 40.
    int number = 20;
    for (const RunReport& step : runReports) {
        bool wanted = false;
        std::int32_t useText = 0;
        guard.step(number, [&] {
            // The file is looked for first, so a missing table skips the report quietly instead of
            // failing in the query.
            wanted = fs::findCaseBlind(shared.DataFolder, step.file).has_value() && database && hasRow(*database, step.table);
        });
        if (wanted) {
            guard.step(number + 1, [&] { useText = reports.getNumber(step.useTextValue, 0); });
            guard.step(number + 2, [&] {
                if (useText == 0) {
                    shared.ReportTemplate =
                        templateInDataFolder(reports.getText(step.templateValue, step.defaultTemplate), shared.DataFolder);
                    shared.ReportDataFile = data + step.file;
                    shared.ReportKind = step.kind;
                    context.window.show();
                } else {
                    MakeLowQualReport(step.textCode, text);
                }
            });
        }
        number += 10;
    }

    // The paperwork step.
    std::optional<std::filesystem::path> paperwork;
    guard.step(40, [&] { paperwork = fs::findCaseBlind(shared.DataFolder, "PWK.dbf"); });
    if (!paperwork)
        return;
    guard.step(41, [&] {
        shared.ReportTemplate = data + report::kPaperworkTemplate;
        if (fs::exists(shared.ReportTemplate)) {
            shared.ReportKind = kKindPaperwork;
            shared.ReportDataFile = data + "PWK.dbf";
            context.window.show();
        }
    });
    // Must follow the window step: show() returns when the window has closed, and until then the
    // report needs the table. A file that is already gone counts as done.
    guard.step(42, [&] {
        std::string error;
        if (fs::exists(*paperwork) && !fs::removeFile(*paperwork, &error))
            throw NumberedError(75, "Path/File access error: " + error);
    });
}

}  // namespace qm::finishing
