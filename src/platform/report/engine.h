// The report engine as the report window drives it: the template, its data
// tables, where the output goes, and a run that answers 0 or a failure
// number (engine_errors.h). Settings are made first, then run() produces the
// report at the destination.
#pragma once

#include <string>

namespace qm::report {

enum class Destination : int { Window = 0, Printer = 1, File = 2 };

class Engine {
public:
    virtual ~Engine() = default;

    // The template path (the report file name). Selects the main report again.
    virtual void setReportFileName(const std::string& templatePath) = 0;
    // Data file 0 of the report or sub-report selected now.
    virtual void setDataFile(const std::string& dataFile) = 0;
    // The name of sub-report n of the template; "" when it has none.
    virtual std::string subreportName(int n) = 0;
    // Selects the sub-report the following data-file setting applies to; ""
    // selects the main report. An unknown name throws EngineError.
    virtual void selectSubreport(const std::string& name) = 0;
    // The report's title; "" when the template is not known.
    virtual std::string reportTitle() = 0;

    virtual void setDestination(Destination destination) = 0;
    // The file a run to Destination::File writes (rich text).
    virtual void setPrintFileName(const std::string& path) = 0;

    // Produces the report at the destination: 0, or a failure number. Throws
    // StructureConflict when the template and the data do not fit together.
    virtual int run() = 0;

    // Shows the report in the window again, filling it (after a resize).
    // Runs the report into the window when it has not been shown there yet.
    // The result is not reported.
    virtual void showAgain() = 0;
};

}  // namespace qm::report
