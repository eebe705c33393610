// The layouts of the explanation-of-benefits reports over ERADATA, with the
// adjustment and remark codes of ERAFOOTE as the sub-report.
//
//   ERA.rpt   one EOB: per check the payer and payee, per claim the patient
//             and the claim's amounts, its service lines with their amounts
//   ERAS.rpt  several EOBs: the same, each check on a page of its own
#pragma once

#include "platform/report/report_definition.h"

namespace qm::report {

ReportDefinition eraReport();
ReportDefinition erasReport();

}  // namespace qm::report
