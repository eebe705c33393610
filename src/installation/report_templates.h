// The report template files of an installation. The run reports and the
// template lists name their templates by path: the Summary and Error
// settings under the Reports key (a bare name lies in the data folder), the
// paperwork template in the data folder, and the rows of SUM_RPTS, ERR_RPTS
// and HX_RPTS ("%\Name.rpt" for the data folder). At start-up every template
// file of a layout the program has is written where those point when it is
// missing; a file already there, in any letter case, is kept as it is.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/report/report_registry.h"

namespace qm::installation {

struct TemplateInstallOutcome {
    std::vector<std::string> written;   // the paths written
    std::vector<std::string> failures;  // one line per file that could not be written: path and reason
};

// The paths the settings and the template lists point at, the data folder's
// own templates first, each once.
std::vector<std::string> reportTemplateTargets(reg::Store& store, const std::filesystem::path& dataFolder,
                                               const report::ReportRegistry& registry);

// Writes the missing template files of those paths whose file name is a
// layout of the registry. A path that is not a full path of this system
// cannot be written and is a failure; a template list that cannot be read
// adds nothing.
TemplateInstallOutcome installReportTemplates(reg::Store& store, const std::filesystem::path& dataFolder,
                                              const report::ReportRegistry& registry);

inline constexpr const char* kTemplateInstallTitle = "Report Templates";
// The message for the files that could not be written.
std::string templateInstallFailureText(const TemplateInstallOutcome& outcome);

}  // namespace qm::installation
