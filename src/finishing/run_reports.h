// ShowReports: the reports at the end of a checking run, in this order.
//
//   1. Summary, when HIST_TMP.dbf exists and has a row: SumUseText 0 (the
//      default) shows the report window with the template of SumTemplate
//      (default "Summary1.rpt"; a name without a folder is taken in the data
//      folder), HIST_TMP.dbf and kind "Summary"; any other value writes the
//      plain-text report "SR".
//   2. Error, when Errors.dbf exists and has a row: the same with ErrUseText,
//      ErrTemplate (default "Error1.rpt"), Errors.dbf, kind "Error", text "ER".
//   3. Paperwork, when PWK.dbf exists: when PWK.rpt is in the data folder the
//      report window shows it over PWK.dbf, kind "PWK"; then PWK.dbf is
//      deleted (also without PWK.rpt), so the next run starts a new table.
//
// Settings are read under the Reports key. Each report window is modal: the
// next report comes when it has closed. HIST_TMP.dbf and Errors.dbf stay.
// Failures show the common error box for "ShowReports": Abort leaves at once
// (later reports are not produced and PWK.dbf stays), Retry repeats the step,
// Ignore goes on with the next one. A missing table skips its step silently.
#pragma once

#include <functional>
#include <string>

#include "batch/ports.h"
#include "common/date_time.h"
#include "common/shared_values.h"
#include "finishing/report_request.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::finishing {

struct RunReportsContext {
    common::SharedValues& shared;
    reg::Store& settings;
    dlg::Prompter& prompter;
    ReportWindow& window;
    TextReportViewer& viewer;
    std::function<common::DateTime()> now = [] { return common::DateTime::now(); };
};

void ShowReports(RunReportsContext& context);

// A template setting as the report window gets it: a bare file name (no '\'
// or '/') joined to the data folder, anything else unchanged.
std::string templateInDataFolder(const std::string& setting, const std::string& dataFolder);

// The batch driver's run-reports port.
class RunReportsPort : public batch::RunReports {
public:
    explicit RunReportsPort(RunReportsContext context) : context_(std::move(context)) {}
    void ShowReports() override { finishing::ShowReports(context_); }

private:
    RunReportsContext context_;
};

}  // namespace qm::finishing
