#include "platform/report/template_files.h"

#include <stdexcept>

#include "platform/fs/fs.h"

namespace qm::report {

std::string templateFileText(const ReportDefinition& definition) {
    return "Quillmark report layout: " + definition.templateName + " (" + definition.title + ")\r\n";
}

std::vector<std::string> installTemplateFiles(const std::filesystem::path& folder, const ReportRegistry& registry) {
    std::vector<std::string> written;
    for (const std::string& name : registry.names()) {
        if (fs::findCaseBlind(folder, name))
            continue;
        std::string error;
        if (!fs::writeFile(folder / name, templateFileText(*registry.find(name)), false, &error))
            throw std::runtime_error("Cannot write the report template " + (folder / name).string() + ": " + error);
        written.push_back(name);
    }
    return written;
}

}  // namespace qm::report
