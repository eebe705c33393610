// A test over the sample installation whose runs show their reports through
// the report window without its widget, and no text viewer.
#pragma once

#include <optional>

#include "finishing/run_reports.h"
#include "support/pipeline_run.h"

namespace qm::pipeline_testing {

class ReportingRunFixture : public RunFixture {
protected:
    using RunFixture::RunFixture;

    // The run's reports port, once the data folder is set.
    void openReports() {
        reportWindow_.emplace(shared_, store_, prompter_);
        reports_.emplace(finishing::RunReportsContext{shared_, store_, prompter_, *reportWindow_, textViewer_});
    }

    std::optional<WidgetlessReportWindow> reportWindow_;
    NoTextViewer textViewer_;
    std::optional<finishing::RunReportsPort> reports_;
};

}  // namespace qm::pipeline_testing
