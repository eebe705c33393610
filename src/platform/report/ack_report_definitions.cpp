/*
 * Describes the 997 detail report as plain data: nine columns per error, three lines beneath, and
 * a group for each claim batch.
 */
#include "platform/report/ack_report_definitions.h"

#include "platform/report/report_registry.h"

namespace qm::report {

ReportDefinition ackDetailReport() {
    ReportDefinition d;
    d.templateName = k997Template;
    d.title = "997 Acknowledgement Detail Report";
    d.landscape = true;
    // Each entry gives the heading, the data column to read, the format and the width. The data
    // names must match the data table, since a missing column is a structure conflict.
    d.body.columns = {
        {"Claim", {"BILLNO"}, CellFormat::Text, 10},
        {"Patient", {"PT_NAME"}, CellFormat::Text, 16},
        {"Payer", {"CARRIER"}, CellFormat::Text, 14},
        {"Position", {"SEGPOS"}, CellFormat::Number, 6},
        {"Segment", {"SEGNAME"}, CellFormat::Text, 16},
        {"Element", {"ELEMENT_ID"}, CellFormat::Text, 8},
        {"Field", {"FLDNAME"}, CellFormat::Text, 16},
        {"Value Sent", {"FLDVALUE"}, CellFormat::Text, 12},
        {"Error", {"ERRDESC"}, CellFormat::Text, 20},
    };
    d.body.lines = {{"Segment sent: ", "SEGVALUE"}, {"Interchange from ", "SENDERID"}, {"Run: ", "TESTPROD"}};
    ReportGroup batch{"BATCH", "Claim Batch: "};
    // An acknowledgment that arrived cut short says so first.
    ReportLine incomplete{"", "ACK_NOTE", CellFormat::Text, true};
    // A batch whose ACK_NOTE is empty gets no line here.
    incomplete.omitWhenEmpty = true;
    batch.lines = {incomplete};
    d.body.group = batch;
    d.body.countLabel = "Errors";
    return d;
}

}  // namespace qm::report
