// The carrier's work table as the walk holds it in memory: the keys, the
// text and the search for a claim's segment give what the walk's cursor
// reads from the file, for the odd field contents a table may hold too (the
// numbers the codec reads, keys beyond 32 bits, every form of the EXCLUDED
// flag); the rows handed to the finishing are the rows it reads itself.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/tables/layouts.h"
#include "platform/db/database.h"
#include "platform/db/recordset.h"
#include "platform/dbf/dbf.h"
#include "temp_folder.h"
#include "validation/lookup_keys.h"
#include "validation/value_text.h"
#include "validation/work_table_rows.h"
#include "work_rows_text.h"

namespace qm::validation {
namespace {

// One record: its fields' stored bytes where they differ from a plain row
// (SEGINDEX 100, CLAIM 1, the other keys 1, not excluded).
using Patches = std::map<std::string, std::string>;

std::string number(const std::string& digits) { return std::string(11 - digits.size(), ' ') + digits; }

// MCANSI.dbf in `folder` holding one record for each entry of `records`.
std::filesystem::path writeTable(const std::filesystem::path& folder, const std::vector<Patches>& records) {
    const std::filesystem::path file = folder / "MCANSI.dbf";
    dbf::Table table = dbf::Table::create(file, common::tables::RAW_ANSI().fields);
    dbf::Table::Appender append(table);
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::string image = table.encodeRecord(
            {std::string("2300"), std::string("MC"), std::int64_t{1}, std::int64_t{1}, std::int64_t{1},
             std::int64_t{1}, std::int64_t{1}, std::int64_t{0}, std::int64_t{100},
             "REF*EA*ROW" + std::to_string(i) + "~", std::monostate{}, false});
        for (const auto& [field, bytes] : records[i]) {
            const int f = table.fieldIndex(field);
            image.replace(static_cast<std::size_t>(table.fieldOffset(f)), bytes.size(), bytes);
        }
        append.appendRaw(image);
    }
    append.flush();
    return file;
}

// The keys as the walk's cursor reads them.
std::string cursorKeys(const db::Recordset& r) {
    const db::Value claim = r.get("CLAIM");
    return std::to_string(wholeNumber(r.get("SEGINDEX"))) + " " + std::to_string(wholeNumber(claim)) +
           (dbf::isNull(claim) ? "(null) " : " ") + std::to_string(wholeNumber(r.get("PRVHL"))) + " " +
           std::to_string(wholeNumber(r.get("SBRHL"))) + " " + std::to_string(wholeNumber(r.get("PATHL"))) +
           (truthOf(r.get("EXCLUDED")) ? " X" : " -");
}

std::string heldKeys(const RecordKeys& k) {
    return std::to_string(k.SEGINDEX) + " " + std::to_string(k.CLAIM) + (k.claimNull ? "(null) " : " ") +
           std::to_string(k.PRVHL) + " " + std::to_string(k.SBRHL) + " " + std::to_string(k.PATHL) +
           (k.excluded ? " X" : " -");
}

// The table of `records` in a temporary folder, opened for the walk.
struct OpenedTable {
    explicit OpenedTable(const std::vector<Patches>& records)
        : db((writeTable(tmp.path(), records), tmp.path())), opened(rows.open(db, "MCANSI", walk)) {}
    testsupport::TempFolder tmp;
    db::Database db;
    WorkTableRows rows;
    std::optional<db::Recordset> walk;
    bool opened;
};

TEST(WorkTableRows, KeysTextAndClaimSegmentsReadAsTheCursorReadsThem) {
    const std::string wide = "3000000000", wideNegative = "-3000000000";
    std::vector<Patches> records = {
        {},
        {{"SEGINDEX", number("200")}, {"EXCLUDED", "T"}},
        {{"SEGINDEX", "        200"}, {"CLAIM", number("2")}, {"EXCLUDED", "y"}},
        {{"SEGINDEX", "  +300     "}, {"CLAIM", number("2")}, {"EXCLUDED", "t"}},     // a sign, blanks after
        {{"SEGINDEX", std::string(8, '\0') + "400"}, {"CLAIM", number("2")}},          // NULs before
        {{"SEGINDEX", number("500.0")}, {"CLAIM", number("3.0")}, {"EXCLUDED", "Y"}},  // the codec's numbers
        {{"SEGINDEX", number("600.5")}, {"CLAIM", number("3")}, {"EXCLUDED", "N"}},
        {{"CLAIM", std::string(11, ' ')}, {"EXCLUDED", "?"}},  // no claim
        {{"SEGINDEX", number(wide)}, {"CLAIM", number(wide)}, {"PRVHL", number(wideNegative)},
         {"SBRHL", number(wide)}, {"PATHL", number("-7")}, {"EXCLUDED", "F"}},
        {{"SEGINDEX", number("200")}, {"CLAIM", number("1")}, {"EXCLUDED", " "}},  // claim 1 again, later
        {{"SEGINDEX", number("700")}, {"CLAIM", number(wideNegative)}, {"PRVHL", std::string(11, ' ')}},
    };
    // Texts ending on and beside the 8- and 32-byte steps the padding is
    // dropped by, one padded with NULs, one with a long run of blanks inside.
    for (std::size_t length : {1, 7, 8, 9, 31, 32, 33, 217, 218, 219, 249, 250})
        records.push_back({{"RAWDATA", std::string(length - 1, 'A') + "~" + std::string(250 - length, ' ')}});
    records.push_back({{"RAWDATA", "NTE*ADD*X~" + std::string(100, '\0') + std::string(140, ' ')}});
    records.push_back({{"RAWDATA", "NTE*ADD*X" + std::string(100, ' ') + "Y~" + std::string(139, ' ')}});
    OpenedTable table(records);
    ASSERT_TRUE(table.opened);
    WorkTableRows& rows = table.rows;
    db::Recordset cursor = db::Recordset::openTable(table.db, "MCANSI");
    ASSERT_EQ(table.walk->recordCount(), static_cast<long>(records.size()));
    ASSERT_EQ(cursor.recordCount(), static_cast<long>(records.size()));

    // Each row's keys and text; the first row of each (SEGINDEX, CLAIM) the
    // way a bound search of the cursor finds it.
    std::map<std::pair<std::int64_t, std::int64_t>, long> firsts;
    cursor.moveFirst();
    for (long p = 0; p < cursor.recordCount(); ++p, cursor.moveNext()) {
        SCOPED_TRACE("row " + std::to_string(p));
        EXPECT_EQ(heldKeys(rows.keys(p)), cursorKeys(cursor));
        const std::string text = cursor.text("RAWDATA");
        EXPECT_EQ(rows.text(p), text);
        EXPECT_EQ(rows.segmentText(p).rawData, text);
        EXPECT_FALSE(rows.segmentText(p).rawData2);
        std::int64_t seg = 0, claim = 0;
        if (wholeNumberKey(cursor.get("SEGINDEX"), false, seg) && wholeNumberKey(cursor.get("CLAIM"), false, claim))
            firsts.emplace(std::pair{seg, claim}, p);
    }
    EXPECT_EQ(heldKeys(rows.keys(8)), "3000000000 3000000000 -3000000000 3000000000 -7 -");
    EXPECT_EQ(firsts.size(), 8u);
    for (const auto& [key, p] : firsts) EXPECT_EQ(rows.firstOf(static_cast<long>(key.first), static_cast<long>(key.second)), p);
    // Not found: a segment of another claim, a claim with no such segment,
    // a SEGINDEX the codec reads as 600.5, a row without a claim.
    EXPECT_EQ(rows.firstOf(300, 1), std::nullopt);
    EXPECT_EQ(rows.firstOf(400, 3), std::nullopt);
    EXPECT_EQ(rows.firstOf(601, 3), std::nullopt);
    EXPECT_EQ(rows.firstOf(100, 0), std::nullopt);

    // Written behind the walk's back: the rows are read again, keys that
    // grow beyond 32 bits and keys that come back within them.
    {
        dbf::Table file = dbf::Table::open(table.tmp.path() / "MCANSI.dbf");
        file.put(0, file.fieldIndex("SBRHL"), std::int64_t{5000000000});
        file.put(8, file.fieldIndex("PRVHL"), std::int64_t{5});
        file.put(10, file.fieldIndex("CLAIM"), std::int64_t{4});
    }
    EXPECT_EQ(heldKeys(rows.keys(0)), "100 1 1 5000000000 1 -");
    EXPECT_EQ(heldKeys(rows.keys(8)), "3000000000 3000000000 5 3000000000 -7 -");
    EXPECT_EQ(heldKeys(rows.keys(10)), "700 4 0 1 1 -");
    EXPECT_EQ(rows.firstOf(3000000000, 3000000000), 8);
}

TEST(WorkTableRows, KeysBeyondThirtyTwoBitsAreHandedOverAsTheFinishingReadsThem) {
    // Many rows (more than one piece of held rows), some keys beyond 32 bits.
    std::vector<Patches> records;
    for (int i = 0; i < 9000; ++i) {
        Patches p{{"SEGINDEX", number(std::to_string(100 + i % 7))}, {"CLAIM", number(std::to_string(i / 5 + 1))}};
        if (i % 1000 == 3) {
            p["PRVHL"] = number("3000000000");
            p["PATHL"] = number("-3000000000");
            p["EXCLUDED"] = "T";
        }
        records.push_back(p);
    }
    OpenedTable table(records);
    ASSERT_TRUE(table.opened);
    WorkTableRows& rows = table.rows;
    EXPECT_EQ(heldKeys(rows.keys(3003)), "100 601 3000000000 1 -3000000000 X");
    auto handed = rows.handOver();
    ASSERT_TRUE(handed);
    const auto fileRows = rows_testing::describe(finishing::WorkTable(table.tmp.path(), "MC").rows());
    EXPECT_EQ(rows_testing::describe(handed->rows), fileRows);
    ASSERT_EQ(fileRows.size(), 9000u);
    EXPECT_EQ(fileRows[3003], "3003 1 2147483647 1 -2147483648 601 0 100 X REF*EA*ROW3003~");
}

}  // namespace
}  // namespace qm::validation
