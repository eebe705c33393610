#include "platform/report/remittance_report_definitions.h"

#include "platform/report/report_registry.h"

namespace qm::report {
namespace {

ReportDefinition eobReport(const char* templateName, bool pagePerCheck) {
    ReportDefinition d;
    d.templateName = templateName;
    d.title = "Explanation of Benefits";
    d.landscape = true;
    // A check is its number (TRN02) with its payer (TRN03 and the payer's
    // name), its date (BPR16) and its payee (N1*PE), as the ERA window's
    // summary counts it: two payers' checks of one number, one payer's of
    // two dates or to two payees, are two checks.
    ReportGroup check{"CHECKNUM", "Check Number: "};
    check.breakFields = {"PAYER", "PAYER_ID", "CHK_DATE", "PRAC_NAME", "PRAC_ID"};
    ReportLine incomplete{"", "EOB_NOTE", CellFormat::Text, true};
    incomplete.omitWhenEmpty = true;
    ReportLine adjustment{"Provider Adjustment: ", "PLB", CellFormat::Text};
    adjustment.everyRowOfGroup = true;
    check.lines = {
        // A check whose remittance arrived cut short says so first.
        incomplete,
        {"Check Amount: ", "CHK_AMT", CellFormat::Money},
        {"Check Date: ", "DATE_EOB", CellFormat::Date},
        {"Payer: ", "PAYER"},
        {"Payer Address: ", "PYR_ADD"},
        {"Payer City: ", "PYR_CITY"},
        {"Payer State: ", "PYR_STATE"},
        {"Payer Zip: ", "PYR_ZIP"},
        {"Payer Contact: ", "PYR_CONT"},
        {"Payer Phone: ", "PYR_PHONE"},
        {"Payee: ", "PRAC_NAME"},
        {"Payee ID Type: ", "PRACIDTYPE"},
        {"Payee ID: ", "PRAC_ID"},
        {"Payee Address: ", "PRAC_ADD"},
        {"Payee City: ", "PRAC_CITY"},
        {"Payee State: ", "PRAC_STATE"},
        {"Payee Zip: ", "PRAC_ZIP"},
        // Every provider adjustment of the check, each on a row of its own.
        adjustment,
    };
    check.newPage = pagePerCheck;
    ReportGroup claim{"PAT_CHART", "Patient Account: "};
    claim.lines = {
        {"Patient: ", "PAT_NAME"},
        {"Patient ID: ", "PAT_HIC"},
        {"Insured: ", "SBR_NAME"},
        {"Insured ID: ", "SBR_ID"},
        {"Payer Claim Number: ", "PAT_ICN"},
        {"Claim Type: ", "INS_TYPE"},
        {"Claim Billed: ", "CLM_BILLED", CellFormat::Money},
        {"Claim Paid: ", "CLM_PAID", CellFormat::Money},
        {"Patient Responsibility: ", "CLM_PTRESP", CellFormat::Money},
        {"Claim Adjustment: ", "CLM_ADJ", CellFormat::Money},
        {"Claim Adjustment Code: ", "CLMADJCD"},
        {"Claim Remarks: ", "CLM_REM"},
        {"Rendering Provider: ", "RENDPRVID"},
        {"Crossover Payer: ", "XOVER"},
    };
    // Each claim payment is a claim of its own, also where a reversal and
    // its corrected claim share the account number: its own figures tell
    // them apart. The claim's running sums are not repeated in its heading
    // (they are taken from its first row); the group's total line sums its
    // lines.
    claim.breakFields = {"PAT_ICN", "INS_TYPE", "CLM_BILLED", "CLM_PAID", "CLM_PTRESP"};
    d.body.group = check;
    d.body.subgroup = claim;
    d.body.columns = {
        {"Svc Date", {"DOS"}, CellFormat::Date, 10},
        {"POS", {"POS"}, CellFormat::Text, 5},
        {"Procedure", {"CPT"}, CellFormat::Text, 9},
        {"Units", {"UNITS"}, CellFormat::Number, 5},
        {"Billed", {"BILLED"}, CellFormat::Money, 10, true},
        {"Allowed", {"ALLOWED"}, CellFormat::Money, 10, true},
        {"Deductible", {"DEDUCT"}, CellFormat::Money, 10, true},
        {"Coinsurance", {"COINS"}, CellFormat::Money, 11, true},
        {"Write-off", {"WRITEOFF"}, CellFormat::Money, 10, true},
        {"Pt. Paid", {"PTPAID"}, CellFormat::Money, 9, true},
        {"Paid", {"PRV_PAID"}, CellFormat::Money, 10, true},
        {"Adjustment", {"DETAILADJ"}, CellFormat::Text, 14},
    };
    d.body.countLabel = "Service Lines";
    // The rows of the provider adjustments belong to their check, not to a claim.
    d.body.headingOnlyField = "PLB";
    ReportSection codes;
    codes.name = "Codes";
    codes.title = "Adjustment and Remark Codes";
    codes.columns = {
        {"Code", {"REM_CODE"}, CellFormat::Text, 12},
        {"Description", {"REM_DEF"}, CellFormat::Text, 88},
    };
    d.subreport = codes;
    return d;
}

}  // namespace

ReportDefinition eraReport() { return eobReport(kERATemplate, false); }
ReportDefinition erasReport() { return eobReport(kERASTemplate, true); }

}  // namespace qm::report
