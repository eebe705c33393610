/*
 * Runs a report: finds the layout, fills it from the data files and hands the result to the
 * window, the printer or a file. The template is set first, since setting it returns the selection
 * to the main report, and setDataFile writes to whichever of main report and sub-report is
 * selected. The filled report is kept after a run, so showAgain can preview it without reading the
 * tables again.
 */
#include "platform/report/template_engine.h"

#include <ctime>
#include <filesystem>

#include "platform/fs/fs.h"
#include "platform/report/engine_errors.h"
#include "platform/report/report_fill.h"
#include "platform/report/rtf_writer.h"

namespace qm::report {

std::string printedOnText(std::chrono::system_clock::time_point moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // tm_mon counts from 0 and tm_year from 1900: 5, 7 and 110 give 6/7/2010.
    return std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" +
           std::to_string(local.tm_year + 1900);
}

// Keeps references to the registry and the output, so both must outlive the engine.
TemplateEngine::TemplateEngine(const ReportRegistry& registry, ReportOutput& output, Clock now)
    : registry_(registry), output_(output), now_(std::move(now)) {}

void TemplateEngine::setReportFileName(const std::string& templatePath) {
    template_ = templatePath;
    subSelected_ = false;
    filled_.reset();
    shownInWindow_ = false;
}

void TemplateEngine::setDataFile(const std::string& dataFile) {
    (subSelected_ ? subDataFile_ : dataFile_) = dataFile;
    filled_.reset();
}

const ReportDefinition* TemplateEngine::definition() const {
    return registry_.find(template_);
}

std::string TemplateEngine::subreportName(int n) {
    const ReportDefinition* known = definition();
    if (n != 0 || known == nullptr || !known->subreport)
        return {};
    return known->subreport->name;
}

// An empty name returns to the main report. An unknown name throws before the flag changes, so the
// earlier selection stands.
void TemplateEngine::selectSubreport(const std::string& name) {
    if (name.empty()) {
        subSelected_ = false;
        return;
    }
    const ReportDefinition* known = definition();
    if (known == nullptr || !known->subreport || known->subreport->name != name)
        throw EngineError(kUnableToLoadReport, "The report has no sub-report named " + name + ".");
    subSelected_ = true;
}

std::string TemplateEngine::reportTitle() {
    const ReportDefinition* known = definition();
    return known == nullptr ? std::string() : known->title;
}

void TemplateEngine::setDestination(Destination destination) {
    destination_ = destination;
}

void TemplateEngine::setPrintFileName(const std::string& path) {
    printFile_ = path;
}

int TemplateEngine::fill() {
    const ReportDefinition* known = definition();
    const std::filesystem::path file = fs::resolveCaseBlind(std::filesystem::path(template_));
    if (known == nullptr || template_.empty() || !fs::exists(file) || fs::isFolder(file))
        return kTemplateNotFound;
    try {
        // filled_ is set only once fillReport has returned. An EngineError becomes a number; other
        // exceptions pass on to the caller.
        filled_ = fillReport(*known, dataFile_, subDataFile_, printedOnText(now_()));
    } catch (const EngineError& error) {
        return error.number();
    }
    return 0;
}

int TemplateEngine::run() {
    // Cleared first, so lastReport gives nullptr after a failed fill rather than the previous
    // run's report.
    filled_.reset();
    if (const int failure = fill(); failure != 0)
        return failure;
    switch (destination_) {
    case Destination::Window: {
        const int result = output_.preview(*filled_);
        shownInWindow_ = result == 0;
        return result;
    }
    case Destination::Printer:
        return output_.print(*filled_);
    case Destination::File:
        if (printFile_.empty())
            return kFileIoError;
        return writeRtf(*filled_, printFile_);
    }
    return kNoPrintDestination;
}

void TemplateEngine::showAgain() {
    if (shownInWindow_)
        return;  // the window's layout keeps the shown report filling it
    try {
        if (!filled_ && fill() != 0)
            return;
        shownInWindow_ = output_.preview(*filled_) == 0;
    } catch (const std::exception&) {
        // A re-run on resize reports nothing.
    }
}

}  // namespace qm::report
