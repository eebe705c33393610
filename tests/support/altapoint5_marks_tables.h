// The AltaPoint 5 practice tables a run's marks write, empty: the bills
// (PR11) and the billing history (PR24; `reportColumns` adds the report
// code and notes of AltaPoint 6's form).
#pragma once

#include <vector>

#include "platform/db/database.h"

namespace qm::testsupport {

inline void makeAltaPoint5MarksTables(db::Database& practice, bool reportColumns = false) {
    using FT = dbf::FieldType;
    practice.createTable("PR11", {{"INVOICE", FT::Numeric, 11, 0}, {"PENDING", FT::Character, 1, 0},
                                  {"PRINT_FLAG", FT::Character, 1, 0}, {"FLAG1", FT::Numeric, 1, 0},
                                  {"INS1_RESUB", FT::Numeric, 1, 0}, {"FLAG2", FT::Numeric, 1, 0},
                                  {"FLAG3", FT::Numeric, 1, 0}, {"INS1_DATE", FT::Date, 8, 0},
                                  {"INS1_STAT", FT::Character, 1, 0}});
    std::vector<dbf::FieldDef> history = {{"INVOICE", FT::Numeric, 11, 0}, {"BATCH", FT::Numeric, 6, 0},
                                          {"METHOD", FT::Character, 20, 0}, {"DATE", FT::Date, 8, 0}};
    if (reportColumns) {
        history.push_back({"RPT_CODE", FT::Character, 20, 0});
        history.push_back({"NOTES", FT::Character, 60, 0});
    }
    practice.createTable("PR24", history);
}

}  // namespace qm::testsupport
