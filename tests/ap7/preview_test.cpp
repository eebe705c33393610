/*
 * Checks the way from selected billing lines to the ECLAIMS batch table. The selection query runs
 * on a test PostgreSQL database, the grid turns its lines into marked claim rows with a carrier
 * looked up by payer ID, and the kept claims are written to the table. The fixture holds the data
 * folder, the database and the scripted dialog answers that these steps share. A grid has to be
 * filled before claims are toggled, and toggled before the batch is written, since filling builds
 * the rows that the later steps read. The last test stands apart and checks that the batch run
 * depends on the generator's result.
 */
#include "altapoint/ap7/preview.h"

#include <gtest/gtest.h>

#include "altapoint/ap7/batch_table.h"
#include "altapoint/ap7/selection_query.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/fixture_tables.h"
#include "support/pg_server.h"
#include "support/temp_folder.h"

namespace qm::altapoint::ap7 {
namespace {

// The pending lines of the sample practice, in a data folder with its
// routing table.
class AP7Preview : public ::testing::Test {
protected:
    AP7Preview() {
        testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint7" / "data", tmp.path());
        shared.DataFolder = tmp.path().string();
    }
    // Runs the query with default criteria on a connection of its own, so a second call sees rows
    // the test has updated in between.
    db::RowSet pendingLines() {
        SelectionCriteria c;
        return practice.connect()->query(BuildAP7SelectionQuery(c).command());
    }
    PreviewGrid::CarrierLookup carriers() {
        // The lambda holds the cache by shared pointer: it outlives this method, and copies of the
        // lambda go on using the same cache.
        auto cache = std::make_shared<PayerCarriers>(PayerCarriers::fromRoutingTable(shared, prompter));
        return [cache](const std::string& id) { return (*cache)(id); };
    }
    // Returns a reference into the grid's own rows, which callers subtract from rows().data() to
    // get the row index for toggle(). It must not be kept across a fill(). Excluded claims count
    // as marked too, so their exclusion mark can be read this way. A missing claim throws, which
    // one test uses as proof of absence.
    const PreviewRow& claim(const PreviewGrid& grid, const std::string& invoice) {
        for (const auto& row : grid.rows())
            if (row.isMarked() && row.cells[ColInvoice] == invoice)
                return row;
        throw std::runtime_error("no claim " + invoice);
    }

