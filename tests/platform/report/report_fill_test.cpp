/*
 * Checks how a report definition and a data table are turned into a FilledReport: headings,
 * groups, rows, footers and totals, all as finished text. The tests write a small table into a
 * temporary folder, call fillReport on its path and compare the resulting cells. Failures come
 * back as exceptions that carry an engine number, and a table that lacks a needed column is
 * reported as a StructureConflict. The later tests cover the parts around this: cell formats, the
 * lookup of definitions by file name, and the texts for engine numbers.
 */
#include "platform/report/report_fill.h"

#include <gtest/gtest.h>

#include <fstream>

#include "finishing/report_fixtures.h"
#include "platform/report/engine_errors.h"
#include "platform/report/report_registry.h"
#include "platform/report/run_report_definitions.h"
#include "support/fixture_tables.h"

namespace qm::report {
namespace {

using finishing::testing::Claim;

// The iterators point to const char* and do not convert to std::string, so the braces select the
// vector's range constructor and do not make a list of two strings.
std::vector<std::string> cells(std::initializer_list<const char*> texts) {
    return {texts.begin(), texts.end()};
}

class ReportFill : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
    // Only joins the path and does not look at the disk, so it also serves for files that are
    // meant to be missing.
    std::string data(const char* file) const { return (folder.path() / file).string(); }
};

TEST_F(ReportFill, SummaryGroupsByCarrierWithCountsAndTotals) {
    finishing::testing::addClaims(folder.path(), {
        {"MEDICARE", "1001", "DOE", "JOHN", "Q", "2010-06-01", "99213", 125.5},
        {"blue shield", "2002", "ROE", "RICHARD", "", "2010-05-30", "99214", 100.0},
        {"MEDICARE", "1003", "SMITH", "", "", std::nullopt, "J1100", std::nullopt},
        {std::nullopt, "3001", "NOCARRIER", "ANN", "", "2010-06-02", "A0425", 7.25},
        {"BLUE SHIELD", "2004", "POE", "EDGAR", "A", "2010-06-03", "99215", 1234.56},
    });
    // The table is named in other letter case here than in the template engine's tests, which use
    // HIST_TMP.dbf. The file is found either way.
    const FilledReport report = fillReport(summaryReport(), data("hist_tmp.DBF"), "", "6/7/2010");

    EXPECT_EQ(report.title, "Zararudoru Ririvo Summary Report");
    EXPECT_EQ(report.printedOn, "6/7/2010");
    const FilledSection& body = report.body;
    EXPECT_EQ(body.headings, cells({"Patient Chart", "Patient Name", "Svc Date", "Procedure", "Charge"}));
    EXPECT_EQ(body.rightAligned, (std::vector<bool>{false, false, false, false, true}));
    ASSERT_EQ(body.groups.size(), 3u);

    EXPECT_EQ(body.groups[0].heading, "Carrier: ");  // no carrier sorts first
    EXPECT_EQ(body.groups[1].heading, "Carrier: blue shield");  // case-blind: one group, first spelling
    ASSERT_EQ(body.groups[1].rows.size(), 2u);
    EXPECT_EQ(body.groups[1].rows[0].cells, cells({"2002", "ROE, RICHARD", "5/30/2010", "99214", "$100.00"}));
    EXPECT_EQ(body.groups[1].rows[1].cells, cells({"2004", "POE, EDGAR A", "6/3/2010", "99215", "$1,234.56"}));
    // The footer adds up its own group only: 100.00 + 1,234.56 = 1,334.56.
    EXPECT_EQ(body.groups[1].footer, cells({"Claims: 2", "", "", "", "$1,334.56"}));

    EXPECT_EQ(body.groups[2].heading, "Carrier: MEDICARE");
    // Missing parts leave nothing behind: without a first name there is no comma after SMITH, and
    // a null date or charge gives an empty cell, not a zero.
    EXPECT_EQ(body.groups[2].rows[1].cells, cells({"1003", "SMITH", "", "J1100", ""}));
    // The claim without a charge is counted but adds nothing, so two claims come to 125.50.
    EXPECT_EQ(body.groups[2].footer, cells({"Claims: 2", "", "", "", "$125.50"}));

    EXPECT_EQ(body.rowCount, 5u);
    // The totals run over the groups, including the one without a carrier: 7.25 + 1,334.56 +
    // 125.50 = 1,467.31.
    EXPECT_EQ(body.totals, cells({"Total Claims: 5", "", "", "", "$1,467.31"}));
}

TEST_F(ReportFill, ErrorRowsCarryReasonAndActionLines) {
    finishing::testing::addErrors(folder.path(), {
        {"1001", "DOE, JOHN", "2010-06-01", "99213", "NM109", "Name missing", "Excluded claim"},
        {std::nullopt, "ROE, RICHARD", std::nullopt, "99214", "DTP03", "Bad date", std::nullopt},
    });
    const FilledReport report = fillReport(errorReport(), data("Errors.dbf"), "", "");
    ASSERT_EQ(report.body.groups.size(), 1u);
    // This report has no grouping, so its rows sit in a single group with an empty heading and no
    // footer. The totals are still filled.
    const FilledGroup& all = report.body.groups[0];
    EXPECT_EQ(all.heading, "");
    ASSERT_EQ(all.rows.size(), 2u);
    EXPECT_EQ(all.rows[0].cells, cells({"1001", "DOE, JOHN", "6/1/2010", "99213", "NM109"}));
    EXPECT_EQ(all.rows[0].lines, cells({"Reason: Name missing", "Action: Excluded claim"}));
    // A null action keeps its label, so the number of lines under a row does not depend on the
    // data.
    EXPECT_EQ(all.rows[1].lines, cells({"Reason: Bad date", "Action: "}));
    EXPECT_TRUE(all.footer.empty());
    EXPECT_EQ(report.body.totals, cells({"Total Errors: 2", "", "", "", ""}));
}

TEST_F(ReportFill, PaperworkGroupsByPayerInLandscape) {
    finishing::testing::addPaperwork(folder.path(), {
        {"1234567890", "PRACTICE", "S1", "ANN", "5551234", "MEDICARE", "ACN1", "CLM1"},
        {"1234567890", "PRACTICE", "S1", "ANN", "5551234", "AETNA", "ACN2", "CLM2"},
    });
    const FilledReport report = fillReport(paperworkReport(), data("PWK.dbf"), "", "");
    EXPECT_TRUE(report.landscape);
    ASSERT_EQ(report.body.groups.size(), 2u);
    // AETNA was added second but comes first, because groups are sorted by payer and do not follow
    // the order of the table.
    EXPECT_EQ(report.body.groups[0].heading, "Payer: AETNA");
    EXPECT_EQ(report.body.groups[0].rows[0].cells,
              cells({"CLM2", "ACN2", "1234567890", "PRACTICE", "S1", "ANN", "5551234"}));
    EXPECT_EQ(report.body.totals[0], "Total Attachments: 2");
}

TEST_F(ReportFill, ATableLackingAColumnIsAStructureConflict) {
    // An older HIST_TMP without the CHARGE column.
    std::ofstream(folder.path() / "old.csv") << "CARRIER:C:30,CHARTNO:C:80,LNAME:C:60,FNAME:C:35,MINIT:C:25,DOS1:D,"
                                                "PROCMOD:C:10\n\"A\",\"1\",\"L\",\"F\",\"\",20100601,\"P\"\n";
    // The first line of the CSV gives each column as name, type and width, and this makes a real
    // table from it that opens without trouble but has no CHARGE.
    testsupport::makeTableFromCsv(folder.path() / "old.csv", folder.path(), "HIST_TMP");
    try {
        fillReport(summaryReport(), data("HIST_TMP.dbf"), "", "");
        // Reached only when nothing was thrown. FAIL also leaves the test at once.
        FAIL() << "no conflict";
    } catch (const StructureConflict& conflict) {
        EXPECT_EQ(conflict.number(), kStructureConflict);
        // The message has to name the missing column, so that a user can tell what is wrong with
        // the table.
        EXPECT_NE(std::string(conflict.what()).find("CHARGE"), std::string::npos);
    }
}

TEST_F(ReportFill, DataFileFailuresCarryEngineNumbers) {
    std::ofstream(folder.path() / "BROKEN.dbf") << "not a table";
    std::ofstream(folder.path() / "notes.txt") << "text";
    // An empty name, a missing file, another extension and a folder all count as a bad file name.
    // BROKEN.dbf exists under a proper name, so it gets past that check and fails only when its
    // content is read as a table.
    const struct {
        std::string file;
        int number;
    } cases[] = {
        {"", kInvalidFileName},
        {data("MISSING.dbf"), kInvalidFileName},
        {data("notes.txt"), kInvalidFileName},
        {folder.path().string(), kInvalidFileName},
        {data("BROKEN.dbf"), kUnableToOpenDatabase},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            fillReport(summaryReport(), c.file, "", "");
            // ADD_FAILURE records the failure and goes on, where FAIL would skip the remaining
            // cases. The trace above names the file concerned.
            ADD_FAILURE() << "filled";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.number(), c.number);
        }
    }
}

