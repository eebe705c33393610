// Memo fields and their .dbt file: found in any letter case, damaged or
// missing memo files spoil only the memo values.
#include <gtest/gtest.h>

#include "platform/dbf/dbf.h"
#include "platform/dbf/temp_folder.h"

namespace qm::dbf {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// Builds small tables in a temporary folder, edits the .dbf and .dbt bytes behind the codec's
// back, and checks what reads and writes then give. The tests share this two-field layout, and the
// hand-made offsets rest on it: a 97-byte header (32 + 2 * 32 + 1), then 14-byte records of a
// delete flag, three ID digits and a ten-character block number. Changing a field means
// recomputing those offsets.
const std::vector<FieldDef> kFields = {{"ID", FieldType::Numeric, 3, 0}, {"TEXT", FieldType::Memo, 10, 0}};

TEST(DbfMemo, TextRoundTripsAndRewritesGoToFreshBlocks) {
    TempFolder dir;
    Table t = Table::create(dir / "m.dbf", kFields);
    const std::string longText(1500, 'q');
    t.append({std::int64_t{1}, std::string("first\r\nsecond")});
    t.append({std::int64_t{2}, longText});
    // A record given fewer values than fields leaves the rest blank, so its memo reads as null.
    t.append({std::int64_t{3}});
    EXPECT_EQ(t.get(0, 1), Value(std::string("first\r\nsecond")));
    EXPECT_EQ(t.get(1, 1), Value(longText));
    EXPECT_TRUE(isNull(t.get(2, 1)));
    t.put(0, 1, std::string("changed"));
    EXPECT_EQ(t.get(0, 1), Value(std::string("changed")));
    EXPECT_EQ(t.raw(0, 1), "         5");  // blocks 1, 2-4 are taken
    // Empty text and no memo are the same on reading: both come back as null.
    t.put(1, 1, std::string(""));
    EXPECT_TRUE(isNull(t.get(1, 1)));
    // 0x1A ends a memo's text, so text holding one is refused. The literal is split because
    // "\x1Ab" would be read as one longer hex escape.
    EXPECT_THROW(t.put(2, 1, std::string("a\x1A" "b")), DbfError);
    // Checking values stores nothing.
    const auto dbtSize = std::filesystem::file_size(dir / "m.dbt");
    t.checkRecord({std::int64_t{4}, std::string("not stored")});
    EXPECT_THROW(t.checkRecord({std::int64_t{4}, std::string("a\x1A")}), DbfError);
    // 1000 needs four digits and ID holds three, so the record is refused for its number although
    // its memo text is fine.
    EXPECT_THROW(t.checkRecord({std::int64_t{1000}, std::string("x")}), DbfError);
    EXPECT_EQ(std::filesystem::file_size(dir / "m.dbt"), dbtSize);
    Table again = Table::open(dir / "m.dbf");
    EXPECT_EQ(again.get(0, 1), Value(std::string("changed")));
}

TEST(DbfMemo, DbtIsFoundInAnyLetterCase) {
    TempFolder dir;
    Table::create(dir / "case.dbf", kFields).append({std::int64_t{1}, std::string("found")});
    std::filesystem::rename(dir / "case.dbt", dir / "CASE.DBT");
    Table t = Table::open(dir / "case.dbf");
    EXPECT_EQ(t.get(0, 1), Value(std::string("found")));
    // The append must go into the renamed file too; the fresh handle below reads it back from
    // there.
    t.append({std::int64_t{2}, std::string("also")});
    EXPECT_EQ(Table::open(dir / "case.dbf").get(1, 1), Value(std::string("also")));
}

TEST(DbfMemo, ForeignSpellingsOfBlockNumbersAndEndMarks) {
    TempFolder dir;
    const auto file = dir / "f.dbf";
    Table t = Table::create(file, kFields);
    t.append({std::int64_t{1}});
    // Leading zeros in the block number, a single 0x1A ending the text.
    std::string dbt = readBytes(dir / "f.dbt");
    // Two blocks of 512 bytes: block 0 is the header, block 1 holds the text written at offset
    // 512. The "c" after the mark must not be read.
    dbt.resize(1024, '\0');
    dbt.replace(512, 4, "ab\x1A" "c");
    dbt[0] = 2;
    writeBytes(dir / "f.dbt", dbt);
    // Offset 101 is the first record's memo field: 97 header bytes, the delete flag and three ID
    // digits.
    test::patchBytes(file, 32 + 64 + 1 + 1 + 3, "0000000001");
    EXPECT_EQ(t.get(0, 1), Value(std::string("ab")));
}

TEST(DbfMemo, ABrokenMemoSpoilsOnlyItsOwnValue) {
    TempFolder dir;
    const auto file = dir / "b.dbf";
    {
        Table t = Table::create(file, kFields);
        t.append({std::int64_t{1}, std::string("fine")});
        t.append({std::int64_t{2}, std::string(700, 'z')});
        t.append({std::int64_t{3}, std::string("unused")});
    }
    std::string dbt = readBytes(dir / "b.dbt");
    // Of 1124 bytes, 1024 hold the header block and the first memo, leaving 100 of the second
    // memo's 700 characters.
    dbt.resize(1024 + 100);  // the second memo loses its end, the third is gone
    writeBytes(dir / "b.dbt", dbt);
    const std::size_t thirdMemo = 32 + 64 + 1 + 2 * 14 + 1 + 3;
    test::patchBytes(file, thirdMemo, "   12abc  ");
    Table t = Table::open(file);
    ASSERT_EQ(t.recordCount(), 3u);
    EXPECT_EQ(t.get(0, 1), Value(std::string("fine")));
    EXPECT_EQ(t.get(1, 0), Value(std::int64_t{2}));
    try {
        t.get(1, 1);
        ADD_FAILURE() << "no error";
    } catch (const DbfError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Truncated);
        EXPECT_NE(std::string(e.what()).find("b.dbt"), std::string::npos) << e.what();
    }
    EXPECT_EQ(t.get(2, 0), Value(std::int64_t{3}));
    EXPECT_THROW(t.get(2, 1), DbfError);  // not a block number
    // Block 999 would start at byte 511488, far beyond the 1124 left.
    test::patchBytes(file, thirdMemo, "       999");
    EXPECT_THROW(t.get(2, 1), DbfError);  // past the end of the memo file
}

TEST(DbfMemo, AMissingDbtSpoilsOnlyMemoValues) {
    TempFolder dir;
    Table::create(dir / "x.dbf", kFields).append({std::int64_t{5}, std::string("gone")});
    std::filesystem::remove(dir / "x.dbt");
    Table t = Table::open(dir / "x.dbf");
    EXPECT_EQ(t.get(0, 0), Value(std::int64_t{5}));
    try {
        t.get(0, 1);
        ADD_FAILURE() << "no error";
    } catch (const DbfError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NotFound);
    }
    EXPECT_THROW(t.append({std::int64_t{6}, std::string("new")}), DbfError);
    // Without memo text the append needs no .dbt. The returned number counts from zero, so 1 also
    // shows that the refused append added no record.
    EXPECT_EQ(t.append({std::int64_t{6}}), 1u);
}

}  // namespace
}  // namespace qm::dbf