    testsupport::TempFolder tmp;
    testsupport::PgDatabase practice;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
};

TEST_F(AP7Preview, ClaimsGetTheirCarriersAndTheUnsendableAreExcluded) {
    PreviewGrid grid;
    EXPECT_TRUE(grid.fill(pendingLines(), false, carriers()));  // a claim without payer ID
    // Eight lines come in, and invoice 1001 has two of them, so seven rows remain.
    ASSERT_EQ(grid.rows().size(), 7u);                          // one row per invoice
    // Seven claims less 1005 and 1006, which the checks below find excluded.
    EXPECT_EQ(grid.selectedCount(), 5);

    const PreviewRow& medicare = claim(grid, "1001");
    EXPECT_EQ(medicare.cells[ColCarrier], "MEDICARE PART B OF MAINE");
    EXPECT_EQ(medicare.cells[ColCarrierAbbr], "MC");
    EXPECT_EQ(medicare.cells[ColCharge], "$150.00");
    EXPECT_EQ(medicare.cells[ColProviderId], "G2L1234P0001");  // the qualifier, then license and ID
    EXPECT_EQ(medicare.cells[ColSubscriber], "GUA001");
    EXPECT_EQ(medicare.cells[ColLastName], "Smith");
    EXPECT_EQ(claim(grid, "1007").cells[ColCarrierAbbr], "QQ");  // an unmatched payer ID
    EXPECT_EQ(claim(grid, "1004").cells[ColLastName], "M\xfcller");
    EXPECT_EQ(claim(grid, "1006").cells[ColExclude], kExcludedMark);  // no payer ID
    EXPECT_EQ(claim(grid, "1005").cells[ColExclude], kExcludedMark);  // an apostrophe in the chart
    // A claim excluded for its apostrophe cannot be taken back by hand; the toggle answers with
    // the reason.
    EXPECT_EQ(grid.toggle(static_cast<int>(&claim(grid, "1005") - grid.rows().data())),
              PreviewGrid::Toggle::RefusedApostrophe);

    // Detail mode: a row per line, the procedure code alone.
    grid.fill(pendingLines(), true, carriers());
    // Both lines of 1001 now have a row, but the selected count still goes by claim and stays at
    // five.
    EXPECT_EQ(grid.rows().size(), 8u);
    EXPECT_EQ(grid.selectedCount(), 5);
    EXPECT_EQ(claim(grid, "1008").cells[ColProcedure], "99213");
}

// A name the program's text cannot hold (a letter outside Windows-1252)
// fails no selection: its claim is named and left out, the others stay.
// A Latin letter outside Windows-1252 reads as its base letter and the claim
// stays; a character with no such letter names its claim and leaves it out.
TEST_F(AP7Preview, AClaimWithALetterOutsideWindows1252IsNamedAndLeftOut) {
    auto connection = practice.connect();
    // Code point 937 is the Greek capital omega, which has no place in Windows-1252 and no Latin
    // base letter.
    connection->execute({"UPDATE patient SET fullname = chr(937) || 'mega, Jan' "
                         "WHERE code = (SELECT patient FROM billing WHERE invoice = 1008)", {}});
    // Code point 345 is an r with a caron and is read as a plain r; 225, an a with an acute
    // accent, exists in Windows-1252 itself.
    connection->execute({"UPDATE patient SET fullname = 'Dvo' || chr(345) || chr(225) || 'k, Ana' "
                         "WHERE code = (SELECT patient FROM billing WHERE invoice = 1001)", {}});
    SelectionCriteria c;
    // The list of unreadable rows is asked of the connection that ran the query, which is why
    // pendingLines(), with its passing connection, is not used here.
    db::RowSet lines = connection->query(BuildAP7SelectionQuery(c).command());
    ASSERT_FALSE(connection->rowsWithUnreadableText().empty());
    // Takes the claims out of the row set itself and returns the text naming them, so it has to
    // run before the grid is filled.
    const std::string named = LeaveOutUnreadableClaims(lines, connection->rowsWithUnreadableText());
    EXPECT_NE(named.find("invoice 1008, chart "), std::string::npos) << named;
    // The omega shows as a question mark in the message.
    EXPECT_NE(named.find("?mega, Jan"), std::string::npos) << named;
    EXPECT_EQ(named.find("1001"), std::string::npos) << named;
    PreviewGrid grid;
    grid.fill(lines, false, carriers());
    EXPECT_THROW(claim(grid, "1008"), std::runtime_error);
    EXPECT_NO_THROW(claim(grid, "1001"));
}

TEST_F(AP7Preview, EachPayerIdIsLookedUpOnce) {
    int lookups = 0;
    // The lookup is asked once with the mode NAME and once more for the abbreviation, so a new ID
    // costs two calls.
    PayerCarriers carriers([&](const std::string& id, std::string_view mode) {
        ++lookups;
        return id + (mode == "NAME" ? " name" : "");
    });
    // Six requests for 04111 cost two lookups; the single one for 00180 below adds the other two.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(carriers("04111").name, "04111 name");
        EXPECT_EQ(carriers("04111").abbreviation, "04111");
    }
    carriers("00180");
    EXPECT_EQ(lookups, 4);  // name and abbreviation of two IDs
}

TEST_F(AP7Preview, TheKeptClaimsBecomeTheBatchTableCutToItsWidths) {
    db::Database data(tmp.path());
    // A table left from an earlier batch, with a foreign column: the write has to replace it
    // whole, so OLD must be gone afterwards.
    data.createTable("ECLAIMS", {{"OLD", dbf::FieldType::Character, 5, 0}});
    PreviewGrid grid;
    grid.fill(pendingLines(), true, carriers());
    const int excluded = static_cast<int>(&claim(grid, "1002") - grid.rows().data());
    grid.toggle(excluded);  // excluded by hand
    // Seven claims less 1005 and 1006, excluded by the fill, and 1002, excluded by hand, leave
    // four.
    EXPECT_EQ(WriteAP7BatchTable(tmp.path(), grid), 4);
    auto rows = data.queryAll("SELECT * FROM ECLAIMS");
    ASSERT_EQ(rows.rows.size(), 4u);  // 1001 (two lines: one row), 1004, 1007, 1008
    EXPECT_EQ(rows.columnIndex("OLD"), -1);
    std::vector<std::int64_t> invoices;
    for (std::size_t r = 0; r < rows.rows.size(); ++r)
        invoices.push_back(std::get<std::int64_t>(rows.at(r, "INVOICE")));
    // The batch keeps the order of the query, patient before invoice, so 1004 of MUL001 comes
    // ahead of 1001 of SMI001.
    EXPECT_EQ(invoices, (std::vector<std::int64_t>{1004, 1008, 1001, 1007}));
    EXPECT_EQ(std::get<std::string>(rows.at(0, "CAR_ABBR")), "BS");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "PAT_CODE")), "MUL001");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "PRVUNQID")), "G2");  // no license, no ID

    // Long names are cut to the table's widths; every claim excluded: an
    // empty table.
    const std::string longName(35, 'L'), longMiddle(18, 'M');
    auto connection = practice.connect();
    // 35 and 18 characters against widths of 30 and 15.
    connection->execute({"UPDATE patient SET lastname = ?, middle = ? WHERE code = 'SMI001'", {longName, longMiddle}});
    grid.fill(pendingLines(), false, carriers());
    WriteAP7BatchTable(tmp.path(), grid);
    rows = data.queryAll("SELECT LNAME, MIDDLE FROM ECLAIMS WHERE INVOICE = 1001");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "LNAME")), longName.substr(0, 30));
    EXPECT_EQ(std::get<std::string>(rows.at(0, "MIDDLE")), longMiddle.substr(0, 15));
    // Rows without the kept mark are skipped, because toggling an excluded claim could take it
    // back in.
    for (int r = 0; r < static_cast<int>(grid.rows().size()); ++r)
        if (grid.rows()[static_cast<std::size_t>(r)].cells[ColExclude] == kKeptMark)
            grid.toggle(r);
    // With no claim kept, the table is still written anew, so the claims of the previous batch do
    // not linger in it.
    EXPECT_EQ(WriteAP7BatchTable(tmp.path(), grid), 0);
    EXPECT_TRUE(data.queryAll("SELECT * FROM ECLAIMS").rows.empty());
}

