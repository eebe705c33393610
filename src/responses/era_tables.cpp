/*
 * Defines the layout of the two report tables and requests the report that shows them. ERADATA and
 * ERAFOOTE return definitions whose file names ShowERAReport joins to the folder it is given, so
 * the tables have to stand there under those names when the report is shown. The request travels
 * through the shared values, and showing the window comes last.
 */
#include "responses/era_tables.h"

#include "common/error_guard.h"
#include "platform/fs/fs.h"

namespace qm::responses {
namespace {

using dbf::FieldDef;
using dbf::FieldType;

FieldDef text(const char* name, int width) { return {name, FieldType::Character, width, 0}; }
// Of the nineteen characters, four are decimals and one is the point, which leaves fourteen for
// the sign and whole digits.
FieldDef dbl(const char* name) { return {name, FieldType::Numeric, 19, 4}; }
FieldDef date(const char* name) { return {name, FieldType::Date, 8, 0}; }
// Six characters hold the longest signed 16-bit value, "-32768".
FieldDef whole16(const char* name) { return {name, FieldType::Numeric, 6, 0}; }

}  // namespace

const common::tables::TableDef& ERADATA() {
    // Built on the first call and kept for the rest of the run, so callers may hold on to the
    // reference.
    static const common::tables::TableDef def{
        "ERADATA", "ERADATA.dbf",
        {
            text("PYR_ADD", 35),    text("PYR_CITY", 20),   text("PYR_STATE", 2),  text("PYR_ZIP", 10),
            text("PYR_PHONE", 15),  text("PYR_CONT", 45),   text("PRAC_ADD", 25),  text("PRAC_CITY", 20),
            text("PRAC_STATE", 2),  text("PRAC_ZIP", 10),   text("PAYER", 35),     text("PRACIDTYPE", 10),
            text("PRAC_ID", 15),    text("PRAC_NAME", 30),  text("PRVINSID", 35),  text("CHECKNUM", 30),
            dbl("CHK_AMT"),         date("DATE_EOB"),       text("PAT_NAME", 30),  text("SBR_NAME", 30),
            text("SBR_ID", 30),     text("PAT_CHART", 20),  text("PAT_HIC", 30),   text("PAT_ICN", 30),
            text("INS_TYPE", 2),    dbl("CLM_BILLED"),      dbl("CLM_PAID"),       dbl("CLM_PTRESP"),
            text("CLM_REM", 254),   dbl("CLM_ALLOW"),       dbl("CLM_DED"),        dbl("CLM_COIN"),
            dbl("CLM_WO"),          dbl("CLM_ADJ"),         dbl("CLM_PTPD"),       text("CLMADJCD", 10),
            text("RENDPRVID", 45),  date("DOS"),            text("POS", 4),        text("CPT", 10),
            dbl("BILLED"),          dbl("ALLOWED"),         dbl("DEDUCT"),         dbl("COINS"),
            dbl("PTPAID"),          whole16("UNITS"),       dbl("WRITEOFF"),       dbl("PRV_PAID"),
            text("XOVER", 40),      text("DETAILADJ", 20),  text("PLB", 80),
            text("EOB_NOTE", 254),  text("PAYER_ID", 30), text("CHK_DATE", 30),
        },
        true};
    return def;
}

const common::tables::TableDef& ERAFOOTE() {
    static const common::tables::TableDef def{
        "ERAFOOTE", "ERAFOOTE.dbf", {text("REM_CODE", 10), {"REM_DEF", FieldType::Memo, 10, 0}}, true};
    return def;
}

void ShowERAReport(bool multiple, const std::filesystem::path& tables, common::SharedValues& shared,
                   dlg::Prompter& prompter, finishing::ReportWindow& window) {
    common::ErrorGuard guard(prompter, "ShowERAReport");
    guard.step(1, [&] {
        // The template name is appended as plain text and needs the ending slash; the table paths
        // below are joined by the path operator.
        const std::string folder = fs::EndingSlash(shared.DataFolder);
        shared.ReportTemplate = folder + (multiple ? kEraMultipleTemplate : kEraSingleTemplate);
        shared.ReportDataFile = (tables / ERADATA().fileName).string();
        shared.ReportSubDataFile = (tables / ERAFOOTE().fileName).string();
        shared.ReportKind = finishing::kKindERA;
    });
    // show() is passed nothing, so the request must be complete in the shared values by now.
    guard.step(2, [&] { window.show(); });
}

}  // namespace qm::responses
