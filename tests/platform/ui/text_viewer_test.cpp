/*
 * Drives the report text window through its child widgets, found by object name, and checks its
 * printing on PDFs written to a temporary folder. The page test first measures the printer with
 * the viewer's own font and builds each text from the result, so the expected counts don't rest on
 * one font's line height. The number printText returns is then held against the pages found in the
 * file itself. Widgets, fonts and printers need a running QApplication.
 */
#include "platform/ui/text_viewer.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "modal_helper.h"

namespace qm::ui {
namespace {

const QString kReport = QStringLiteral(
    "CLAIM HISTORY                                   Page 1\n"
    "CHART    PATIENT              DOS        CHARGE\n"
    "1001     SMITH, JOHN          01/02/2004  125.00\n");

TEST(TextViewer, ShowsTheReportReadOnlyInAFixedPitchFont) {
    TextViewer viewer(kReport, QStringLiteral("History"));
    viewer.show();
    auto* edit = viewer.findChild<QPlainTextEdit*>(QStringLiteral("txtReport"));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->toPlainText(), kReport);
    EXPECT_EQ(viewer.text(), kReport);
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
    // QFontInfo describes the font the system really matched, not the one asked for, so a fallback
    // to a proportional face fails here.
    const QFontInfo info(edit->font());
    EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
    EXPECT_EQ(info.pointSize(), 10);
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("History"));

    auto* close = viewer.findChild<QPushButton*>(QStringLiteral("cmdClose"));
    ASSERT_NE(close, nullptr);
    ASSERT_NE(viewer.findChild<QPushButton*>(QStringLiteral("cmdPrint")), nullptr);
    close->click();
    EXPECT_FALSE(viewer.isVisible());
}

// Esc closes the report, wherever the focus is in it.
TEST(TextViewer, EscClosesIt) {
    // The text box sees the key before the window does, so it must let Esc through; the button
    // covers the other path.
    for (const char* focus : {"txtReport", "cmdPrint"}) {
        TextViewer viewer(kReport, QStringLiteral("History"));
        viewer.show();
        QWidget* at = viewer.findChild<QWidget*>(QLatin1String(focus));
        ASSERT_NE(at, nullptr);
        at->setFocus();
        QTest::keyClick(at, Qt::Key_Escape);
        EXPECT_FALSE(viewer.isVisible()) << focus;
    }
}

TEST(TextViewer, PrintAsksForAPrinterFirst) {
    TextViewer viewer(kReport);
    viewer.show();
    bool asked = false;
    // The handler is set before the click, because a modal dialog holds click() until it closes.
    // Rejecting it ends the wait with nothing printed.
    testing::whenModal<QPrintDialog>([&](QPrintDialog* dialog) {
        asked = true;
        dialog->reject();
    });
    viewer.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
    EXPECT_TRUE(asked);
}

int pdfPageCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString pdf = QString::fromLatin1(file.readAll());
    // The lookahead leaves out "/Type /Pages", the page tree's node, which would add to the count.
    // Latin-1 turns each byte into one character, so binary streams don't upset the search.
    return static_cast<int>(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
}

struct PrintCase {
    const char* name;
    // Takes the page's capacity, which is known only once the printer is set up.
    std::function<QString(int linesPerPage, int columns)> text;
    int pages;
};

TEST(TextViewer, PrintTextFillsPagesInTheReportFont) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const std::vector<PrintCase> cases = {
        {"empty text", [](int, int) { return QString(); }, 1},
        {"exactly one page, with its final line break",
         [](int lines, int) { return QStringLiteral("line\r\n").repeated(lines); }, 1},
        {"two and a half pages",
         [](int lines, int) { return QStringLiteral("line\n").repeated(2 * lines + lines / 2); }, 3},
        {"a line wider than the page wraps onto the next page",
         [](int lines, int columns) {
             // At 60 lines a page and 90 columns this is 59 short lines and 91 X's; those wrap to
             // two rows, making 61, one more than fits.
             return QStringLiteral("line\n").repeated(lines - 1) + QString(columns + 1, QLatin1Char('X'));
         },
         2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("report%1.pdf").arg(++n));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageMargins(QMarginsF(0.5, 0.5, 0.5, 0.5), QPageLayout::Inch);

        // Measured against the printer after its size and margins are set; screen metrics would
        // give another line height in pixels.
        const QFontMetricsF metrics(TextViewer::reportFont(), &printer);
        const QSizeF area = printer.pageRect(QPrinter::DevicePixel).size();
        const int linesPerPage = static_cast<int>(std::floor(area.height() / metrics.lineSpacing()));
        const int columns = static_cast<int>(std::floor(area.width() / metrics.horizontalAdvance(QLatin1Char('M'))));
        // Guards the measurement itself: a wrong resolution would give tiny capacities and make
        // the page counts meaningless.
        ASSERT_GT(linesPerPage, 40);  // 10 points on 10 inches
        ASSERT_GE(columns, 80);

        EXPECT_EQ(TextViewer::printText(c.text(linesPerPage, columns), printer), c.pages);
        EXPECT_GT(QFileInfo(path).size(), 0);
        EXPECT_EQ(pdfPageCount(path), c.pages);
    }
}

TEST(TextViewer, ReportFontIsTenPointFixedPitch) {
    const QFont font = TextViewer::reportFont();
    EXPECT_EQ(font.pointSize(), 10);
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("Courier New"), Qt::CaseInsensitive)) {
        EXPECT_EQ(font.family(), QStringLiteral("Courier New"));
    } else if (families.contains(QStringLiteral("Liberation Mono"), Qt::CaseInsensitive)) {
        EXPECT_EQ(font.family(), QStringLiteral("Liberation Mono"));
    }
}

}  // namespace
}  // namespace qm::ui
