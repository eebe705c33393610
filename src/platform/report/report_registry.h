// The report layouts the program knows, by template file name.
//
// A template path names a layout by its file name, without regard to letter
// case ("/data/summary1.RPT" is Summary1.rpt). The file itself must exist
// where the path says (the engine answers "template not found" otherwise),
// but its content is not read: the layout is ours. A name with no layout
// here is "template not found" too.
//
// ReportRegistry::standard() holds every layout the program has. The run
// reports, the claim history and the 997 detail report are there now; the
// remittance reports add theirs under the names below when their
// subsystems provide them (add()), and until then their names are unknown.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/report_definition.h"

namespace qm::report {

// Template names the program uses.
inline constexpr const char* kSummaryTemplate = "Summary1.rpt";  // the run's claims, HIST_TMP
inline constexpr const char* kErrorTemplate = "Error1.rpt";      // the run's errors, ERRORS
inline constexpr const char* kPaperworkTemplate = "PWK.rpt";     // paperwork attachments, PWK
inline constexpr const char* kHistoryTemplate = "Hxdbf1.rpt";    // claim history, TMPHXRPT
inline constexpr const char* k997Template = "997.rpt";           // 997 detail report, 997RPT
inline constexpr const char* kERATemplate = "ERA.rpt";           // one explanation of benefits, ERADATA + ERAFOOTE
inline constexpr const char* kERASTemplate = "ERAS.rpt";         // several explanations of benefits

class ReportRegistry {
public:
    // The layouts of this program.
    static ReportRegistry standard();

    // Adds a layout under its templateName, replacing one of the same name.
    void add(ReportDefinition definition);

    // The layout for a template path or bare name (its last component is
    // compared without regard to case; '/' and '\' both separate folders);
    // nullptr when none is known.
    const ReportDefinition* find(std::string_view templatePath) const;

    // The template names known, sorted.
    std::vector<std::string> names() const;

private:
    std::map<std::string, ReportDefinition> byKey_;  // key: the name upper-cased
};

// The file-name part of a template path: after the last '/' or '\'.
std::string templateFileName(std::string_view templatePath);

}  // namespace qm::report
