/*
 * Upgrades old history, carrier and report tables in a temporary folder and checks what an upgrade
 * leaves behind: the rebuilt table, the old one set aside under a fixed name, and the
 * UpgradeResult. A typical test builds an old table, notes its rows or bytes, runs one Update
 * function and compares the files on disk. Handles used for setup are closed before the upgrade
 * runs. The last tests make the upgrade fail and check that the folder is as it was before.
 */
#include <gtest/gtest.h>

#include "common/tables/carrier_table.h"
#include "common/tables/history_tables.h"
#include "common/tables/layouts.h"
#include "common/tables/report_tables.h"
#include "common/tables/table_error.h"
#include "table_test_support.h"

namespace qm::common::tables {
namespace {

using namespace testing;
using dbf::FieldDef;
using dbf::FieldType;
using dbf::Value;
namespace stdfs = std::filesystem;

// A history table of an older program: no BATCH, no ELEXFXD, a column the
// current layout does not have, a wider CARRIER.
const std::vector<FieldDef> kOldHistory = {
    {"CHARTNO", FieldType::Character, 17, 0}, {"LNAME", FieldType::Character, 20, 0},
    {"FNAME", FieldType::Character, 12, 0},   {"DOS1", FieldType::Date, 8, 0},
    {"CHARGE", FieldType::Numeric, 12, 2},    {"CARRIER", FieldType::Character, 30, 0},
    {"DATE_SENT", FieldType::Date, 8, 0},     {"OLD_NOTE", FieldType::Character, 10, 0},
};

// Row 0 has values that fit the new layout, row 1 has a carrier name that is too wide, row 2 is
// the one the first test flags deleted, and row 3 is half blank with the smallest amount two
// decimals can hold.
const std::vector<Row> kOldHistoryRows = {
    {text("C1001"), text("SMITH"), text("ANN"), text("20230105"), Value{125.5}, text("MEDICARE"),
     text("20230106"), text("n1")},
    {text("C1002"), text("JONES"), text("BOB"), text("20230107"), Value{80.0}, text("BLUE CROSS OF SOMEWHERE"),
     Value{}, text("n2")},
    {text("C1003"), text("GONE"), text("ROW"), Value{}, Value{1.0}, text("X"), Value{}, text("n3")},
    {text("C1004"), text("LEE"), Value{}, text("20230110"), Value{0.01}, Value{}, Value{}, Value{}},
};

// Finds a value by field name, so a check holds whatever the column's position. row and defs must
// be of the same layout. An unknown name fails the test as well as returning a blank, so a check
// that expects a blank cannot pass by a misspelling.
Value column(const Row& row, const std::vector<FieldDef>& defs, const char* name) {
    for (std::size_t i = 0; i < defs.size(); ++i)
        if (defs[i].name == name) return row[i];
    ADD_FAILURE() << "no column " << name;
    return Value{};
}

TEST(UpdateHxStructure, RebuildsAnOldHistoryKeepingEveryRowAndLeavesHistOld) {
    TempFolder folder;
    const stdfs::path history = folder.path() / "History.dbf";
    makeTable(history, kOldHistory, kOldHistoryRows, {2});
    // A leftover set-aside table, spelled in another case than HistOld.dbf. The listing at the end
    // has one file of that name, so the upgrade has to find and remove this one whatever its
    // spelling.
    makeTable(folder.path() / "HISTOLD.DBF", {{"STALE", FieldType::Character, 1, 0}}, {{text("s")}});
    // Taken before the upgrade with the deleted record included, so the later comparison shows
    // that the old file was kept whole and not rewritten from its live rows.
    const std::string oldBytes = fileBytes(history);

    const UpgradeResult result = UpdateHxStructure(folder.path());
    EXPECT_TRUE(result.rebuilt);
    EXPECT_EQ(result.copy.rows, 3u);
    EXPECT_EQ(result.copy.valuesCut, 1u);  // the long carrier name
    EXPECT_EQ(result.copy.columnsLeftBehind, std::vector<std::string>{"OLD_NOTE"});

    // The new table: the current layout, the live rows in order, values by name.
    const auto defs = dbf::Table::readDefinitions(history);
    // Stops here on a wrong column count, since the loop below indexes both lists with i.
    ASSERT_EQ(defs.size(), HISTORY().fields.size());
    for (std::size_t i = 0; i < defs.size(); ++i) EXPECT_EQ(defs[i].name, HISTORY().fields[i].name);
    const auto rows = liveRows(history);
    ASSERT_EQ(rows.size(), 3u);
    // Record numbers of the old rows that survive: new row 2 is old row 3, because record 2 was
    // deleted.
    const std::vector<std::size_t> kept = {0, 1, 3};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& old = kOldHistoryRows[kept[r]];
        SCOPED_TRACE(r);
        for (const char* name : {"CHARTNO", "LNAME", "FNAME", "DOS1", "CHARGE", "DATE_SENT"})
            EXPECT_EQ(column(rows[r], defs, name), column(old, kOldHistory, name)) << name;
        EXPECT_EQ(column(rows[r], defs, "BATCH"), Value{});
        EXPECT_EQ(column(rows[r], defs, "ELEXFXD"), Value{});
    }
    EXPECT_EQ(column(rows[0], defs, "CARRIER"), text("MEDICARE"));
    EXPECT_EQ(column(rows[1], defs, "CARRIER"), text("BLUE CROSS OF"));  // cut to 14, trailing blank reads away
    EXPECT_EQ(modeOf(history), 0600u);

