/*
 * Describes the claim history report as plain data: one row per claim, grouped by carrier and
 * counted under the label Claims.
 */
#include "platform/report/history_report_definitions.h"

#include "platform/report/report_registry.h"

namespace qm::report {

ReportDefinition historyReport() {
    ReportDefinition d;
    d.templateName = kHistoryTemplate;
    d.title = "Zararudoru Ririvo History Report";
    d.landscape = true;
    // The patient name is put together from three data columns, so these nine printed columns read
    // eleven; the group below needs CARRIER as well.
    d.body.columns = {
        {"Chart", {"CHARTNO"}, CellFormat::Text, 13},
        {"Patient Name", {"LNAME", "FNAME", "MINIT"}, CellFormat::PersonName, 22},
        {"DOS", {"DOS1"}, CellFormat::Date, 10},
        {"CPT", {"PROCMOD"}, CellFormat::Text, 10},
        {"Dx1", {"DXCODE1"}, CellFormat::Text, 7},
        {"Provider", {"PROVIDER"}, CellFormat::Text, 20},
        {"Sent", {"DATE_SENT"}, CellFormat::Date, 10},
        {"Claim File", {"ELEXFXD"}, CellFormat::Text, 12},
        {"Charge", {"CHARGE"}, CellFormat::Money, 10, true},
    };
    d.body.group = ReportGroup{"CARRIER", "Carrier: "};
    d.body.countLabel = "Claims";
    return d;
}

}  // namespace qm::report
