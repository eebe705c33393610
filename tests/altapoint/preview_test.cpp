/*
 * Follows claims from the selection query through the preview grid to the ECLAIMS batch table. The
 * fixture runs the query once over the sample practice, and its tests fill the grid from those
 * rows, either with one row per invoice or with further rows for the service lines. Toggling a
 * claim changes its mark and the selected count, and WriteBatchTable then writes the claims still
 * kept. Separate tests cover the value formatting, the carrier used for unmatched payers and the
 * naming of bills with unreadable dates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <filesystem>

#include "altapoint/batch_table.h"
#include "altapoint/preview_grid.h"
#include "altapoint/selection_query.h"
#include "platform/apdb/dbf_connection.h"
#include "platform/db/database.h"
#include "support/fixture_tables.h"
#include "platform/dbf/dbf.h"
#include "support/temp_folder.h"

namespace qm::altapoint {
namespace {

TEST(PreviewValues, QualifierAndMoney) {
    EXPECT_EQ(ProviderQualifier(std::int64_t{0}), "1C");
    EXPECT_EQ(ProviderQualifier(std::int64_t{1}), "1D");
    EXPECT_EQ(ProviderQualifier(std::int64_t{2}), "1H");
    // The code may arrive as a floating-point number as well as an integer. A number without its
    // own qualifier, such as 3, and a null both give G2.
    EXPECT_EQ(ProviderQualifier(7.0), "1B");
    EXPECT_EQ(ProviderQualifier(std::int64_t{3}), "G2");
    EXPECT_EQ(ProviderQualifier(db::Value{}), "G2");
    // Two decimals are written even for zero, and thousands get no separator.
    EXPECT_EQ(PreviewMoney(1234.5), "$1234.50");
    EXPECT_EQ(PreviewMoney(std::int64_t{0}), "$0.00");
}

// Holds the sample practice, its query result and an empty grid. A test must call fill before it
// reads rows, since SetUp only loads the lines.
class PreviewOverPractice : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint" / "ap5", tmp.path());
        SelectionCriteria c;
        c.practiceEntry = "ABC  -  Smith Clinic";
        lines = connection.query(BuildSelectionQuery(c, apdb::Dialect::LocalTables).command());
    }
    std::vector<std::string> column(int col) const {
        std::vector<std::string> out;
        for (const auto& row : grid.rows())
            out.push_back(row.cells[col]);
        return out;
    }
    // The folder must stay declared before the connection: members are built in this order, and
    // the connection's initializer uses tmp.path().
    testsupport::TempFolder tmp;
    apdb::DbfConnection connection{tmp.path()};
    db::RowSet lines;
    PreviewGrid grid;
};

TEST_F(PreviewOverPractice, ClaimModeShowsOneRowPerInvoiceAndExcludesTheUnsendable) {
    EXPECT_TRUE(grid.fill(lines, false));  // 1007 has no payer ID
    EXPECT_EQ(column(ColInvoice), (std::vector<std::string>{"1007", "1006", "1003", "1005", "1004", "1008", "1002", "1001"}));
    // Rows 0 and 4, invoices 1007 and 1004, start excluded, which leaves 6 of the 8 claims
    // selected.
    const std::string K = kKeptMark, X = kExcludedMark;
    EXPECT_EQ(column(ColExclude), (std::vector<std::string>{X, K, K, K, X, K, K, K}));
    EXPECT_EQ(grid.selectedCount(), 6);
    // Row 6 is invoice 1002 in the order checked above.
    const PreviewRow& jones = grid.rows()[6];
    EXPECT_EQ(jones.cells[ColCharge], "$210.50");
    EXPECT_EQ(jones.cells[ColProviderId], "1CLIC200P2MCR");
    EXPECT_EQ(jones.cells[ColCarrierAbbr], "MC");
    EXPECT_TRUE(grid.rows()[4].struck);

    // The two refusals leave everything as it was.
    EXPECT_EQ(grid.toggle(0), PreviewGrid::Toggle::RefusedNoPayerId);
    EXPECT_EQ(grid.toggle(4), PreviewGrid::Toggle::RefusedApostrophe);
    EXPECT_EQ(grid.selectedCount(), 6);
    // A toggle walks on to the next claim, so repeated presses go down the list.
    EXPECT_EQ(grid.toggle(1), PreviewGrid::Toggle::Excluded);
    EXPECT_EQ(grid.currentRow(), 2);
    // Acts on row 2, where the toggle of row 1 left the cursor. Two claims are now out, so 6
    // becomes 4; toggling row 1 again brings it back and makes 5.
    EXPECT_EQ(grid.toggle(grid.currentRow()), PreviewGrid::Toggle::Excluded);
    EXPECT_EQ(grid.selectedCount(), 4);
    EXPECT_EQ(grid.toggle(1), PreviewGrid::Toggle::Kept);
    EXPECT_EQ(grid.selectedCount(), 5);
}

TEST_F(PreviewOverPractice, DetailModeAddsLineRowsThatFollowTheirClaim) {
    grid.fill(lines, true);
    // Provider DR1 has two ID rows for MCR, so the query gives each of its
    // lines once per ID; a claim still lists each of its lines once: the
    // marked row carries the first line, the line rows the further ones.
    EXPECT_EQ(column(ColInvoice),
              (std::vector<std::string>{"1007", "1006", "1003", "1005", "1004", "1008", "1002", "1002", "1001", "1001"}));
    // Sorted before comparing, because the query orders by carrier, patient and invoice only and
    // so leaves the order of lines within one invoice open.
    std::vector<std::string> smithLines{grid.rows()[8].cells[ColProcedure], grid.rows()[9].cells[ColProcedure]};
    std::sort(smithLines.begin(), smithLines.end());
    EXPECT_EQ(smithLines, (std::vector<std::string>{"85025 ", "99213 "}));
    EXPECT_EQ(grid.rows()[8].cells[ColProviderId], grid.rows()[9].cells[ColProviderId]);
    EXPECT_EQ(grid.selectedCount(), 6);
    // Row 7 is the second line of invoice 1002. It carries no mark of its own, so the count stays
    // at claims, not rows: 6, as in claim mode.
    EXPECT_EQ(grid.rows()[7].cells[ColExclude], "");
    EXPECT_EQ(grid.rows()[2].cells[ColProcedure], "99212 ");  // a code without modifier keeps its blank
    EXPECT_EQ(grid.toggle(7), PreviewGrid::Toggle::Nothing);   // a line row
    EXPECT_EQ(grid.toggle(6), PreviewGrid::Toggle::Excluded);
    // Excluding the claim in row 6 strikes its line row too, and the cursor skips that line row to
    // reach the next claim in row 8.
    EXPECT_TRUE(grid.rows()[7].struck);
    EXPECT_EQ(grid.currentRow(), 8);
    EXPECT_EQ(grid.toggle(8), PreviewGrid::Toggle::Excluded);
    // No claim follows row 8, so the cursor stops on the line row below it instead of moving past
    // the end.
    EXPECT_EQ(grid.currentRow(), 9);  // the last row
    EXPECT_EQ(grid.selectedCount(), 4);
}

TEST_F(PreviewOverPractice, TheKeptClaimsBecomeTheBatchTable) {
    grid.fill(lines, true);
    // An old batch table is replaced.
    db::Database(tmp.path()).createTable("ECLAIMS", {{"X", dbf::FieldType::Character, 1, 0}});
    // The grid has ten rows here, but the batch gets one record per kept claim, hence 6.
    EXPECT_EQ(WriteBatchTable(connection, tmp.path(), grid), 6);
    const auto rows = db::Database(tmp.path()).queryAll("SELECT CAR_ABBR, PAT_CODE, PRVUNQID, INVOICE FROM ECLAIMS");
    ASSERT_EQ(rows.rows.size(), 6u);
    // With 1007 and 1004 left out, the records are 1006, 1003, 1005, 1008, 1002 and 1001, so index
    // 4 below is invoice 1002.
    EXPECT_EQ(std::get<std::string>(rows.at(0, "CAR_ABBR")), "TC");  // the unmatched payer
    EXPECT_EQ(std::get<std::int64_t>(rows.at(0, "INVOICE")), 1006);
    EXPECT_EQ(std::get<std::string>(rows.at(1, "CAR_ABBR")), "BS");
    EXPECT_EQ(std::get<std::string>(rows.at(4, "PRVUNQID")), "1CLIC200P2MCR");

    // Every claim excluded: an empty table all the same.
    for (int i = 0; i < static_cast<int>(grid.rows().size()); ++i)
        if (grid.rows()[i].cells[ColExclude] == kKeptMark)
            grid.toggle(i);
    EXPECT_EQ(WriteBatchTable(connection, tmp.path(), grid), 0);
    EXPECT_TRUE(db::Database(tmp.path()).tableExists("ECLAIMS"));
}

TEST(BatchTable, WithoutAnUnmatchedRowTheCarrierIsTC) {
    testsupport::TempFolder tmp;
    // RCVIDS starts without records, which gives the fallback TC. Once a record with DESTID
    // UNMATCHED exists, its CARABBR is used instead, at full length.
    db::Database(tmp.path()).createTable("RCVIDS", {{"CARABBR", dbf::FieldType::Character, 50, 0},
                                                    {"DESTID", dbf::FieldType::Character, 254, 0}});
    apdb::DbfConnection connection(tmp.path());
    EXPECT_EQ(UnmatchedCarrierAbbr(connection), "TC");
    db::Database(tmp.path()).exec("INSERT INTO RCVIDS VALUES ('TOOLONG', 'UNMATCHED')");
    EXPECT_EQ(UnmatchedCarrierAbbr(connection), "TOOLONG");
}

// A service line whose date is no date fails the pull; the message names
// its bill.
TEST_F(PreviewOverPractice, ABadDateInAServiceLineIsNamedByItsBill) {
    EXPECT_EQ(BillsWithUnreadableLines(tmp.path(), "ABC"), "");
    {
        // The block closes the table and the stream before the file is read again; without that
        // the changed bytes could still sit in the stream's buffer.
        const dbf::Table table = dbf::Table::open(tmp.path() / "ABC12.dbf", dbf::Table::Mode::ReadOnly);
        const int date = table.fieldIndex("DATE");
        std::fstream file(tmp.path() / "ABC12.dbf", std::ios::in | std::ios::out | std::ios::binary);
        std::uint16_t header = 0;
        // A DBF file stores its header length as a 16-bit little-endian number at byte 8, and the
        // records start right after the header. Reading it straight into the integer relies on a
        // little-endian machine.
        file.seekg(8);
        file.read(reinterpret_cast<char*>(&header), 2);
        file.seekp(header + table.fieldOffset(date));  // the first record
        // A DBF date is eight characters, YYYYMMDD, so this puts letters in the place of the month
        // and keeps the field's length.
        file.write("2024AB05", 8);
    }
    EXPECT_THROW(connection.query(BuildSelectionQuery(SelectionCriteria{}, apdb::Dialect::LocalTables).command()),
                 std::exception);
    const std::string named = BillsWithUnreadableLines(tmp.path(), "ABC");
    // Finding the text at position 0 means the message starts with it, line break and indent
    // included.
    EXPECT_EQ(named.rfind("\r\n  invoice 1001: ", 0), 0u) << named;
    EXPECT_NE(named.find("DATE"), std::string::npos) << named;
}

}  // namespace
}  // namespace qm::altapoint