    // The old table lies beside it, untouched; the stale one is gone.
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"HistOld.dbf", "History.dbf"}));
    EXPECT_EQ(fileBytes(folder.path() / "HistOld.dbf"), oldBytes);
}

TEST(UpdateHxStructure, LeavesAHistoryWithBatchAlone) {
    TempFolder folder;
    CreateHistoryTable(folder.path());
    {
        // The block closes the handle before the bytes are read. The row gives only its first
        // value; append accepts a row shorter than the layout.
        dbf::Table t = dbf::Table::open(folder.path() / "History.dbf");
        t.append({text("C1")});
    }
    const std::string before = fileBytes(folder.path() / "History.dbf");
    const UpgradeResult result = UpdateHxStructure(folder.path());
    EXPECT_FALSE(result.rebuilt);
    EXPECT_EQ(fileBytes(folder.path() / "History.dbf"), before);
    // No HistOld.dbf appears: a table that needs no rebuild is not set aside.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"History.dbf"});
}

TEST(UpdateHxStructure, KeepsTheSpellingOfTheFileOnDisk) {
    TempFolder folder;
    makeTable(folder.path() / "HISTORY.DBF", kOldHistory, {kOldHistoryRows[0]});
    UpdateHxStructure(folder.path());
    // The rebuilt table takes over the spelling found on disk, while the set-aside name is spelled
    // the same as in the other tests.
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"HISTORY.DBF", "HistOld.dbf"}));
    EXPECT_EQ(liveRows(folder.path() / "HISTORY.DBF").size(), 1u);
    // File and column are both given in lower case, to check that each is looked up without regard
    // to case.
    EXPECT_TRUE(tableHasColumn(folder.path(), "history.dbf", "batch"));
}

TEST(UpdateHxStructure, MissingHistoryIsATypedError) {
    TempFolder folder;
    try {
        UpdateHxStructure(folder.path());
        // Reached only when nothing was thrown; an exception of another type leaves the test and
        // fails it too.
        ADD_FAILURE();
    } catch (const dbf::DbfError& e) {
        EXPECT_EQ(e.kind(), dbf::ErrorKind::NotFound);
    }
}

