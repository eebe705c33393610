// The report window's messages: a failed run's box and the outdated-format text.
#include "finishing/report_window.h"

#include "platform/report/engine_errors.h"

namespace qm::finishing {

namespace {
constexpr const char* kLineBreak = "\r\n";
}

std::optional<EngineFailureBox> engineFailureBox(int number, const std::string& reportTemplate,
                                                 const std::string& dataFile) {
    // Tested first: the caller takes nullopt as "show nothing" and closes the window all the same.
    if (number == report::kRequestCancelled)
        return std::nullopt;
    EngineFailureBox box;
    box.title = kEngineFailureTitle;
    // A missing template shows the engine's text alone, without the lead, the number or an icon.
    if (number == report::kTemplateNotFound) {
        box.text = report::engineErrorText(number);
        box.icon = dlg::Icon::None;
        return box;
    }
    box.icon = dlg::Icon::Critical;
    box.text = kEngineFailureLead + std::to_string(number) + kLineBreak;
    // A number without a text gives null, which must not be appended; the box then ends after the
    // line with the number.
    if (const char* text = report::engineErrorText(number))
        box.text += text;
    // This failure turns on a file name, so the box adds the two names the engine was given.
    if (number == report::kInvalidFileName)
        box.text += std::string(kLineBreak) + "Report Name: " + reportTemplate + kLineBreak + "Data File: " + dataFile;
    return box;
}

std::string outdatedFormatText(const std::string& dataFile, const std::string& reportTemplate,
                               const std::string& modified) {
    // The std::string around the literal makes the chain a string concatenation; two character
    // pointers cannot be added.
    return std::string(
               "There was a structure conflict, or automation error, in the report format you were attempting to "
               "use and the data file it was reporting on. This usually occurs as a result of an outdated report "
               "file. You should make sure the *.rpt file you are using is the most current version available.") +
           kLineBreak + "The Data File You are using:" + kLineBreak + dataFile + kLineBreak +
           "The Report File You attempted to use:" + kLineBreak + reportTemplate + kLineBreak +
           "The Modification Date of the Report File:" + kLineBreak + modified;
}

}  // namespace qm::finishing
