// The layouts of a checking run's reports.
//
//   Summary1.rpt  the run's claims (HIST_TMP), grouped by carrier, with the
//                 claim count and charge total per carrier and for the run
//   Error1.rpt    the run's errors, exclusions and actions (ERRORS), one
//                 row per entry with its reason and action beneath
//   PWK.rpt       the claims that need a paperwork attachment (PWK),
//                 grouped by payer
#pragma once

#include "platform/report/report_definition.h"

namespace qm::report {

ReportDefinition summaryReport();
ReportDefinition errorReport();
ReportDefinition paperworkReport();

}  // namespace qm::report