// A carrier table of the older layout, as the setup wizard's TEMPCAR has it.
TEST(UpdateCarrierStructure, RebuildsFromTempcarCuttingWideValues) {
    TempFolder folder;
    const stdfs::path carrier = folder.path() / "CARRIER.dbf";
    const auto& old = TEMPCAR().fields;
    // Starts from a blank row as wide as the old layout and fills in the named columns. A name the
    // layout lacks is skipped without notice, so a misspelled one shows up only if a check below
    // asks for its value.
    auto row = [&](std::initializer_list<std::pair<const char*, Value>> values) {
        Row r(old.size());
        for (const auto& [name, v] : values)
            for (std::size_t i = 0; i < old.size(); ++i)
                if (old[i].name == name) r[i] = v;
        return r;
    };
    makeTable(carrier, old,
              {row({{"CAR_NAME", text("Medicare")},
                    {"CAR_ABBR", text("MB")},
                    {"CAR_PATH", text("/data/MB/")},
                    {"SCRIPT", text("WPSX")},
                    {"BBSPHONE", text("5551234")},
                    {"PROTOCOL", num(4)},
                    {"EMULATION", num(2)},
                    {"UNWRAP", num(-1)},
                    {"BLOCK", num(80)}}),
               row({{"CAR_NAME", text("Mixed")}, {"CAR_ABBR", text("ZZ")}})});
    // Takes the set-aside name in another spelling; the listing below expects it gone and the old
    // carrier table in its place as TEMPCAR.dbf.
    makeTable(folder.path() / "TempCar.dbf", {{"STALE", FieldType::Character, 1, 0}}, {});
    const std::string oldBytes = fileBytes(carrier);

    const UpgradeResult result = UpdateCarrierStructure(folder.path());
    EXPECT_TRUE(result.rebuilt);
    EXPECT_EQ(result.copy.rows, 2u);
    // Only SCRIPT is too wide; the other values given fit their new fields.
    EXPECT_EQ(result.copy.valuesCut, 1u);
    EXPECT_TRUE(result.copy.columnsLeftBehind.empty());

    const auto defs = dbf::Table::readDefinitions(carrier);
    ASSERT_EQ(defs.size(), CARRIER().fields.size());
    const auto rows = liveRows(carrier);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(column(rows[0], defs, "CAR_NAME"), text("Medicare"));
    EXPECT_EQ(column(rows[0], defs, "CAR_ABBR"), text("MB"));
    EXPECT_EQ(column(rows[0], defs, "CAR_PATH"), text("/data/MB/"));
    EXPECT_EQ(column(rows[0], defs, "SCRIPT"), text("WP"));  // 4 wide before, 2 now
    EXPECT_EQ(column(rows[0], defs, "BBSPHONE"), text("5551234"));
    EXPECT_EQ(column(rows[0], defs, "PROTOCOL"), num(4));
    EXPECT_EQ(column(rows[0], defs, "UNWRAP"), num(-1));
    EXPECT_EQ(column(rows[0], defs, "BLOCK"), num(80));
    // The old rows gave no value for these two, so they come out blank.
    EXPECT_EQ(column(rows[0], defs, "DATE1"), Value{});
    EXPECT_EQ(column(rows[0], defs, "WEB_ADDR"), Value{});
    EXPECT_EQ(column(rows[1], defs, "CAR_ABBR"), text("ZZ"));

    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"CARRIER.dbf", "TEMPCAR.dbf"}));
    EXPECT_EQ(fileBytes(folder.path() / "TEMPCAR.dbf"), oldBytes);
    EXPECT_EQ(modeOf(carrier), 0600u);
}

TEST(UpdateCarrierStructure, ACurrentTableComesBackUnchangedInContent) {
    TempFolder folder;
    CreateCarrierTable(folder.path());
    {
        dbf::Table t = dbf::Table::open(folder.path() / "Carrier.dbf");
        // The table's own field index gives the positions, so the row does not depend on the order
        // of the columns.
        Row r(t.fields().size());
        r[static_cast<std::size_t>(t.fieldIndex("CAR_ABBR"))] = text("MB");
        r[static_cast<std::size_t>(t.fieldIndex("ZIPPW"))] = text("secret");
        r[static_cast<std::size_t>(t.fieldIndex("DATE2"))] = text("20240101");
        t.append(r);
    }
    const auto before = liveRows(folder.path() / "Carrier.dbf");
    const UpgradeResult result = UpdateCarrierStructure(folder.path());
    // A sum of 0 covers both counts: copying between equal layouts must neither shorten nor lose a
    // value.
    EXPECT_EQ(result.copy.valuesCut + result.copy.valuesDropped, 0u);
    EXPECT_EQ(liveRows(folder.path() / "Carrier.dbf"), before);
    // The carrier upgrade sets the table aside even when its layout is current, unlike the history
    // upgrade, so TEMPCAR.dbf holds the same rows.
    EXPECT_EQ(liveRows(folder.path() / "TEMPCAR.dbf"), before);
}

