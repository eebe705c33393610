#include "platform/ui/report_renderer.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QDialog>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace qm::ui {
namespace {

// A grouped report of `groups` groups with two heading lines and `rows`
// rows each, the first group's heading line longer than a page is wide.
report::FilledReport groupedReport(int groups, int rows) {
    report::FilledReport filled;
    filled.title = "Explanation of Benefits";
    filled.printedOn = "12/13/2026";
    filled.landscape = true;
    report::FilledSection& body = filled.body;
    body.headings = {"Date", "Procedure", "Paid"};
    body.widths = {10, 10, 10};
    body.rightAligned = {false, false, true};
    for (int g = 0; g < groups; ++g) {
        report::FilledGroup group;
        group.heading = "Patient Account: " + std::to_string(g);
        group.headingLines = {"Patient: DOE, JANE", g == 0 ? std::string(600, 'w') + " end" : "Claim Type: MB"};
        for (int r = 0; r < rows; ++r) group.rows.push_back({{"11/1/2026", "99213", "$75.00"}, {}});
        group.footer = {"Service Lines: " + std::to_string(rows), "", "$150.00"};
        body.groups.push_back(std::move(group));
        body.rowCount += static_cast<std::size_t>(rows);
    }
    body.totals = {"Total Service Lines", "", "$1.00"};
    return filled;
}

std::unique_ptr<QPrinter> pdfPrinter(const QTemporaryDir& folder) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(folder.filePath(QStringLiteral("report.pdf")));
    return printer;
}

// Printing tells its progress to the end; a progress that answers false
// cancels, and the print job with it.
TEST(ReportRenderer, PrintingReportsProgressAndCanBeCancelled) {
    const report::FilledReport filled = groupedReport(300, 2);
    QTemporaryDir folder;
    std::size_t last = 0, total = 0, calls = 0;
    const int pages = printReport(filled, *pdfPrinter(folder), [&](std::size_t done, std::size_t of) {
        EXPECT_GE(done, last);
        last = done;
        total = of;
        ++calls;
        return true;
    });
    EXPECT_GT(pages, 10);
    EXPECT_GT(calls, 2u);
    EXPECT_EQ(last, total);

    for (std::size_t cancelAt : {std::size_t{0}, total / 2}) {
        SCOPED_TRACE(cancelAt);
        std::size_t after = 0;
        const int cancelled = printReport(filled, *pdfPrinter(folder), [&](std::size_t done, std::size_t) {
            if (done < cancelAt) return true;
            ++after;
            return false;
        });
        EXPECT_EQ(cancelled, kRenderCancelled);
        EXPECT_EQ(after, 1u);  // nothing more is done after the answer
        // No partial PDF is left to look like the whole report.
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("report.pdf"))));
    }
}

// Cancel on the progress window: a print to a PDF file removes the file and
// says so; a preview shows the pages laid out so far, marked partial.
TEST(ReportRenderer, CancelledPrintAndPreviewAreNotTakenForWhole) {
    const report::FilledReport filled = groupedReport(400, 3);
    QTemporaryDir folder;
    QWidget host;
    host.resize(900, 700);
    WidgetReportOutput output(&host, [&] { return pdfPrinter(folder); });
    output.setProgressDelay(0);
    std::vector<QString> told;
    output.setNotice([&](const QString& text) { told.push_back(text); });
    // Cancels the progress window once it has shown, after `steps` values.
    auto cancelAfter = [&](int steps) {
        auto seen = std::make_shared<int>(0);
        auto timer = std::make_shared<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [&host, seen, steps, timer] {
            auto* dialog = host.findChild<QProgressDialog*>(QStringLiteral("reportProgress"));
            if (dialog && dialog->isVisible() && ++*seen > steps) {
                dialog->cancel();
                timer->stop();
            }
        });
        timer->start(0);
        return timer;
    };

    auto printTimer = cancelAfter(2);
    EXPECT_EQ(output.print(filled), 0);
    printTimer->stop();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Printing was cancelled. The unfinished file")));
    EXPECT_TRUE(told[0].contains(QStringLiteral("report.pdf")));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("report.pdf"))));

    auto previewTimer = cancelAfter(2);
    ASSERT_EQ(output.preview(filled), 0);
    previewTimer->stop();
    EXPECT_TRUE(output.previewIsPartial());
    // A preview let run to its end is whole.
    ASSERT_EQ(output.preview(filled), 0);
    EXPECT_FALSE(output.previewIsPartial());
    EXPECT_GT(output.previewPageCount(), 20);
}

// The preview lays the report out once and draws only the pages in sight:
// the page count is the printed one, and the view draws its first pages.
TEST(ReportRenderer, PreviewShowsEveryPageOfALongReport) {
    const report::FilledReport filled = groupedReport(400, 3);
    QWidget host;
    host.resize(900, 700);
    WidgetReportOutput output(&host, [] { return std::unique_ptr<QPrinter>(); });
    output.setProgressDelay(0);
    ASSERT_EQ(output.preview(filled), 0);
    ReportPageView* view = output.previewWidget();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(host.findChild<ReportPageView*>(QStringLiteral("reportPreview")), view);
    QTemporaryDir folder;
    const int printed = writeReportPdf(filled, folder.filePath(QStringLiteral("all.pdf")));
    EXPECT_GT(output.previewPageCount(), 20);
    // Laid out at the screen's resolution and at the printer's: the same pages within rounding.
    EXPECT_NEAR(output.previewPageCount(), printed, printed / 10);

    host.show();
    const QImage shot = view->viewport()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // A white sheet with black text on it.
    bool white = false, dark = false;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3) {
            const QColor c = shot.pixelColor(x, y);
            white = white || c == Qt::white;
            dark = dark || c.lightness() < 60;
        }
    EXPECT_TRUE(white);
    EXPECT_TRUE(dark);
}

// Esc in the preview closes the report window that holds it.
TEST(ReportRenderer, EscInThePreviewClosesTheWindow) {
    const report::FilledReport filled = groupedReport(40, 3);
    QDialog host;
    host.resize(900, 700);
    WidgetReportOutput output(&host, [] { return std::unique_ptr<QPrinter>(); });
    output.setProgressDelay(0);
    ASSERT_EQ(output.preview(filled), 0);
    host.show();
    ReportPageView* view = output.previewWidget();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(host.isVisible());
}

// Every text of the report is in its document, one line a block, a heading
// line longer than the page included whole.
TEST(ReportRenderer, DocumentHoldsEveryLine) {
    const report::FilledReport filled = groupedReport(3, 2);
    const auto document = reportDocument(filled);
    const QString text = document->toPlainText();
    EXPECT_NE(text.indexOf(QStringLiteral("Patient Account: 2")), -1);
    EXPECT_NE(text.indexOf(QString(600, QLatin1Char('w')) + QStringLiteral(" end")), -1);
    EXPECT_NE(text.indexOf(QStringLiteral("11/1/2026\t99213\t$75.00")), -1);
    EXPECT_NE(text.indexOf(QStringLiteral("Total Service Lines")), -1);
    // Title-less section: the headings, per group a heading, 2 lines, 2
    // rows and a footer, then the totals.
    EXPECT_EQ(document->blockCount(), 1 + 3 * 6 + 1);
}

}  // namespace
}  // namespace qm::ui
