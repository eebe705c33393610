/*
 * Checks that carrier edits are collected first and then written by store() to the row with the
 * given abbreviation. The tests run against a real CARRIER table in a temporary folder: values go
 * in through CarrierRowEdit and are read back through db::Database. Texts are cut to the width of
 * their column before they reach the table.
 */
#include "common/tables/carrier_row.h"

#include <gtest/gtest.h>

#include "common/tables/carrier_table.h"
#include "platform/db/database.h"
#include "support/temp_folder.h"

namespace qm::common::tables {
namespace {

TEST(CarrierRowEdit, CutsTextsToTheColumnWidthAndWritesOnlyTheNamedRow) {
    testsupport::TempFolder folder;
    CreateCarrierTable(folder.path());
    db::Database db(folder.path());
    db.exec("INSERT INTO CARRIER (CAR_ABBR, CAR_NAME) VALUES ('MC', 'MEDICARE'), ('BC', 'BLUE \"X\"')");

    CarrierRowEdit edit(db);
    edit.DBFPutRsCarS("CAR_NAME", "A NAME LONGER THAN FOURTEEN");
    // FILE_IN_EX holds three characters, so UNCX is stored as UNC.
    edit.DBFPutRsCarS("FILE_IN_EX", "UNCX");
    edit.DBFPutRsCarS("SUB_ID", "12345");
    edit.putWhole("PROTOCOL", std::int64_t{5});
    edit.putWhole("DATE1", db::Value{});
    // PASSWORD is ten wide, so the twelve letters lose K and L.
    EXPECT_EQ(edit.cutFor("PASSWORD", "ABCDEFGHIJKL"), "ABCDEFGHIJ");
    // store() returns the number of rows it wrote: 1 for MC, and 0 below, where no row matches.
    EXPECT_EQ(edit.store("MC"), 1);

    auto rows = db.queryAll("SELECT CAR_NAME, FILE_IN_EX, SUB_ID, PROTOCOL FROM CARRIER");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "CAR_NAME")), "A NAME LONGER");  // 14 characters, the last a blank
    EXPECT_EQ(std::get<std::string>(rows.at(0, "FILE_IN_EX")), "UNC");
    EXPECT_EQ(std::get<std::int64_t>(rows.at(0, "PROTOCOL")), 5);
    EXPECT_EQ(std::get<std::string>(rows.at(1, "CAR_NAME")), "BLUE \"X\"");  // the other row is untouched
    EXPECT_TRUE(dbf::isNull(rows.at(1, "SUB_ID")));

    // The abbreviation is matched as stored: "mc" names no row.
    edit.DBFPutRsCarS("SUB_ID", "999");
    EXPECT_EQ(edit.store("mc"), 0);
}

TEST(CarrierRowEdit, AColumnTheTableLacksIsTheMissingColumnError) {
    testsupport::TempFolder folder;
    db::Database db(folder.path());
    db.createTable("CARRIER", {{"CAR_ABBR", dbf::FieldType::Character, 2, 0}});
    CarrierRowEdit edit(db);
    try {
        // The column is looked up as soon as the value is put, so the error comes before any
        // store().
        edit.DBFPutRsCarS("DATE1", "x");
        FAIL() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.number(), 3265);
    }
}

TEST(CutToWidth, KeepsTheFirstCharacters) {
    EXPECT_EQ(cutToWidth("ABC", 2), "AB");
    EXPECT_EQ(cutToWidth("AB", 2), "AB");
    EXPECT_EQ(cutToWidth("", 2), "");
    EXPECT_EQ(cutToWidth("A", 0), "");
}

}  // namespace
}  // namespace qm::common::tables
