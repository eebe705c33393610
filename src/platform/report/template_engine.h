// The report engine over this program's layouts: finds the layout by the
// template's file name (ReportRegistry), fills it from the data table(s) at
// each run, and hands the result to its destination: the window and the
// printer through a ReportOutput (drawn by the user interface), a file as
// rich text, written owner-only.
//
// A run answers:
//   20504  the template file does not exist, or no layout has its name
//   20507  a data file is missing or names no table
//   20533  a data table cannot be read
//   20514  the print file exists already (a saved report never replaces one)
//   20529 / 20530  the print file could not be written (disk full / other)
//   what the ReportOutput answers for the window and the printer
// and throws StructureConflict when the data table lacks a column the layout
// reads.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/report/engine.h"
#include "platform/report/filled_report.h"
#include "platform/report/report_registry.h"

namespace qm::report {

// Where a filled report is shown and printed; 0 or a failure number.
class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    virtual int preview(const FilledReport& report) = 0;
    virtual int print(const FilledReport& report) = 0;
};

class TemplateEngine : public Engine {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    TemplateEngine(const ReportRegistry& registry, ReportOutput& output,
                   Clock now = [] { return std::chrono::system_clock::now(); });

    void setReportFileName(const std::string& templatePath) override;
    void setDataFile(const std::string& dataFile) override;
    std::string subreportName(int n) override;
    void selectSubreport(const std::string& name) override;
    std::string reportTitle() override;
    void setDestination(Destination destination) override;
    void setPrintFileName(const std::string& path) override;
    int run() override;
    void showAgain() override;

    // The report as the last run filled it (nullptr before a successful fill).
    const FilledReport* lastReport() const { return filled_ ? &*filled_ : nullptr; }

private:
    const ReportDefinition* definition() const;
    int fill();

    const ReportRegistry& registry_;
    ReportOutput& output_;
    Clock now_;
    std::string template_;
    std::string dataFile_;
    std::string subDataFile_;
    bool subSelected_ = false;
    Destination destination_ = Destination::Window;
    std::string printFile_;
    std::optional<FilledReport> filled_;
    bool shownInWindow_ = false;
};

// The day of a moment as the reports print it, in local time: 6/7/2010.
std::string printedOnText(std::chrono::system_clock::time_point moment);

}  // namespace qm::report
