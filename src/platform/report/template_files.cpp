/*
 * Puts a one-line file into a folder for registry layouts that have none there. The bulk call
 * hands each registry name to the single-file call, which decides whether to write.
 */
#include "platform/report/template_files.h"

#include <stdexcept>

#include "platform/fs/fs.h"

namespace qm::report {

std::string templateFileText(const ReportDefinition& definition) {
    return "Quillmark report layout: " + definition.templateName + " (" + definition.title + ")\r\n";
}

bool installTemplateFile(const std::filesystem::path& file, const ReportRegistry& registry) {
    const std::string name = file.filename().string();
    const ReportDefinition* definition = registry.find(name);
    if (!definition)
        return false;
    const std::filesystem::path folder = file.parent_path();
    // Looked up without regard to case, so a summary1.RPT already there keeps Summary1.rpt from
    // being added beside it.
    if (fs::findCaseBlind(folder, name))
        return false;
    if (!fs::isFolder(folder))
        throw std::runtime_error("Cannot write the report template " + file.string() + ": the folder " +
                                 folder.string() + " does not exist");
    std::string error;
    if (!fs::writeFile(file, templateFileText(*definition), false, &error))
        throw std::runtime_error("Cannot write the report template " + file.string() + ": " + error);
    return true;
}

// A failure part-way throws, and the files already written stay; a second call skips those and
// goes on with the rest.
std::vector<std::string> installTemplateFiles(const std::filesystem::path& folder, const ReportRegistry& registry) {
    std::vector<std::string> written;
    for (const std::string& name : registry.names())
        if (installTemplateFile(folder / name, registry))
            written.push_back(name);
    return written;
}

}  // namespace qm::report
