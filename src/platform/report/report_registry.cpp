/*
 * Keeps report layouts by template file name, so that a caller holding a template path gets the
 * layout that stands for it. Both add and find pass the name through key, which makes lookups
 * blind to letter case.
 */
#include "platform/report/report_registry.h"

#include "platform/report/ack_report_definitions.h"
#include "platform/ascii.h"
#include "platform/report/run_report_definitions.h"

namespace qm::report {

namespace {

std::string key(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        c = ascii::upper(c);
    return out;
}

}  // namespace

// Cuts at either kind of slash; a path that ends in one gives an empty name, which find answers
// with null.
std::string templateFileName(std::string_view templatePath) {
    const std::size_t cut = templatePath.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? templatePath : templatePath.substr(cut + 1));
}

ReportRegistry ReportRegistry::standard() {
    ReportRegistry registry;
    registry.add(summaryReport());
    registry.add(errorReport());
    registry.add(paperworkReport());
    registry.add(ackDetailReport());
    return registry;
}

void ReportRegistry::add(ReportDefinition definition) {
    // The key is made before the definition is moved from. A second layout of the same name
    // replaces the first.
    std::string k = key(definition.templateName);
    byKey_.insert_or_assign(std::move(k), std::move(definition));
}

const ReportDefinition* ReportRegistry::find(std::string_view templatePath) const {
    const std::string name = templateFileName(templatePath);
    if (name.empty())
        return nullptr;
    const auto at = byKey_.find(key(name));
    return at == byKey_.end() ? nullptr : &at->second;
}

std::vector<std::string> ReportRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& [k, definition] : byKey_)
        out.push_back(definition.templateName);
    return out;
}

}  // namespace qm::report
