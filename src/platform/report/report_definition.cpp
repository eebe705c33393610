/*
 * Gathers the names of the data columns a section reads, which readTable checks against the table
 * before it queries any rows.
 */
#include "platform/report/report_definition.h"

namespace qm::report {

std::vector<std::string> ReportSection::fieldsUsed() const {
    std::vector<std::string> out;
    auto add = [&out](const std::string& field) {
        if (!field.empty())
            out.push_back(field);
    };
    // The result keeps repeats, so a field used as both break field and heading line appears
    // twice.
    for (const std::optional<ReportGroup>* level : {&group, &subgroup}) {
        if (!*level)
            continue;
        add((*level)->field);
        for (const ReportLine& line : (*level)->lines)
            add(line.field);
        for (const std::string& field : (*level)->breakFields)
            add(field);
    }
    for (const ReportColumn& column : columns)
        for (const std::string& field : column.fields)
            add(field);
    for (const ReportLine& line : lines)
        add(line.field);
    add(headingOnlyField);
    return out;
}

}  // namespace qm::report
