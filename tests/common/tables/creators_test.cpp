/*
 * Checks that the table creators make files that agree with their layout definitions and with
 * expectations written out here by hand. creatorCases() pairs a creator with its definition,
 * column order and file mode, and two tests run through that list: one reads the new table back,
 * the other tries to create it where it already exists. The remaining tests pin single widths,
 * store extreme values, and try bad abbreviations and a folder that does not exist. Tables are
 * made in temporary folders, so the cases cannot disturb one another.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/tables/carrier_table.h"
#include "common/tables/cpt_table.h"
#include "common/tables/history_tables.h"
#include "common/tables/layouts.h"
#include "common/tables/outbox_table.h"
#include "common/tables/raw_tables.h"
#include "common/tables/report_tables.h"
#include "common/tables/run_tables.h"
#include "common/tables/table_error.h"
#include "table_test_support.h"

namespace qm::common::tables {
namespace {

using namespace testing;
using dbf::FieldType;
namespace stdfs = std::filesystem;

// One creator with what it must produce. The layout is held by value, so the case keeps its own
// copy for as long as the list lives.
struct CreatorCase {
    const char* fileName;
    // Takes the folder and returns the path of the file it made; a std::function, so that a lambda
    // can stand beside the plain functions.
    std::function<stdfs::path(const stdfs::path&)> create;
    TableDef def;
    std::vector<std::string> columns;  // in the order the table must have them
    // When true, the file mode must be exactly 0600; when false, the mode is not checked at all.
    bool ownerOnly;
};

// The column names are spelled out here although the definitions carry them too: a column renamed
// or moved in a definition changes the created table along with it, and this second list notices.
// CreateCPTTable also needs an abbreviation, which the lambda fixes as MB, giving MBCPT.dbf. A new
// creator is covered by both list-driven tests once it has an entry here.
std::vector<CreatorCase> creatorCases() {
    return {
        {"RAW_ANSI.dbf", CreateRawANSITable, RAW_ANSI(),
         {"LOOP", "CARRIER", "RCVHL", "PRVHL", "SBRHL", "PATHL", "CLAIM", "DETAIL", "SEGINDEX", "RAWDATA",
          "RAWDATA2", "EXCLUDED"},
         true},
        {"RAW_NSF.dbf", CreateRawNSFTable, RAW_NSF(),
         {"CARRIER", "PRVHL", "CLAIM", "DETAIL", "RAWDATA", "RAWDATA2", "EXCLUDED"}, true},
        {"HIST_TMP.dbf", CreateTempHXTable, HIST_TMP(),
         {"UCN", "CAR_ABBR", "CARRIER", "CHARTNO", "LNAME", "FNAME", "MINIT", "DOS1", "DOS2", "PROCMOD",
          "CHARGE", "DXCODE1", "DXCODE2", "DXCODE3", "DXCODE4", "PROVIDER", "PROV_ID", "REF_LNAME",
          "DATE_CREA", "DATE_SENT", "ELEXFXD", "BATCH", "DATE_PD", "AMT_PD", "CAR_PATH", "EXCLUDED"},
         true},
        {"Errors.dbf", CreateErrorTable, ERRORS(),
         {"CHARTNO", "PTNAME", "DOS1", "PROCMOD", "CHARGE", "PROV_ID", "PROVIDER", "R_CODE", "REASON",
          "ACTION"},
         true},
        {"History.dbf", CreateHistoryTable, HISTORY(),
         {"CHARTNO", "LNAME", "FNAME", "MINIT", "DOS1", "DOS2", "PROCMOD", "CHARGE", "DXCODE1", "DXCODE2",
          "DXCODE3", "DXCODE4", "PROVIDER", "PROV_ID", "REF_LNAME", "CARRIER", "DATE_CREA", "DATE_SENT",
          "BATCH", "ELEXFXD", "DATE_PD", "AMT_PD"},
         true},
        {"TMPHXRPT.dbf", CreateHistoryReportTable, TMPHXRPT(),
         {"CHARTNO", "LNAME", "FNAME", "MINIT", "DOS1", "DOS2", "PROCMOD", "CHARGE", "DXCODE1", "DXCODE2",
          "DXCODE3", "DXCODE4", "PROVIDER", "PROV_ID", "REF_LNAME", "CARRIER", "DATE_CREA", "DATE_SENT",
          "BATCH", "ELEXFXD", "DATE_PD", "AMT_PD"},
         true},
        {"PWK.dbf", CreatePWKTable, PWK(),
         {"NPI", "SUBMITTER", "SUB_ID", "CONTACT", "PHONE", "PAYER", "ACN", "CLM"}, true},
        {"RENDPROV.dbf", CreateRENDPROVTable, RENDPROV(), {"SSN", "FIRSTNAME", "LASTNAME", "TAXONOMY"}, true},
        {"Carrier.dbf", CreateCarrierTable, CARRIER(),
         {"CAR_NAME",  "CONTRACTOR", "CAR_PHONE",  "CAR_ABBR",  "PROG_PATH",  "CAR_PATH",   "MED_PATH",
          "FILE_IN",   "FILE_IN_EX", "SUB_ID",     "PASSWORD",  "CONTACT_NM", "CONTACT_PH", "TEST_PROD",
          "SYS_TITLE", "SUB_LSNM",   "SUB_FSNM",   "EMAIL",     "SCRIPT",     "BBSPHONE",   "BBSUSERID",
          "BBSUSERPW", "BBSPW2",     "AUTOAVAIL",  "AUTOSEND",  "READY2SEND", "PROTOCOL",   "EMULATION",
          "MODEM_NAME", "COMSET",    "WEB_ADDR",   "LASTFILE",  "BBSIDISSID", "SEGMENT",    "ELEMENT",
          "SUBEL",     "UNWRAP",     "BLOCK",      "OUTPUT_NM", "ZIPFILE",    "ZIPPW",      "DATE1",
          "DATE2",     "DATE3",      "DATE4",      "DATE5",     "CUSTOM1",    "CUSTOM2",    "CUSTOM3",
          "CUSTOM4",   "CUSTOM5",    "LABEL1",     "LABEL2",    "LABEL3",     "LABEL4",     "LABEL5"},
         true},
        {"TEMPCAR.dbf", CreateTempCarrierTable, TEMPCAR(),
         {"CAR_NAME",   "CONTRACTOR", "CAR_ABBR",   "PROG_PATH", "CAR_PATH",   "MED_PATH",  "FILE_IN",
          "FILE_IN_EX", "SUB_ID",     "PASSWORD",   "CONTACT_NM", "CONTACT_PH", "TEST_PROD", "SYS_TITLE",
          "SUB_LSNM",   "SUB_FSNM",   "EMAIL",      "SCRIPT",    "BBSPHONE",   "BBSUSERID", "BBSUSERPW",
          "AUTOSEND",   "READY2SEND", "PROTOCOL",   "EMULATION", "MODEM_NAME", "LASTFILE",  "BBSIDISSID",
          "SEGMENT",    "ELEMENT",    "SUBEL",      "UNWRAP",    "BLOCK"},
         true},
        {"STATUS.dbf", OutBoxCreateStatusTable, STATUS(),
         {"FILE", "ABBR", "PAYER", "BATCH", "STATUS", "SENT", "CLMCNT", "CLMAMT"}, false},
        {"RPTS.dbf", CreateReportsTable, RPTS(),
         {"FILE", "DATE", "FROM", "VIEWED", "SORTDATE", "SORTVIEW", "BATCH", "NOTE", "TYPE", "CATEGORY"}, false},
        {"RPTS.dbf", CreateTerminalReportsTable, RPTS_TERMINAL(),
         {"FILE", "DATE", "FROM", "VIEWED", "SORTDATE", "SORTVIEW", "BATCH"}, false},
        {"Category.dbf", CreateCategoriesTable, CATEGORY(), {"KEY", "NAME", "PARENT", "CHILD", "LEVEL"}, false},
        {"MBCPT.dbf", [](const stdfs::path& f) { return CreateCPTTable(f, "MB"); }, CPT("MB"), {"CPT", "ICD9"},
         false},
    };
}

TEST(TableCreators, MakeTheirTablesWithTheLayoutColumnsAndMode) {
    for (const CreatorCase& c : creatorCases()) {
        SCOPED_TRACE(c.fileName);
        // A folder for each case is needed, because RPTS.dbf is made by two of the creators and
        // the second would be refused in a shared folder.
        TempFolder folder;
        const stdfs::path file = c.create(folder.path());
        EXPECT_EQ(file, folder.path() / c.fileName);
        EXPECT_EQ(c.def.fileName, c.fileName);

        const auto defs = dbf::Table::readDefinitions(file);
        // An ASSERT, since the loop below indexes both lists by the same number and would run past
        // the end of a shorter definition.
        ASSERT_EQ(defs.size(), c.def.fields.size());
        std::vector<std::string> names;
        for (std::size_t i = 0; i < defs.size(); ++i) {
            names.push_back(defs[i].name);
            EXPECT_EQ(defs[i].name, c.def.fields[i].name);
            EXPECT_EQ(defs[i].type, c.def.fields[i].type) << defs[i].name;
            EXPECT_EQ(defs[i].length, c.def.fields[i].length) << defs[i].name;
            EXPECT_EQ(defs[i].decimals, c.def.fields[i].decimals) << defs[i].name;
        }
        // The file was compared with its definition above; this compares it with the hand-written
        // order, which catches a mistake that the definition and the file share.
        EXPECT_EQ(names, c.columns);
        EXPECT_TRUE(liveRows(file).empty());
        if (c.ownerOnly) {
            EXPECT_EQ(modeOf(file), 0600u);
        }
    }
}

// Letter case matters here because a Linux folder can hold RPTS.dbf and RPTS.DBF side by side; a
// creator has to look for other spellings itself rather than rely on the file system to refuse.
TEST(TableCreators, RefuseATableThatIsAlreadyThereInAnyLetterCase) {
    for (const CreatorCase& c : creatorCases()) {
        SCOPED_TRACE(c.fileName);
        TempFolder folder;
        c.create(folder.path());
        EXPECT_THROW(c.create(folder.path()), dbf::DbfError);

        TempFolder other;
        std::string upper = c.fileName;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        std::string lower = upper;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Takes the upper-case spelling unless that is the name itself. The names listed end in a
        // lower-case .dbf, so PWK.dbf, for example, gives PWK.DBF.
        const std::string variant = upper == c.fileName ? lower : upper;
        // The table in the way has a layout of its own, so it is the name alone that must make the
        // creator refuse.
        makeTable(other.path() / variant, {{"X", FieldType::Character, 1, 0}}, {});
        try {
            c.create(other.path());
            ADD_FAILURE() << "created beside " << variant;
        } catch (const dbf::DbfError& e) {
            EXPECT_EQ(e.kind(), dbf::ErrorKind::Exists);
        }
        // The refusal must leave nothing behind: the folder still holds just the table that was
        // there first.
        EXPECT_EQ(namesIn(other.path()), std::vector<std::string>{variant});
    }
}

struct FieldCase {
    TableDef def;
    const char* column;
    FieldType type;
    int length;
    int decimals;
};

// The widths and types the tables' users rely on.
TEST(TableCreators, FixedWidthsAreThoseTheTablesUsersRelyOn) {
    // The same column may differ between tables: DXCODE1 has 10 characters in HIST_TMP but 5 in
    // HISTORY, and SCRIPT has 4 in TEMPCAR but 2 in CARRIER. A width changed in one layout
    // therefore cannot simply be carried over to another.
    const std::vector<FieldCase> cases = {
        {RAW_ANSI(), "RAWDATA", FieldType::Character, 250, 0},
        {RAW_ANSI(), "RAWDATA2", FieldType::Character, 250, 0},
        {RAW_ANSI(), "EXCLUDED", FieldType::Logical, 1, 0},
        {RAW_NSF(), "RAWDATA", FieldType::Character, 250, 0},
        {RAW_NSF(), "RAWDATA2", FieldType::Character, 250, 0},
        {HIST_TMP(), "CARRIER", FieldType::Character, 30, 0},
        {HIST_TMP(), "PROCMOD", FieldType::Character, 10, 0},
        {HIST_TMP(), "DXCODE1", FieldType::Character, 10, 0},
        {HIST_TMP(), "DXCODE4", FieldType::Character, 10, 0},
        {HIST_TMP(), "ELEXFXD", FieldType::Character, 12, 0},
        {HIST_TMP(), "BATCH", FieldType::Character, 12, 0},
        {HIST_TMP(), "CAR_PATH", FieldType::Character, 254, 0},
        {HIST_TMP(), "DOS1", FieldType::Date, 8, 0},
        {HIST_TMP(), "EXCLUDED", FieldType::Logical, 1, 0},
        {HISTORY(), "CHARTNO", FieldType::Character, 17, 0},
        {HISTORY(), "LNAME", FieldType::Character, 20, 0},
        {HISTORY(), "FNAME", FieldType::Character, 12, 0},
        {HISTORY(), "MINIT", FieldType::Character, 1, 0},
        {HISTORY(), "PROCMOD", FieldType::Character, 10, 0},
        {HISTORY(), "DXCODE1", FieldType::Character, 5, 0},
        {HISTORY(), "DXCODE2", FieldType::Character, 5, 0},
        {HISTORY(), "DXCODE3", FieldType::Character, 5, 0},
        {HISTORY(), "DXCODE4", FieldType::Character, 5, 0},
        {HISTORY(), "PROVIDER", FieldType::Character, 33, 0},
        {HISTORY(), "PROV_ID", FieldType::Character, 15, 0},
        {HISTORY(), "REF_LNAME", FieldType::Character, 20, 0},
        {HISTORY(), "CARRIER", FieldType::Character, 14, 0},
        {HISTORY(), "BATCH", FieldType::Character, 12, 0},
        {HISTORY(), "ELEXFXD", FieldType::Character, 12, 0},
        {HISTORY(), "DATE_SENT", FieldType::Date, 8, 0},
        {CARRIER(), "CAR_NAME", FieldType::Character, 14, 0},
        {CARRIER(), "CONTRACTOR", FieldType::Character, 28, 0},
        {CARRIER(), "CAR_ABBR", FieldType::Character, 2, 0},
        {CARRIER(), "CAR_PATH", FieldType::Character, 254, 0},
        {CARRIER(), "FILE_IN", FieldType::Character, 20, 0},
        {CARRIER(), "FILE_IN_EX", FieldType::Character, 3, 0},
        {CARRIER(), "SUB_ID", FieldType::Character, 16, 0},
        {CARRIER(), "PASSWORD", FieldType::Character, 10, 0},
        {CARRIER(), "CONTACT_NM", FieldType::Character, 33, 0},
        {CARRIER(), "TEST_PROD", FieldType::Character, 4, 0},
        {CARRIER(), "SYS_TITLE", FieldType::Character, 30, 0},
        {CARRIER(), "SUB_LSNM", FieldType::Character, 35, 0},
        {CARRIER(), "SUB_FSNM", FieldType::Character, 25, 0},
        {CARRIER(), "EMAIL", FieldType::Character, 50, 0},
        {CARRIER(), "SCRIPT", FieldType::Character, 2, 0},
        {CARRIER(), "BBSUSERPW", FieldType::Character, 40, 0},
        {CARRIER(), "BBSPW2", FieldType::Character, 40, 0},
        {CARRIER(), "AUTOSEND", FieldType::Character, 1, 0},
        {CARRIER(), "READY2SEND", FieldType::Character, 4, 0},
        {CARRIER(), "COMSET", FieldType::Character, 25, 0},
        {CARRIER(), "LASTFILE", FieldType::Character, 12, 0},
        {CARRIER(), "PROTOCOL", FieldType::Numeric, 6, 0},
        {CARRIER(), "UNWRAP", FieldType::Numeric, 6, 0},
        {CARRIER(), "BLOCK", FieldType::Numeric, 11, 0},
        {CARRIER(), "ZIPPW", FieldType::Character, 254, 0},
        {CARRIER(), "DATE5", FieldType::Date, 8, 0},
        {TEMPCAR(), "SCRIPT", FieldType::Character, 4, 0},
        {TEMPCAR(), "BBSPHONE", FieldType::Character, 40, 0},
        {TEMPCAR(), "BBSUSERID", FieldType::Character, 16, 0},
        {TEMPCAR(), "BBSUSERPW", FieldType::Character, 15, 0},
        {STATUS(), "FILE", FieldType::Character, 254, 0},
        {STATUS(), "ABBR", FieldType::Character, 4, 0},
        {STATUS(), "CLMCNT", FieldType::Numeric, 11, 0},
        {RPTS(), "SORTDATE", FieldType::Character, 12, 0},
        {RPTS(), "BATCH", FieldType::Character, 10, 0},
        {RPTS(), "CATEGORY", FieldType::Character, 254, 0},
        {CATEGORY(), "LEVEL", FieldType::Numeric, 6, 0},
        {CPT("AB"), "ICD9", FieldType::Character, 10, 0},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.def.table + "." + c.column);
        const auto it = std::find_if(c.def.fields.begin(), c.def.fields.end(),
                                     [&](const dbf::FieldDef& f) { return f.name == c.column; });
        // Stops the test when the column is gone, because the lines below read through the
        // iterator.
        ASSERT_NE(it, c.def.fields.end());
        EXPECT_EQ(it->type, c.type);
        EXPECT_EQ(it->length, c.length);
        EXPECT_EQ(it->decimals, c.decimals);
    }
    // Every double holds cents.
    for (const TableDef* def : {&HIST_TMP(), &ERRORS(), &HISTORY(), &STATUS()})
        for (const auto& f : def->fields)
            if (f.name == "CHARGE" || f.name == "AMT_PD" || f.name == "CLMAMT") {
                EXPECT_EQ(f.type, FieldType::Numeric) << f.name;
                // With two decimals an amount such as 12.34 keeps its cents; fewer would lose
                // them. The loop passes silently over a table without these columns, so it leans
                // on the column lists above to prove that they exist.
                EXPECT_GE(f.decimals, 2) << def->table << "." << f.name;
            }
}

// Stores boundary values and reads them back through a second opening of the file, so a column too
// narrow for its value shows up as a failed append or as a changed value.
TEST(TableCreators, RawTablesHoldTheLargestValuesTheLoadsStore) {
    TempFolder folder;
    const std::string segment(250, 'S');
    {
        // The inner block ends the life of the table object before liveRows() reads the file again
        // by its path.
        dbf::Table t = dbf::Table::open(CreateRawANSITable(folder.path()));
        t.append({text("2000A"), text("MB"), num(999999), num(999999), num(999999), num(0), num(999999),
                  num(999999), num(25000), dbf::Value{segment}, dbf::Value{segment}, dbf::Value{true}});
    }
    {
        dbf::Table t = dbf::Table::open(CreateRawNSFTable(folder.path()));
        t.append({text("MB"), num(999999), num(999999), num(999999), dbf::Value{segment}, dbf::Value{segment},
                  dbf::Value{false}});
    }
    const auto ansi = liveRows(folder.path() / "RAW_ANSI.dbf");
    ASSERT_EQ(ansi.size(), 1u);
    // Values follow the column order: 2 is RCVHL, 8 is SEGINDEX and 9 is RAWDATA.
    EXPECT_EQ(ansi[0][2], num(999999));
    EXPECT_EQ(ansi[0][8], num(25000));
    EXPECT_EQ(ansi[0][9], dbf::Value{segment});
    const auto nsf = liveRows(folder.path() / "RAW_NSF.dbf");
    ASSERT_EQ(nsf.size(), 1u);
    EXPECT_EQ(nsf[0][3], num(999999));
    EXPECT_EQ(nsf[0][5], dbf::Value{segment});
}

TEST(TableCreators, CarrierBlockHoldsA32BitLength) {
    TempFolder folder;
    dbf::Table t = dbf::Table::open(CreateCarrierTable(folder.path()));
    const int block = t.fieldIndex("BLOCK");
    ASSERT_GE(block, 0);
    // put() writes into an existing record, so an empty one is appended first; it becomes record
    // 0.
    t.append({});
    // 2147483647 is 2^31 - 1, the largest signed 32-bit number. Its ten digits fit the width of
    // 11, which leaves one place for a minus sign.
    t.put(0, block, num(2147483647));
    EXPECT_EQ(t.get(0, block), num(2147483647));
}

TEST(TableCreators, CptTableNeedsAPlainAbbreviation) {
    TempFolder folder;
    // Refused are an empty text, a path, a blank, a quote, a semicolon and a run of nine letters.
    // The abbreviation becomes part of the file name, as MB does in MBCPT.dbf, so ../X would
    // otherwise point outside the folder.
    for (const char* bad : {"", "../X", "A B", "X'Y", "MB;DROP", "ABCDEFGHI"}) {
        SCOPED_TRACE(bad);
        try {
            CreateCPTTable(folder.path(), bad);
            ADD_FAILURE();
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), TableErrorKind::BadArgument);
        }
    }
    // The folder is shared by the six attempts, so a file left by one of them would be found here.
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(TableCreators, MissingFolderIsATypedError) {
    TempFolder folder;
    // The creator does not make missing folders; the caller has to provide the folder first.
    EXPECT_THROW(CreateHistoryTable(folder.path() / "nowhere"), dbf::DbfError);
}

}  // namespace
}  // namespace qm::common::tables
