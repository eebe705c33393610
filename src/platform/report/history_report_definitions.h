// The layout of the claim history report.
//
//   Hxdbf1.rpt  the history rows of the list (TMPHXRPT), grouped by carrier,
//               with the line count and charge total per carrier and for
//               the report
#pragma once

#include "platform/report/report_definition.h"

namespace qm::report {

ReportDefinition historyReport();

}  // namespace qm::report
