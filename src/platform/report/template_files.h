// The template files of the data folder. The engine needs a template file to
// exist where its path points (so that a user can still pick, list and remove
// templates as files), but reads nothing from it: the layout comes from the
// registry. A new installation gets one small file per layout.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/report/report_registry.h"

namespace qm::report {

// The content written into a template file: one line naming the layout.
std::string templateFileText(const ReportDefinition& definition);

// Writes the template file `file` names when its file name is a layout of the
// registry and its folder holds no file of that name in any letter case
// (nothing is replaced). True when it was written. Throws std::runtime_error
// when it cannot be written (the folder missing included).
bool installTemplateFile(const std::filesystem::path& file, const ReportRegistry& registry);

// Writes the template file of every layout in the registry that `folder`
// lacks (a file of that name in any letter case counts as there; nothing is
// replaced). Returns the names written. Throws std::runtime_error when a file
// cannot be written.
std::vector<std::string> installTemplateFiles(const std::filesystem::path& folder, const ReportRegistry& registry);

}  // namespace qm::report
