// The layout of the 997 detail report.
//
//   997.rpt  the errors a 997 acknowledgment reports (997RPT), grouped by
//            batch: per error the claim, patient, payer, segment position and
//            name, element and field name, the value sent and the error text,
//            with the sent segment beneath
#pragma once

#include "platform/report/report_definition.h"

namespace qm::report {

ReportDefinition ackDetailReport();

}  // namespace qm::report
