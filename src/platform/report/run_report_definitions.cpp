/*
 * Builds the layouts of a checking run as plain data, without opening a table. Each function fills
 * in a default ReportDefinition; the registry finds it by its template name, and the field names
 * must match columns of the data table, or the engine's run throws StructureConflict.
 */
#include "platform/report/run_report_definitions.h"

#include "platform/report/report_registry.h"

namespace qm::report {

ReportDefinition summaryReport() {
    ReportDefinition d;
    d.templateName = kSummaryTemplate;
    d.title = "Zararudoru Ririvo Summary Report";
    // A column may draw on several fields: the patient name comes from three here, while the error
    // report reads it ready-made from PTNAME.
    d.body.columns = {
        {"Patient Chart", {"CHARTNO"}, CellFormat::Text, 15},
        {"Patient Name", {"LNAME", "FNAME", "MINIT"}, CellFormat::PersonName, 25},
        {"Svc Date", {"DOS1"}, CellFormat::Date, 11},
        {"Procedure", {"PROCMOD"}, CellFormat::Text, 11},
        {"Charge", {"CHARGE"}, CellFormat::Money, 12, true},
    };
    d.body.group = ReportGroup{"CARRIER", "Carrier: "};
    d.body.countLabel = "Claims";
    return d;
}

ReportDefinition errorReport() {
    ReportDefinition d;
    d.templateName = kErrorTemplate;
    d.title = "Zararudoru Ririvo Error Report";
    d.body.columns = {
        {"Patient Chart", {"CHARTNO"}, CellFormat::Text, 15},
        {"Patient Name", {"PTNAME"}, CellFormat::Text, 25},
        {"Svc Date", {"DOS1"}, CellFormat::Date, 11},
        {"Procedure", {"PROCMOD"}, CellFormat::Text, 11},
        {"Error", {"R_CODE"}, CellFormat::Text, 12},
    };
    d.body.lines = {{"Reason: ", "REASON"}, {"Action: ", "ACTION"}};
    d.body.countLabel = "Errors";
    return d;
}

ReportDefinition paperworkReport() {
    ReportDefinition d;
    d.templateName = kPaperworkTemplate;
    d.title = "Zararudoru Ririvo Paperwork Report";
    // The column widths add up to 97, against 74 in the other two layouts, which the wider page
    // makes room for.
    d.landscape = true;
    d.body.columns = {
        {"Claim", {"CLM"}, CellFormat::Text, 14},
        {"Attachment Control No.", {"ACN"}, CellFormat::Text, 14},
        {"Provider NPI", {"NPI"}, CellFormat::Text, 11},
        {"Submitter", {"SUBMITTER"}, CellFormat::Text, 20},
        {"Submitter ID", {"SUB_ID"}, CellFormat::Text, 11},
        {"Contact", {"CONTACT"}, CellFormat::Text, 16},
        {"Phone", {"PHONE"}, CellFormat::Text, 11},
    };
    d.body.group = ReportGroup{"PAYER", "Payer: "};
    d.body.countLabel = "Attachments";
    return d;
}

}  // namespace qm::report
