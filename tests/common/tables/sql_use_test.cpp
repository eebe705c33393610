/*
 * Creates a set of tables in one folder, then inserts a row into each through db::Database and
 * selects it back. The SQL is built from the TableDef layouts, so a column added to a layout is
 * covered without a change here. A table has to be created before the loop reaches its layout, so
 * the list of create calls and the list of layouts must be kept in step.
 */
#include <gtest/gtest.h>

#include "common/tables/carrier_table.h"
#include "common/tables/cpt_table.h"
#include "common/tables/history_tables.h"
#include "common/tables/layouts.h"
#include "common/tables/outbox_table.h"
#include "common/tables/raw_tables.h"
#include "common/tables/report_tables.h"
#include "common/tables/run_tables.h"
#include "platform/db/database.h"
#include "table_test_support.h"

namespace qm::common::tables {
namespace {

using namespace testing;

// The whole number and the text are one character long, so they fit a field of any width. The
// decimals check has to come before the plain numeric one, which would otherwise take those fields
// too. Dates go in as text with dashes.
db::Value sampleFor(const dbf::FieldDef& f) {
    if (f.type == dbf::FieldType::Numeric && f.decimals > 0) return db::Value{1.25};
    if (f.type == dbf::FieldType::Numeric) return num(7);
    if (f.type == dbf::FieldType::Date) return text("2024-02-29");
    if (f.type == dbf::FieldType::Logical) return db::Value{true};
    return text("X");
}

// The statements the tables' users run reach every column by name, the
// keyword-like ones (FILE, DATE, FROM, KEY, NAME, LEVEL) included.
TEST(TablesThroughSql, EveryColumnTakesAValueAndGivesItBack) {
    TempFolder folder;
    CreateRawANSITable(folder.path());
    CreateRawNSFTable(folder.path());
    CreateTempHXTable(folder.path());
    CreateErrorTable(folder.path());
    CreateHistoryTable(folder.path());
    CreateHistoryReportTable(folder.path());
    CreatePWKTable(folder.path());
    CreateRENDPROVTable(folder.path());
    CreateCarrierTable(folder.path());
    OutBoxCreateStatusTable(folder.path());
    CreateReportsTable(folder.path());
    CreateCategoriesTable(folder.path());
    CreateCPTTable(folder.path(), "MB");

    db::Database data(folder.path());
    for (const TableDef& def : {RAW_ANSI(), RAW_NSF(), HIST_TMP(), ERRORS(), HISTORY(), TMPHXRPT(), PWK(),
                                  RENDPROV(), CARRIER(), STATUS(), RPTS(), CATEGORY(), CPT("MB")}) {
        SCOPED_TRACE(def.table);
        std::string columns, marks;
        db::Params values;
        for (const auto& f : def.fields) {
            // The quotes let names such as FROM and KEY stand as columns. Two fields give two
            // quoted names and the marks ?, ?.
            columns += (columns.empty() ? "\"" : ", \"") + f.name + "\"";
            marks += marks.empty() ? "?" : ", ?";
            values.push_back(sampleFor(f));
        }
        EXPECT_EQ(data.exec("INSERT INTO " + def.table + " (" + columns + ") VALUES (" + marks + ")", values), 1);
        const db::RowSet rows = data.queryAll("SELECT " + columns + " FROM " + def.table);
        ASSERT_EQ(rows.rows.size(), 1u);
        // Only presence is checked, not equality. The SELECT lists the columns in the order of
        // def.fields, so i fits both.
        for (std::size_t i = 0; i < def.fields.size(); ++i)
            EXPECT_FALSE(dbf::isNull(rows.rows[0][i])) << def.fields[i].name;
    }
}

}  // namespace
}  // namespace qm::common::tables
