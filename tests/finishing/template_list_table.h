// A report template list table (SUM_RPTS, ERR_RPTS, HX_RPTS) with the rows a
// test gives, for the template list tests and the template editor's.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fixture_tables.h"

namespace qm::finishing::testing {

// The table `table` in `folder` with the rows given (REPORT_NM, DESCRIP).
inline void makeTemplateList(const std::filesystem::path& folder, const std::string& table,
                             const std::vector<std::pair<std::string, std::string>>& rows) {
    const std::filesystem::path csv = folder / (table + ".csv");
    {
        std::ofstream out(csv);
        out << "REPORT_NM:C:254,DESCRIP:C:80\n";
        for (const auto& [name, description] : rows)
            out << '"' << name << "\",\"" << description << "\"\n";
    }
    testsupport::makeTableFromCsv(csv, folder, table);
    std::filesystem::remove(csv);
}

}  // namespace qm::finishing::testing