TEST_F(AP7Preview, ACarrierAbbreviationOverFiveCharactersIsRefusedNamingTheClaim) {
    // Moves the insurance behind invoice 1004 to a payer ID whose carrier abbreviation is too long
    // for the batch table.
    practice.connect()->execute({"UPDATE insurance SET zuz_id1 = '77777' WHERE code = 'BLUE'", {}});
    PreviewGrid grid;
    grid.fill(pendingLines(), false, carriers());
    try {
        WriteAP7BatchTable(tmp.path(), grid);
        ADD_FAILURE();
    } catch (const BatchTableError& e) {
        EXPECT_NE(std::string(e.what()).find("invoice 1004"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(db::Database(tmp.path()).tableExists("ECLAIMS"));  // nothing written
}

TEST(AP7HandOver, TheBatchRunFollowsOnlyAGeneratorRunThatWentThrough) {
    struct Generator : GeneratorPort {
        bool finished = false;
        int runs = 0;
        bool run() override {
            ++runs;
            return finished;
        }
    } generator;
    int batchRuns = 0;
    // The generator runs but reports that it did not finish, so the batch callback must stay
    // uncalled.
    RunGeneratorThenBatch(generator, [&] { ++batchRuns; });
    EXPECT_EQ(batchRuns, 0);
    generator.finished = true;
    RunGeneratorThenBatch(generator, [&] { ++batchRuns; });
    EXPECT_EQ(generator.runs, 2);
    EXPECT_EQ(batchRuns, 1);

    dlg::ScriptedPrompter prompter;
    prompter.reply(dlg::UserReply::OK);
    GeneratorNotAvailable none(prompter);
    RunGeneratorThenBatch(none, [&] { ++batchRuns; });
    EXPECT_EQ(batchRuns, 1);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, kGeneratorNotAvailable);
}

}  // namespace
}  // namespace qm::altapoint::ap7
