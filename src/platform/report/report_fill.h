// Filling a report layout from its data table(s).
//
// The data file is the full path of a dBase table (its name is found in its
// folder without regard to letter case). Rows come in the table's stored
// order; a grouped section orders them by the group field first (text
// compared without regard to case, empty values first), keeping the stored
// order within a group.
//
// Failures: a data file that does not exist or names no table throws
// EngineError kInvalidFileName; a table that cannot be read throws
// EngineError kUnableToOpenDatabase; a table that lacks a column the layout
// reads throws StructureConflict (the template and the data do not fit).
#pragma once

#include <string>

#include "platform/report/filled_report.h"
#include "platform/report/report_definition.h"

namespace qm::report {

// `printedOn` is the date text shown as the day the report was made.
FilledReport fillReport(const ReportDefinition& definition, const std::string& dataFile,
                        const std::string& subDataFile, const std::string& printedOn);

FilledSection fillSection(const ReportSection& section, const std::string& dataFile);

// The cell texts, as fillSection writes them (exposed for the tests and the
// other renderers):
std::string shortDateText(const std::string& isoDate);  // "2010-06-07" -> "6/7/2010"; other text as given
std::string moneyText(double value);                    // 1234.5 -> "$1,234.50", -5 -> "($5.00)"
std::string numberText(double value);                   // 125.5 -> "125.5", 100 -> "100"

}  // namespace qm::report
