#include "platform/ui/report_renderer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QToolButton>
#include <QVBoxLayout>
#include <numeric>

#include "platform/report/engine_errors.h"
#include "platform/ui/cp1252.h"

namespace qm::ui {

namespace {

constexpr qreal kMarginMillimetres = 12.7;  // half an inch
constexpr int kBodyPointSize = 9;
constexpr int kTitlePointSize = 14;
constexpr int kSmallPointSize = 8;

QFont baseFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(kBodyPointSize);
    return font;
}

// The rows of one table: the headings and the groups [first, last).
int tableRows(const report::FilledSection& section, std::size_t first, std::size_t last, bool withTotals) {
    int rows = 1;  // the headings
    for (std::size_t g = first; g < last; ++g) {
        const report::FilledGroup& group = section.groups[g];
        rows += static_cast<int>(group.outerHeading.size() + group.headingLines.size());
        rows += group.heading.empty() ? 0 : 1;
        for (const report::FilledRow& row : group.rows)
            rows += 1 + static_cast<int>(row.lines.size());
        rows += group.footer.empty() ? 0 : 1;
    }
    return rows + (!withTotals || section.totals.empty() ? 0 : 1);
}

void putCell(QTextTable* table, int row, int column, const QString& value, bool right,
             const QTextCharFormat& format) {
    QTextCursor cursor = table->cellAt(row, column).firstCursorPosition();
    QTextBlockFormat block = cursor.blockFormat();
    block.setAlignment(right ? Qt::AlignRight : Qt::AlignLeft);
    cursor.setBlockFormat(block);
    cursor.insertText(value, format);
}

void putRow(QTextTable* table, int row, const report::FilledSection& section, const std::vector<std::string>& cells,
            const QTextCharFormat& format) {
    for (int c = 0; c < table->columns(); ++c) {
        const bool right = static_cast<std::size_t>(c) < section.rightAligned.size() &&
                           section.rightAligned[static_cast<std::size_t>(c)];
        const QString value =
            static_cast<std::size_t>(c) < cells.size() ? fromCp1252(cells[static_cast<std::size_t>(c)]) : QString();
        putCell(table, row, c, value, right, format);
    }
}

// One line across the whole table.
void putWideRow(QTextTable* table, int row, const QString& value, const QTextCharFormat& format, qreal indent) {
    table->mergeCells(row, 0, 1, table->columns());
    QTextTableCell cell = table->cellAt(row, 0);
    QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
    cellFormat.setLeftPadding(indent);
    cell.setFormat(cellFormat);
    cell.firstCursorPosition().insertText(value, format);
}

void appendSection(QTextCursor& cursor, const report::FilledSection& section) {
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat italic;
    italic.setFontItalic(true);

    if (!section.title.empty()) {
        QTextCharFormat title = bold;
        title.setFontPointSize(kBodyPointSize + 2);
        cursor.insertText(fromCp1252(section.title), title);
        cursor.insertBlock();
    }
    const int columns = std::max<int>(1, static_cast<int>(section.headings.size()));
    const int sum = std::max(1, std::accumulate(section.widths.begin(), section.widths.end(), 0));
    QTextTableFormat format;
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QList<QTextLength> widths;
    for (int w : section.widths)
        widths.append(QTextLength(QTextLength::PercentageLength, 100.0 * w / sum));
    format.setColumnWidthConstraints(widths);
    format.setHeaderRowCount(1);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setBorder(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);

    // A group that starts a new page closes the table; the next one opens
    // on the new page with the headings again.
    std::size_t first = 0;
    while (first < section.groups.size() || first == 0) {
        std::size_t last = first + 1;
        while (last < section.groups.size() && !section.groups[last].newPage)
            ++last;
        last = std::min(last, section.groups.size());
        const bool lastTable = last >= section.groups.size();
        if (first > 0) {
            QTextBlockFormat pageBreak;
            pageBreak.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cursor.insertBlock(pageBreak);
        }
        QTextTable* table = cursor.insertTable(tableRows(section, first, last, lastTable), columns, format);
        int row = 0;
        putRow(table, row, section, section.headings, bold);
        for (int c = 0; c < columns; ++c) {
            QTextTableCell cell = table->cellAt(row, c);
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            cellFormat.setBackground(QColor(0xE0, 0xE0, 0xE0));
            cell.setFormat(cellFormat);
        }
        ++row;
        for (std::size_t g = first; g < last; ++g) {
            const report::FilledGroup& group = section.groups[g];
            for (std::size_t i = 0; i < group.outerHeading.size(); ++i)
                putWideRow(table, row++, fromCp1252(group.outerHeading[i]), i == 0 ? bold : plain, 2);
            if (!group.heading.empty())
                putWideRow(table, row++, fromCp1252(group.heading), bold, 2);
            for (const std::string& line : group.headingLines)
                putWideRow(table, row++, fromCp1252(line), plain, 12);
            for (const report::FilledRow& filled : group.rows) {
                putRow(table, row++, section, filled.cells, plain);
                for (const std::string& line : filled.lines)
                    putWideRow(table, row++, fromCp1252(line), plain, 24);
            }
            if (!group.footer.empty())
                putRow(table, row++, section, group.footer, italic);
        }
        if (lastTable && !section.totals.empty())
            putRow(table, row++, section, section.totals, bold);
        cursor.movePosition(QTextCursor::End);
        if (lastTable)
            break;
        first = last;
    }
    cursor.movePosition(QTextCursor::End);
}

}  // namespace

