/*
 * Runs the plain-text summary report through its viewer, once to the screen and once to a printer
 * that writes a PDF. The report is made from claims in a temporary folder, and the output setting
 * decides which way it goes. The preview is compared with the text file on disk, and the printout
 * by its number of sheets.
 */
#include "finishing/ui/text_report_viewer.h"

#include <QPlainTextEdit>
#include <QPrinter>
#include <gtest/gtest.h>

#include "finishing/report_fixtures.h"
#include "finishing/ui/pdf_pages.h"
#include "finishing/text_reports.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/modal_helper.h"
#include "platform/ui/text_viewer.h"

namespace qm::finishing {
namespace {

using testing::pdfPageCount;

class TextReportOnScreenAndPaper : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
    testing::Settings settings{folder.path()};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    std::string pdf;
    // The callback reads the PDF path when printing starts, so SetUp can set it after the viewer
    // is built.
    QtTextReportViewer viewer{nullptr, [this] {
                                  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
                                  printer->setOutputFormat(QPrinter::PdfFormat);
                                  printer->setOutputFileName(QString::fromStdString(pdf));
                                  // A sheet that holds far more lines than a report page.
                                  printer->setPageSize(QPageSize(QPageSize::A3));
                                  return printer;
                              }};
    // Declared after the viewer, settings and prompter, which must already exist when it is
    // initialized. The fixed date gives the 100607 in the report's file name.
    TextReportContext context{shared, settings.store(), prompter, viewer,
                              [] { return *common::DateTime::fromParts(2010, 6, 7); }};

    void SetUp() override {
        shared.DataFolder = folder.path().string();
        pdf = (folder.path() / "printed.pdf").string();
        std::vector<testing::Claim> claims;
        for (int i = 1; i <= 100; ++i)  // 101 body lines: three report pages
            claims.push_back({"MEDICARE", "C" + std::to_string(i), "D\xC9JA", "VU", "", "2010-06-01", "99213", 5.0});
        testing::addClaims(folder.path(), claims);
    }
};

TEST_F(TextReportOnScreenAndPaper, PreviewShowsTheFileInTheViewer) {
    bool seen = false;
    std::string file;
    // Registered before the report is made, because that call waits for the viewer to close.
    ui::testing::whenModal<ui::TextViewer>([&](ui::TextViewer* shown) {
        seen = true;
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("SR100607_0.txt"));
        QString expected = ui::fromCp1252(fs::readFile(folder.path() / "SR100607_0.txt").value_or(""));
        // The file ends its lines with CR LF while the viewer's text uses LF alone, so the endings
        // are evened out before comparing.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QString shownText = shown->text();
        EXPECT_EQ(shownText.trimmed(), expected.trimmed());
        // The claim's name holds the single Windows-1252 byte C9, which must appear as the letter
        // U+00C9 on screen.
        EXPECT_NE(shownText.indexOf(QStringLiteral("D\u00C9JA, VU")), -1);
        // Closes the viewer so that the report call can return.
        shown->accept();
    });
    file = MakeLowQualReport(kSummaryCode, context);
    EXPECT_TRUE(seen);
}

// Three report pages (171 lines) would fit on two A3 sheets printed line
// after line; each report page gets its own sheet instead.
TEST_F(TextReportOnScreenAndPaper, PrintingStartsEachReportPageOnANewSheet) {
    settings.text("SumOutput", "PRINT");
    MakeLowQualReport(kSummaryCode, context);
    // 171 lines over three report pages is 57 lines a page, and each page takes one sheet however
    // much room is left on it.
    EXPECT_EQ(pdfPageCount(pdf), 3);
}

}  // namespace
}  // namespace qm::finishing
