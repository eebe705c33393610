/*
 * Checks PackDBF(), which rewrites a table without its deleted rows and returns the number of rows
 * kept. The tests build a table with chosen rows marked as deleted, pack it, and compare the live
 * rows, the file's mode and owner, and the names left in the folder. The failures tried here must
 * leave the table's bytes unchanged.
 */
#include "common/tables/pack_table.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/tables/table_error.h"
#include "table_test_support.h"

namespace qm::common::tables {
namespace {

using namespace testing;
using dbf::FieldDef;
using dbf::FieldType;
using dbf::Value;
namespace stdfs = std::filesystem;

const std::vector<FieldDef> kTemplateList = {{"REPORT_NM", FieldType::Character, 20, 0},
                                             {"DESCRIP", FieldType::Character, 40, 0},
                                             {"ORDER", FieldType::Numeric, 5, 0}};

// Rows that differ in name and number, so that a lost or reordered row shows up in a comparison.
std::vector<Row> templateRows(int n) {
    std::vector<Row> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({text(("R" + std::to_string(i) + ".rpt").c_str()), text("report"), num(i)});
    return rows;
}

TEST(PackDBF, DropsDeletedRowsAndKeepsTheOthersInOrder) {
    struct PackCase {
        const char* name;
        int rows;
        // Positions counted from 0 in the rows passed to makeTable().
        std::vector<std::size_t> deleted;
    };
    // With rows 0, 2 and 5 of six deleted, R1, R3 and R4 remain and PackDBF() returns 3. Of the
    // 2500 rows three go, the last one among them, and 2497 remain.
    const std::vector<PackCase> cases = {
        {"some deleted", 6, {0, 2, 5}},
        {"none deleted", 3, {}},
        {"all deleted", 3, {0, 1, 2}},
        {"empty table", 0, {}},
        {"more rows than one read block", 2500, {1, 1500, 2499}},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const stdfs::path file = folder.path() / "SUM_RPTS.dbf";
        const auto rows = templateRows(c.rows);
        makeTable(file, kTemplateList, rows, c.deleted);
        stdfs::permissions(file, stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
        // A table of a shared data folder, owned by another user (where this test may give it one).
        const bool otherOwner = ::geteuid() == 0 && ::chown(file.c_str(), 1000, 1000) == 0;
        std::vector<Row> expected;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (std::find(c.deleted.begin(), c.deleted.end(), i) == c.deleted.end()) expected.push_back(rows[i]);

        // The name is given in another letter case on purpose; the file must be found and must
        // keep its own spelling, SUM_RPTS.dbf, as the last check shows.
        EXPECT_EQ(PackDBF(folder.path(), "sum_rpts.DBF"), expected.size());
        dbf::Table t = dbf::Table::open(file, dbf::Table::Mode::ReadOnly);
        EXPECT_EQ(t.recordCount(), expected.size());  // no deleted slots left
        EXPECT_EQ(liveRows(file), expected);
        // 0640 is the mode set above: the rewritten file must take it over rather than get the
        // default of a new one.
        EXPECT_EQ(modeOf(file), 0640u);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        if (otherOwner) { EXPECT_EQ(std::make_pair(st.st_uid, st.st_gid), std::make_pair(uid_t(1000), gid_t(1000))); }
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"SUM_RPTS.dbf"});
    }
}

TEST(PackDBF, KeepsMemoTextOfTheRowsItKeeps) {
    TempFolder folder;
    const stdfs::path file = folder.path() / "ERR_RPTS.dbf";
    makeTable(file, {{"REPORT_NM", FieldType::Character, 20, 0}, {"LAYOUT", FieldType::Memo, 10, 0}},
              {{text("A.rpt"), text("first layout")},
               {text("B.rpt"), text("second layout")},
               {text("C.rpt"), text("third layout")}},
              {1});
    EXPECT_EQ(PackDBF(folder.path(), "ERR_RPTS.dbf"), 2u);
    const std::vector<Row> expected = {{text("A.rpt"), text("first layout")},
                                       {text("C.rpt"), text("third layout")}};
    EXPECT_EQ(liveRows(file), expected);
    // Memo text lives in the .dbt beside the table, so both files must be in place after packing,
    // with no working copy of either.
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"ERR_RPTS.dbf", "ERR_RPTS.dbt"}));
}

TEST(PackDBF, ReplacesALeftOverPackedFile) {
    TempFolder folder;
    makeTable(folder.path() / "Carrier.dbf", kTemplateList, templateRows(2), {0});
    // The left-over must be found although its name is spelled differently from PACKED.dbf.
    makeTable(folder.path() / "packed.DBF", {{"JUNK", FieldType::Character, 1, 0}}, {{text("j")}});
    EXPECT_EQ(PackDBF(folder.path(), "Carrier.dbf"), 1u);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"Carrier.dbf"});
}

TEST(PackDBF, AFailureLeavesTheTableAsItWas) {
    TempFolder folder;
    const stdfs::path file = folder.path() / "Carrier.dbf";
    // One row is deleted, so a pack that did go through would change the bytes compared below.
    makeTable(file, kTemplateList, templateRows(3), {1});
    const std::string before = fileBytes(file);

    // A folder in PACKED.dbf's place cannot be cleared away.
    stdfs::create_directories(folder.path() / "PACKED.dbf" / "inside");
    EXPECT_THROW(PackDBF(folder.path(), "Carrier.dbf"), TableError);
    EXPECT_EQ(fileBytes(file), before);

    // A table that does not exist, or a name that is no plain file name.
    for (const char* name : {"Missing.dbf", "../Carrier.dbf", ""}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(PackDBF(folder.path(), name), dbf::DbfError);
    }
    EXPECT_EQ(fileBytes(file), before);
}

TEST(PackDBF, RefusesToPackThePackedFileItself) {
    TempFolder folder;
    makeTable(folder.path() / "PACKED.dbf", kTemplateList, templateRows(2), {0});
    const std::string before = fileBytes(folder.path() / "PACKED.dbf");
    // Packing clears away an existing PACKED.dbf, as the left-over test above shows, so packing
    // that very file would destroy its own source.
    EXPECT_THROW(PackDBF(folder.path(), "PACKED.dbf"), TableError);
    EXPECT_EQ(fileBytes(folder.path() / "PACKED.dbf"), before);
}

}  // namespace
}  // namespace qm::common::tables