std::unique_ptr<QTextDocument> reportDocument(const report::FilledReport& report) {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(baseFont());
    document->setDocumentMargin(0);
    QTextCursor cursor(document.get());
    appendSection(cursor, report.body);
    if (report.subreport) {
        cursor.insertBlock();
        appendSection(cursor, *report.subreport);
    }
    return document;
}

int printReport(const report::FilledReport& report, QPrinter& printer) {
    printer.setPageOrientation(report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres),
                           QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;

    std::unique_ptr<QTextDocument> document = reportDocument(report);
    document->documentLayout()->setPaintDevice(&printer);

    QFont titleFont = baseFont();
    titleFont.setPointSize(kTitlePointSize);
    titleFont.setBold(true);
    QFont smallFont = baseFont();
    smallFont.setPointSize(kSmallPointSize);
    const QFontMetricsF titleMetrics(titleFont, &printer);
    const QFontMetricsF smallMetrics(smallFont, &printer);

    // The painter's origin is the top left of the printable area.
    const QSizeF area = printer.pageRect(QPrinter::DevicePixel).size();
    const qreal headerHeight = titleMetrics.height() + smallMetrics.height() * 2;
    const qreal footerHeight = smallMetrics.height() * 2;
    const QSizeF body(area.width(), std::max<qreal>(1, area.height() - headerHeight - footerHeight));
    document->setPageSize(body);
    const int pages = std::max(1, document->pageCount());

    const QString title = fromCp1252(report.title);
    const QString printedOn = fromCp1252(report.printedOn);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            printer.newPage();
        painter.setPen(Qt::black);
        painter.setFont(titleFont);
        painter.drawText(QRectF(0, 0, area.width(), titleMetrics.height()), Qt::AlignHCenter | Qt::AlignTop, title);
        painter.setFont(smallFont);
        painter.drawText(QRectF(0, titleMetrics.height(), area.width(), smallMetrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, printedOn);

        painter.save();
        painter.translate(0, headerHeight - page * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(QPointF(0, page * body.height()), body);
        context.palette.setColor(QPalette::Text, Qt::black);
        painter.setClipRect(context.clip);
        document->documentLayout()->draw(&painter, context);
        painter.restore();

        painter.setFont(smallFont);
        painter.drawText(QRectF(0, area.height() - smallMetrics.height(), area.width(), smallMetrics.height()),
                         Qt::AlignHCenter | Qt::AlignBottom,
                         QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
    }
    painter.end();
    return pages;
}

int writeReportPdf(const report::FilledReport& report, const QString& path) {
    // The file holds patient data: make it owner-only before anything is in it.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    ::fchmod(fd, 0600);
    ::close(fd);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return printReport(report, printer);
}

std::unique_ptr<QPrinter> WidgetReportOutput::defaultPrinter() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

WidgetReportOutput::WidgetReportOutput(QWidget* host, PrinterFactory printers)
    : host_(host), printers_(std::move(printers)) {}

WidgetReportOutput::~WidgetReportOutput() {
    delete panel_.data();  // before the printer it draws on
}

int WidgetReportOutput::preview(const report::FilledReport& report) {
    if (!host_)
        return report::kInvalidParentWindow;
    shown_ = std::make_shared<report::FilledReport>(report);
    if (!panel_) {
        previewPrinter_ = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        panel_ = new QWidget(host_);
        panel_->setObjectName(QStringLiteral("reportPreviewPanel"));
        auto* print = new QToolButton(panel_);
        print->setObjectName(QStringLiteral("cmdPrintReport"));
        print->setText(QObject::tr("&Print..."));
        preview_ = new QPrintPreviewWidget(previewPrinter_.get(), panel_);
        preview_->setObjectName(QStringLiteral("reportPreview"));
        auto* tools = new QHBoxLayout;
        tools->addWidget(print);
        tools->addStretch();
        auto* layout = new QVBoxLayout(panel_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addLayout(tools);
        layout->addWidget(preview_, 1);
        if (!host_->layout()) {
            auto* hostLayout = new QVBoxLayout(host_);
            hostLayout->setContentsMargins(0, 0, 0, 0);
        }
        host_->layout()->addWidget(panel_);

        QObject::connect(preview_, &QPrintPreviewWidget::paintRequested, panel_, [this](QPrinter* printer) {
            if (shown_)
                printReport(*shown_, *printer);
        });
        QObject::connect(print, &QToolButton::clicked, panel_, [this] {
            if (!shown_)
                return;
            QPrinter printer(QPrinter::HighResolution);
            QPrintDialog dialog(&printer, host_);
            if (dialog.exec() == QDialog::Accepted)
                printReport(*shown_, printer);
        });
    }
    preview_->fitToWidth();
    preview_->updatePreview();
    panel_->show();
    return 0;
}

int WidgetReportOutput::print(const report::FilledReport& report) {
    std::unique_ptr<QPrinter> printer = printers_ ? printers_() : nullptr;
    if (!printer)
        return report::kNoDefaultPrinter;
    return printReport(report, *printer) > 0 ? 0 : report::kInvalidPrinter;
}

QPrintPreviewWidget* WidgetReportOutput::previewWidget() const {
    return preview_;
}

int WidgetReportOutput::previewPageCount() const {
    return preview_ ? preview_->pageCount() : 0;
}

}  // namespace qm::ui
