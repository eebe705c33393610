/*
 * Defines the column layouts that the creation and rebuild code works from: table name, file name,
 * ordered fields and a closing flag. The table functions other than CPT build their layout once,
 * on the first call, in a local static and return a const reference to it; CPT returns a new
 * object because its name depends on the carrier. Rebuilds match columns by name, so a renamed
 * column would not be refilled from an older table. Order matters too, since RPTS_TERMINAL cuts
 * the RPTS layout by position.
 */
#include "common/tables/layouts.h"

#include "common/tables/table_error.h"

namespace qm::common::tables {
namespace {

using dbf::FieldDef;
using dbf::FieldType;

FieldDef text(const char* name, int width) { return {name, FieldType::Character, width, 0}; }
// DBF numbers are stored as text, so the width counts the sign: five digits and a minus make 6.
FieldDef whole16(const char* name) { return {name, FieldType::Numeric, 6, 0}; }   // -32768
// Ten digits and a minus make 11.
FieldDef whole32(const char* name) { return {name, FieldType::Numeric, 11, 0}; }  // -2147483648
// The width of 19 includes the point and four decimals, which leaves 14 places for the sign and
// the whole digits; -1234.5 is stored as -1234.5000.
FieldDef dbl(const char* name) { return {name, FieldType::Numeric, 19, 4}; }
// A DBF date is eight characters, YYYYMMDD.
FieldDef date(const char* name) { return {name, FieldType::Date, 8, 0}; }
FieldDef yesNo(const char* name) { return {name, FieldType::Logical, 1, 0}; }

// Widths shared by several tables.
constexpr int kRawText = 250;      // 250 characters of a segment or record
// Used by RAW_ANSI, RAW_NSF and HIST_TMP. CAR_ABBR in CARRIER is only 2 wide, so a longer
// abbreviation fits in the work tables but not there.
constexpr int kAbbrFromRouting = 50;  // as wide as the routing table's abbreviation
// No text column in these layouts is wider than this, the classic limit of a dBase character
// field.
constexpr int kPath = 254;

// The 22 history columns; HISTORY and TMPHXRPT share them.
Layout historyColumns() {
    // Returned by value, so HISTORY and TMPHXRPT each own a copy. A column added here reaches
    // both, and UpdateHxStructure will then rebuild any History.dbf that lacks it; a changed width
    // alone does not trigger that, because the check compares names only.
    return {
        text("CHARTNO", 17), text("LNAME", 20),     text("FNAME", 12),   text("MINIT", 1),
        date("DOS1"),        date("DOS2"),          text("PROCMOD", 10), dbl("CHARGE"),
        text("DXCODE1", 5),  text("DXCODE2", 5),    text("DXCODE3", 5),  text("DXCODE4", 5),
        text("PROVIDER", 33), text("PROV_ID", 15),  text("REF_LNAME", 20), text("CARRIER", 14),
        date("DATE_CREA"),   date("DATE_SENT"),     text("BATCH", 12),   text("ELEXFXD", 12),
        date("DATE_PD"),     dbl("AMT_PD"),
    };
}

}  // namespace

// RAWDATA and RAWDATA2 together give a row room for 500 characters of raw text, 250 in each.
const TableDef& RAW_ANSI() {
    static const TableDef def{
        "RAW_ANSI", "RAW_ANSI.dbf",
        {
            text("LOOP", 10), text("CARRIER", kAbbrFromRouting),
            whole32("RCVHL"), whole32("PRVHL"), whole32("SBRHL"), whole32("PATHL"),
            whole32("CLAIM"), whole32("DETAIL"), whole32("SEGINDEX"),
            text("RAWDATA", kRawText), text("RAWDATA2", kRawText), yesNo("EXCLUDED"),
        },
        true};
    return def;
}

// Has the same pair of raw-text columns as RAW_ANSI, but of its whole-number columns only PRVHL,
// CLAIM and DETAIL; code that serves both tables cannot count on LOOP or SEGINDEX.
const TableDef& RAW_NSF() {
    static const TableDef def{
        "RAW_NSF", "RAW_NSF.dbf",
        {
            text("CARRIER", kAbbrFromRouting), whole32("PRVHL"), whole32("CLAIM"), whole32("DETAIL"),
            text("RAWDATA", kRawText), text("RAWDATA2", kRawText), yesNo("EXCLUDED"),
        },
        true};
    return def;
}

// Holds the 22 history columns, many of them wider than in HISTORY, plus UCN, CAR_ABBR, CAR_PATH
// and EXCLUDED. LNAME takes 60 characters against 20 there and CHARTNO 80 against 17, so a value
// moved to HISTORY may have to be cut. The order differs as well (ELEXFXD comes before BATCH
// here), so columns must be matched by name, not by position.
const TableDef& HIST_TMP() {
    static const TableDef def{
        "HIST_TMP", "HIST_TMP.dbf",
        {
            whole32("UCN"),        text("CAR_ABBR", kAbbrFromRouting), text("CARRIER", 30),
            text("CHARTNO", 80),   text("LNAME", 60),   text("FNAME", 35),   text("MINIT", 25),
            date("DOS1"),          date("DOS2"),        text("PROCMOD", 10), dbl("CHARGE"),
            text("DXCODE1", 10),   text("DXCODE2", 10), text("DXCODE3", 10), text("DXCODE4", 10),
            text("PROVIDER", 80),  text("PROV_ID", 80), text("REF_LNAME", 80),
            date("DATE_CREA"),     date("DATE_SENT"),
            text("ELEXFXD", 12),   text("BATCH", 12),
            date("DATE_PD"),       dbl("AMT_PD"),       text("CAR_PATH", kPath), yesNo("EXCLUDED"),
        },
        true};
    return def;
}

// PTNAME is one column of 100, where HIST_TMP splits the name into LNAME, FNAME and MINIT with 60
// + 35 + 25 = 120 places; a name joined from very long parts can exceed it.
const TableDef& ERRORS() {
    static const TableDef def{
        "ERRORS", "Errors.dbf",
        {
            text("CHARTNO", 80), text("PTNAME", 100), date("DOS1"), text("PROCMOD", 20), dbl("CHARGE"),
            text("PROV_ID", 80), text("PROVIDER", 80), text("R_CODE", 50), text("REASON", 254),
            text("ACTION", 254),
        },
        true};
    return def;
}

const TableDef& HISTORY() {
    static const TableDef def{"HISTORY", "History.dbf", historyColumns(), true};
    return def;
}

// Same columns, widths and order as HISTORY, so a history value fits here without being cut.
const TableDef& TMPHXRPT() {
    static const TableDef def{"TMPHXRPT", "TMPHXRPT.dbf", historyColumns(), true};
    return def;
}

const TableDef& PWK() {
    static const TableDef def{
        "PWK", "PWK.dbf",
        {
            text("NPI", 80), text("SUBMITTER", 61), text("SUB_ID", 16), text("CONTACT", 33),
            text("PHONE", 20), text("PAYER", 60), text("ACN", 30), text("CLM", 80),
        },
        true};
    return def;
}

// The name columns are as wide as FNAME (35) and LNAME (60) in HIST_TMP.
const TableDef& RENDPROV() {
    static const TableDef def{
        "RENDPROV", "RENDPROV.dbf",
        {text("SSN", 80), text("FIRSTNAME", 35), text("LASTNAME", 60), text("TAXONOMY", 30)},
        true};
    return def;
}

// UpdateCarrierStructure rebuilds an older table to this list. CarrierRowEdit cuts to the widths
// found in the table file, not to these, so a width changed here has no effect on an existing
// Carrier.dbf until it is rebuilt.
const TableDef& CARRIER() {
    static const TableDef def{
        "CARRIER", "Carrier.dbf",
        {
            text("CAR_NAME", 14),    text("CONTRACTOR", 28), text("CAR_PHONE", kPath),
            text("CAR_ABBR", 2),     text("PROG_PATH", kPath), text("CAR_PATH", kPath),
            text("MED_PATH", kPath), text("FILE_IN", 20),    text("FILE_IN_EX", 3),
            text("SUB_ID", 16),      text("PASSWORD", 10),   text("CONTACT_NM", 33),
            text("CONTACT_PH", 20),  text("TEST_PROD", 4),   text("SYS_TITLE", 30),
            text("SUB_LSNM", 35),    text("SUB_FSNM", 25),   text("EMAIL", 50),
            text("SCRIPT", 2),       text("BBSPHONE", kPath), text("BBSUSERID", 40),
            text("BBSUSERPW", 40),   text("BBSPW2", 40),     text("AUTOAVAIL", 1),
            text("AUTOSEND", 1),     text("READY2SEND", 4),  whole16("PROTOCOL"),
            whole16("EMULATION"),    text("MODEM_NAME", kPath), text("COMSET", 25),
            text("WEB_ADDR", kPath), text("LASTFILE", 12),   text("BBSIDISSID", 1),
            whole16("SEGMENT"),      whole16("ELEMENT"),     whole16("SUBEL"),
            whole16("UNWRAP"),       whole32("BLOCK"),
            text("OUTPUT_NM", kPath), text("ZIPFILE", kPath), text("ZIPPW", kPath),
            date("DATE1"), date("DATE2"), date("DATE3"), date("DATE4"), date("DATE5"),
            text("CUSTOM1", 50), text("CUSTOM2", 50), text("CUSTOM3", 50), text("CUSTOM4", 50),
            text("CUSTOM5", 50),
            text("LABEL1", 30), text("LABEL2", 30), text("LABEL3", 30), text("LABEL4", 30),
            text("LABEL5", 30),
        },
        true};
    return def;
}

// This column list applies only when CreateTempCarrierTable makes the file. UpdateCarrierStructure
// borrows just the file name, so a TEMPCAR.dbf left by a rebuild has the columns of the old
// CARRIER table instead. Widths differ from CARRIER in both directions: BBSUSERPW is 15 here
// against 40 there, while SCRIPT is 4 against 2.
const TableDef& TEMPCAR() {
    static const TableDef def{
        "TEMPCAR", "TEMPCAR.dbf",
        {
            text("CAR_NAME", 14),   text("CONTRACTOR", 28), text("CAR_ABBR", 2),
            text("PROG_PATH", 254), text("CAR_PATH", 254),  text("MED_PATH", 254),
            text("FILE_IN", 20),    text("FILE_IN_EX", 3),  text("SUB_ID", 16),
            text("PASSWORD", 10),   text("CONTACT_NM", 33), text("CONTACT_PH", 20),
            text("TEST_PROD", 4),   text("SYS_TITLE", 30),  text("SUB_LSNM", 35),
            text("SUB_FSNM", 25),   text("EMAIL", 50),      text("SCRIPT", 4),
            text("BBSPHONE", 40),   text("BBSUSERID", 16),  text("BBSUSERPW", 15),
            text("AUTOSEND", 1),    text("READY2SEND", 4),  whole16("PROTOCOL"),
            whole16("EMULATION"),   text("MODEM_NAME", 254), text("LASTFILE", 12),
            text("BBSIDISSID", 1),  whole16("SEGMENT"),     whole16("ELEMENT"),
            whole16("SUBEL"),       whole16("UNWRAP"),      whole32("BLOCK"),
        },
        true};
    return def;
}

// SENT is a text column, unlike the Date column DATE_SENT of the history tables, so it compares as
// text and not as a date.
const TableDef& STATUS() {
    static const TableDef def{
        "STATUS", "STATUS.dbf",
        {
            text("FILE", kPath), text("ABBR", 4), text("PAYER", 254), text("BATCH", 254),
            text("STATUS", 254), text("SENT", 254), whole32("CLMCNT"), dbl("CLMAMT"),
        },
        false};
    return def;
}

const TableDef& FILE_EXT() {
    static const TableDef def{
        "FILE_EXT", "FILE_EXT.dbf",
        {text("EXT", 3), text("FILE_DESC", 50), whole16("ASSOC"), whole16("ACTION")},
        false};
    return def;
}

// The first seven columns also form RPTS_TERMINAL, so a new column belongs at the end; one
// inserted before BATCH would push BATCH out of the shorter layout.
const TableDef& RPTS() {
    static const TableDef def{
        "RPTS", "RPTS.dbf",
        {
            text("FILE", kPath), text("DATE", 254), text("FROM", 254), text("VIEWED", 254),
            text("SORTDATE", 12), text("SORTVIEW", 12), text("BATCH", 10), text("NOTE", 254),
            text("TYPE", 254), text("CATEGORY", 254),
        },
        false};
    return def;
}

const TableDef& RPTS_TERMINAL() {
    // Works on a copy, so the cut leaves the shared RPTS layout whole; the lambda runs once, on
    // the first call.
    static const TableDef def = [] {
        TableDef s = RPTS();
        // Keeps FILE to BATCH and drops NOTE, TYPE and CATEGORY. The table and file names stay
        // those of RPTS, so both layouts describe an RPTS.dbf and a folder can hold only one of
        // them.
        s.fields.resize(7);
        return s;
    }();
    return def;
}

const TableDef& CATEGORY() {
    static const TableDef def{
        "CATEGORY", "Category.dbf",
        {text("KEY", 254), text("NAME", 254), text("PARENT", 254), text("CHILD", 254), whole16("LEVEL")},
        false};
    return def;
}

TableDef CPT(std::string_view carrierAbbr) {
    // The abbreviation becomes part of a file name and of an SQL table name:
    // only a short run of letters and digits may pass.
    bool ok = !carrierAbbr.empty() && carrierAbbr.size() <= 8;
    // An empty text never enters the loop and is refused by the length test above; "A1" passes,
    // "A-1" fails at the dash and stays failed.
    for (char c : carrierAbbr) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        ok = ok && alnum;
    }
    if (!ok)
        throw TableError(TableErrorKind::BadArgument, {},
                         "\"" + std::string(carrierAbbr) + "\" is not a carrier abbreviation");
    // "ZZ" gives the table ZZCPT in the file ZZCPT.dbf; the longest abbreviation, 8 characters,
    // gives a table name of 11.
    const std::string table = std::string(carrierAbbr) + "CPT";
    return TableDef{table, table + ".dbf", {text("CPT", 10), text("ICD9", 10)}, false};
}

}  // namespace qm::common::tables
