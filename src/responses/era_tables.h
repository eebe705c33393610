// The remittance report tables: ERADATA (one row per
// service line of every claim payment of an 835, or per claim without lines)
// and ERAFOOTE (the adjustment and remark codes met, with their texts), and
// the report request that shows them.
#pragma once

#include <filesystem>

#include "common/shared_values.h"
#include "common/tables/table_def.h"
#include "finishing/report_request.h"
#include "platform/dialogs/prompter.h"

namespace qm::responses {

const common::tables::TableDef& ERADATA();   // ERADATA.dbf, 51 columns
const common::tables::TableDef& ERAFOOTE();  // ERAFOOTE.dbf (+ .dbt): REM_CODE, REM_DEF memo

// Names "ERAS.rpt" (several EOBs) or "ERA.rpt" of the data folder,
// ERADATA.dbf and ERAFOOTE.dbf of `tables` (the run's own folder) and kind
// "ERA" in the report request, then shows the report window modally. Errors
// go to the error box "in ShowERAReport".
void ShowERAReport(bool multiple, const std::filesystem::path& tables, common::SharedValues& shared,
                   dlg::Prompter& prompter, finishing::ReportWindow& window);

inline constexpr const char* kEraSingleTemplate = "ERA.rpt";
inline constexpr const char* kEraMultipleTemplate = "ERAS.rpt";

}  // namespace qm::responses
