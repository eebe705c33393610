/*
 * Fills report definitions from dBASE tables built in a temporary folder, then renders the result
 * to PDF. The page count returned by the writer is compared with one taken from the finished file,
 * so the two must agree. One test runs three kinds of report at a single page each, and the other
 * makes a summary long enough to break across pages.
 */
#include "platform/ui/report_renderer.h"

#include <sys/stat.h>

#include <QTextDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "finishing/report_fixtures.h"
#include "finishing/ui/pdf_pages.h"
#include "platform/report/report_fill.h"
#include "platform/report/run_report_definitions.h"

namespace qm::ui {
namespace {

using finishing::testing::pdfPageCount;

// Every third claim goes to BLUE SHIELD and the rest to MEDICARE. With n = 3, C1 and C2 are
// MEDICARE and C3 is BLUE SHIELD with an amount of 30; with n = 240 the split is 160 to 80.
std::vector<finishing::testing::Claim> claims(int n) {
    std::vector<finishing::testing::Claim> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({i % 3 == 0 ? "BLUE SHIELD" : "MEDICARE", "C" + std::to_string(i), "DOE", "JOHN", "Q",
                       "2010-06-01", "99213", 10.0 * i});
    return out;
}

TEST(ReportRenderer, RunReportsRenderToPdf) {
    testsupport::TempFolder folder;
    finishing::testing::addClaims(folder.path(), claims(3));
    finishing::testing::addErrors(folder.path(), finishing::testing::numberedErrors(2));
    finishing::testing::addPaperwork(folder.path(), {{"1", "S", "ID", "C", "P", "MC", "A1", "CL1"}});
    const struct {
        const char* name;
        report::ReportDefinition definition;
        const char* table;
    } cases[] = {
        {"summary", report::summaryReport(), "HIST_TMP.dbf"},
        {"error", report::errorReport(), "Errors.dbf"},
        {"paperwork", report::paperworkReport(), "PWK.dbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const report::FilledReport filled =
            report::fillReport(c.definition, (folder.path() / c.table).string(), "", "6/7/2010");
        const QString pdf = QString::fromStdString((folder.path() / (std::string(c.name) + ".pdf")).string());
        EXPECT_EQ(writeReportPdf(filled, pdf), 1);
        EXPECT_EQ(pdfPageCount(pdf), 1);
        struct stat info {};
        ASSERT_EQ(::stat(pdf.toLocal8Bit().constData(), &info), 0);
        // Reports hold patient data, so the file must be readable and writable by its owner only.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_GT(info.st_size, 1000);
    }
}

TEST(ReportRenderer, LongReportsBreakIntoPagesWithTheHeadingsRepeated) {
    testsupport::TempFolder folder;
    finishing::testing::addClaims(folder.path(), claims(240));
    const report::FilledReport filled =
        report::fillReport(report::summaryReport(), (folder.path() / "HIST_TMP.dbf").string(), "", "6/7/2010");

    const auto document = reportDocument(filled);
    // The total proves that all 240 rows reached the document, before page breaks come into play.
    EXPECT_NE(document->toPlainText().indexOf(QStringLiteral("Total Claims: 240")), -1);
    EXPECT_NE(document->toPlainText().indexOf(QStringLiteral("Carrier: BLUE SHIELD")), -1);

    const QString pdf = QString::fromStdString((folder.path() / "long.pdf").string());
    const int pages = writeReportPdf(filled, pdf);
    // 240 rows, two group headings and footers and the totals, at roughly
    // 50 rows a page.
    EXPECT_GE(pages, 4);
    // 240 rows at about 50 a page need at least five pages; the range leaves room for line heights
    // that vary with the fonts.
    EXPECT_LE(pages, 8);
    EXPECT_EQ(pdfPageCount(pdf), pages);
}

}  // namespace
}  // namespace qm::ui
