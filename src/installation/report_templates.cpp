/*
 * Gathers the paths where report templates are expected, from the registry's own names, the two
 * run report settings and the template lists in the database, then has a file installed for each
 * path the registry knows a layout for. A target that fails adds a line of text to the outcome
 * instead of ending the run, and those lines become the message shown to the user.
 */
#include "installation/report_templates.h"

#include <exception>
#include <optional>
#include <set>

#include "common/registry_routines.h"
#include "finishing/report_templates.h"
#include "finishing/report_window.h"
#include "finishing/run_reports.h"
#include "platform/db/database.h"
#include "platform/report/template_files.h"

namespace qm::installation {

namespace {

// The template settings of the run reports and their defaults.
struct TemplateSetting {
    const char* value;
    const char* defaultName;
};
constexpr TemplateSetting kTemplateSettings[] = {
    {"SumTemplate", report::kSummaryTemplate},
    {"ErrTemplate", report::kErrorTemplate},
};

}  // namespace

std::vector<std::string> reportTemplateTargets(reg::Store& store, const std::filesystem::path& dataFolder,
                                               const report::ReportRegistry& registry) {
    const std::string data = dataFolder.string();
    std::vector<std::string> targets;
    std::set<std::string> seen;
    // Keeps the first occurrence of each path in the order found. Paths are compared as exact
    // text, so two spellings that differ only in case both stay.
    auto add = [&](const std::string& path) {
        if (!path.empty() && seen.insert(path).second)
            targets.push_back(path);
    };
    for (const std::string& name : registry.names())
        add((dataFolder / name).string());

    const auto reports = common::RegistryRoutines::at(store, common::kReports);
    for (const TemplateSetting& setting : kTemplateSettings) {
        const std::string value = reports.getText(setting.value, setting.defaultName);
        add(finishing::resolveReportTemplate(finishing::templateInDataFolder(value, data), data));
    }

    // Declared outside the try block so that the open database lives on for the list queries
    // below.
    std::optional<db::Database> database;
    try {
        database.emplace(dataFolder);
    } catch (const std::exception&) {
        return targets;  // the start-up's other steps report a data folder that cannot be opened
    }
    for (const finishing::TemplateListKind& kind : finishing::templateListKinds()) {
        // Caught per list: paths added before a failure stay, and the next list is still read.
        try {
            if (!database->tableExists(kind.table))
                continue;
            db::Rows rows = database->query(std::string("SELECT REPORT_NM FROM ") + kind.table);
            while (rows.next())
                add(finishing::listedTemplatePath(rows.text(0), data));
        } catch (const std::exception&) {
            // A list that cannot be read is the template editor's to report.
        }
    }
    return targets;
}

TemplateInstallOutcome installReportTemplates(reg::Store& store, const std::filesystem::path& dataFolder,
                                              const report::ReportRegistry& registry) {
    TemplateInstallOutcome outcome;
    for (const std::string& target : reportTemplateTargets(store, dataFolder, registry)) {
        if (!registry.find(target))
            continue;  // no layout of that name: nothing to write
        // Where folders are parted by slashes, a backslash is an ordinary character, so C:\Forms\A
        // would name one odd file in the current folder. Such a path, or a relative one, becomes a
        // failure before anything is written.
        if (target.find('\\') != std::string::npos || !std::filesystem::path(target).is_absolute()) {
            outcome.failures.push_back("Cannot write the report template " + target + ": it is not a full path of this computer");
            continue;
        }
        try {
            // A false result is recorded neither as written nor as a failure.
            if (report::installTemplateFile(target, registry))
                outcome.written.push_back(target);
        } catch (const std::exception& e) {
            outcome.failures.push_back(e.what());
        }
    }
    return outcome;
}

// Adds one line per failure between fixed texts, which appear even when there are no failures.
std::string templateInstallFailureText(const TemplateInstallOutcome& outcome) {
    std::string text = "Quillmark could not write these report template files:\r\n";
    for (const std::string& failure : outcome.failures)
        text += "\r\n" + failure;
    text +=
        "\r\n\r\nThe reports that use them cannot be shown until the files are there. Check the report "
        "template settings and the folders they name, then start Quillmark again.";
    return text;
}

}  // namespace qm::installation