TEST(UpdateRptStructure, AddsTheMailboxColumnsAndLeavesRptsOld) {
    TempFolder folder;
    const stdfs::path rpts = folder.path() / "RPTS.dbf";
    CreateTerminalReportsTable(folder.path());
    {
        dbf::Table t = dbf::Table::open(rpts);
        // Seven values, one for each column of the older layout, two of them blank to check that
        // gaps stay blank.
        t.append({text("/data/Reports/MAIL-MB240101-1.txt"), text("01/01/2024 10:00"), text("MB"), Value{},
                  text("240101 1000"), Value{}, text("42")});
    }
    const auto oldRows = liveRows(rpts);
    const UpgradeResult result = UpdateRptStructure(folder.path());
    EXPECT_TRUE(result.rebuilt);
    EXPECT_EQ(dbf::Table::readDefinitions(rpts).size(), 10u);
    const auto rows = liveRows(rpts);
    ASSERT_EQ(rows.size(), 1u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(rows[0][i], oldRows[0][i]) << i;
    // The three added columns, 7 to 9, have no source column and stay blank.
    for (std::size_t i = 7; i < 10; ++i) EXPECT_EQ(rows[0][i], Value{}) << i;
    EXPECT_EQ(liveRows(folder.path() / "RptsOld.dbf"), oldRows);

    // The second time the table has CATEGORY and nothing happens.
    EXPECT_FALSE(UpdateRptStructure(folder.path()).rebuilt);
}

TEST(UpdateRptStructure, AnOldTableWithAMemoKeepsItBesideRptsOld) {
    TempFolder folder;
    // NOTE is a memo, whose text lies in a .dbt file next to the table. Both files have to be
    // renamed together, or the old rows would lose their notes.
    makeTable(folder.path() / "RPTS.dbf",
              {{"FILE", FieldType::Character, 254, 0}, {"NOTE", FieldType::Memo, 10, 0}},
              {{text("/r/a.txt"), text("a note")}, {text("/r/b.txt"), Value{}}});
    const auto oldRows = liveRows(folder.path() / "RPTS.dbf");
    UpdateRptStructure(folder.path());
    // There is no RPTS.dbt, because the rebuilt table keeps the note in the record itself, in the
    // column at position 7.
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"RPTS.dbf", "RptsOld.dbf", "RptsOld.dbt"}));
    EXPECT_EQ(liveRows(folder.path() / "RptsOld.dbf"), oldRows);
    const auto rows = liveRows(folder.path() / "RPTS.dbf");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], text("/r/a.txt"));
    EXPECT_EQ(rows[0][7], text("a note"));  // NOTE is text now
    EXPECT_EQ(rows[1][7], Value{});
}

// Failures in the middle of an upgrade: the old rows stay where they were.
TEST(TableUpgrades, AFailureKeepsTheOldTable) {
    // One way to make an upgrade fail: prepare puts an obstacle in the folder, upgrade then runs
    // on the table called file, and aside is the name the old table would have been moved to.
    struct FailureCase {
        const char* name;
        std::function<void(const stdfs::path&)> prepare;  // makes the folder fail
        std::function<UpgradeResult(const stdfs::path&)> upgrade;
        const char* file;
        const char* aside;
    };
    const std::vector<FailureCase> cases = {
        {"moved-aside name taken by a folder that cannot be deleted",
         [](const stdfs::path& f) {
             // A folder with something in it cannot be removed by a plain delete, so the name
             // stays taken.
             stdfs::create_directories(f / "HistOld.dbf" / "inside");
         },
         UpdateHxStructure, "History.dbf", "HistOld.dbf"},
        {"TEMPCAR name taken by a folder that cannot be deleted",
         [](const stdfs::path& f) {
             stdfs::create_directories(f / "TEMPCAR.dbf" / "inside");
         },
         UpdateCarrierStructure, "Carrier.dbf", "TEMPCAR.dbf"},
        {"temporary copy cannot be made",
         [](const stdfs::path& f) {
             // Blocks the name the new table is built under, so this upgrade fails before the old
             // table is moved.
             stdfs::create_directories(f / "History.dbf.new" / "inside");
         },
         UpdateHxStructure, "History.dbf", "HistOld.dbf"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const stdfs::path file = folder.path() / c.file;
        // The history layout serves the carrier case too, since only the failure matters there. It
        // has no BATCH, so the history upgrade does not return early as it does for a current
        // table.
        makeTable(file, kOldHistory, kOldHistoryRows);
        c.prepare(folder.path());
        // Read after prepare, as is the list of names, so the obstacle itself counts as part of
        // the expected folder.
        const std::string before = fileBytes(file);
        const auto namesBefore = namesIn(folder.path());

        EXPECT_THROW(c.upgrade(folder.path()), NumberedError);
        EXPECT_EQ(fileBytes(file), before);
        EXPECT_EQ(namesIn(folder.path()), namesBefore);  // no half-made copy left
        // In the first two cases aside is still the blocking folder; in the third nothing has that
        // name. A plain file there would mean the old table had been moved and not put back.
        EXPECT_TRUE(stdfs::is_directory(folder.path() / c.aside) ||
                    !stdfs::exists(folder.path() / c.aside));
    }
}

TEST(TableUpgrades, ADamagedTableIsReportedAndLeftAsItWas) {
    TempFolder folder;
    const stdfs::path carrier = folder.path() / "Carrier.dbf";
    {
        // The block closes the stream, which writes the text out, before the upgrade opens the
        // file.
        std::ofstream out(carrier, std::ios::binary);
        out << "this is not a table";
    }
    EXPECT_THROW(UpdateCarrierStructure(folder.path()), dbf::DbfError);
    EXPECT_EQ(fileBytes(carrier), "this is not a table");
    // Neither a TEMPCAR.dbf nor a half-made copy may be left beside the damaged table.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"Carrier.dbf"});
}

}  // namespace
}  // namespace qm::common::tables