TEST(ReportTexts, CellFormats) {
    // Dates come in as year-month-day text and go out as month/day/year without leading zeros. An
    // empty date stays empty.
    EXPECT_EQ(shortDateText("2010-06-07"), "6/7/2010");
    EXPECT_EQ(shortDateText("2010-12-31"), "12/31/2010");
    EXPECT_EQ(shortDateText(""), "");
    EXPECT_EQ(moneyText(1234.5), "$1,234.50");
    EXPECT_EQ(moneyText(0), "$0.00");
    // Negative amounts are put in parentheses and carry no minus sign. The next line shows
    // rounding to two decimals, 1234567.891 becoming 1,234,567.89.
    EXPECT_EQ(moneyText(-5), "($5.00)");
    EXPECT_EQ(moneyText(1234567.891), "$1,234,567.89");
    EXPECT_EQ(numberText(125.5), "125.5");
    EXPECT_EQ(numberText(100), "100");
}

TEST(ReportRegistryLookup, FindsLayoutsByFileNameWithoutRegardToCase) {
    const ReportRegistry registry = ReportRegistry::standard();
    EXPECT_EQ(registry.names(), (std::vector<std::string>{"997.rpt", "Error1.rpt", "PWK.rpt", "Summary1.rpt"}));
    // Only the part after the last slash or backslash is compared. The ASSERT stops the test
    // before the next line would use a null pointer.
    ASSERT_NE(registry.find("/data/summary1.RPT"), nullptr);
    EXPECT_EQ(registry.find("/data/summary1.RPT")->templateName, "Summary1.rpt");
    EXPECT_NE(registry.find("C:\\Quill\\ERROR1.rpt"), nullptr);
    EXPECT_NE(registry.find("pwk.rpt"), nullptr);
    // The path /data/ ends in a separator, which leaves an empty name to look up. The three
    // constants name templates that the standard registry does not hold.
    for (const char* unknown : {kHistoryTemplate, kERATemplate, kERASTemplate, "Custom.rpt", "", "/data/"})
        EXPECT_EQ(registry.find(unknown), nullptr) << unknown;

    // A copy is extended, and the added definition is then found in the same way as the standard
    // ones.
    ReportRegistry extended = registry;
    ReportDefinition history;
    history.templateName = kHistoryTemplate;
    history.title = "Claim History";
    extended.add(history);
    ASSERT_NE(extended.find("/data/HXDBF1.RPT"), nullptr);
    EXPECT_EQ(extended.find("/data/HXDBF1.RPT")->title, "Claim History");
}

TEST(EngineErrorTexts, KnownNumbersHaveTheirTexts) {
    EXPECT_STREQ(engineErrorText(20501), "Invalid Job Number.  Internal error.");
    EXPECT_STREQ(engineErrorText(20999), "Operation Not Yet Implemented.  Internal error.");
    // Searching with rfind from position 0 tests for a prefix, here including the eight leading
    // spaces.
    EXPECT_EQ(std::string(engineErrorText(20540)).rfind("        Missing or Outofdate Export DLL", 0), 0u);
    // Several of these numbers lie between known ones and still have no text, so a caller has to
    // be ready for null.
    for (int none : {20516, 20518, 20519, 20523, 20528, 20545, 20549, 20551, 20556, 0, 1})
        EXPECT_EQ(engineErrorText(none), nullptr) << none;
}

}  // namespace
}  // namespace qm::report
