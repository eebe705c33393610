#include "finishing/ui/text_report_viewer.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPrinter>
#include <QPrinterInfo>
#include <filesystem>

#include "finishing/text_reports.h"
#include "platform/fs/fs.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/text_viewer.h"

namespace qm::finishing {

namespace {

std::optional<QString> readReport(const std::string& file) {
    const std::optional<std::string> bytes = fs::readFile(std::filesystem::path(file));
    if (!bytes)
        return std::nullopt;
    return ui::fromCp1252(*bytes);
}

// The printed lines of one page as the text viewer prints them (its font and
// margins on this printer).
int printedLinesPerPage(QPrinter& printer) {
    QSizeF area = printer.pageRect(QPrinter::DevicePixel).size();
    if (printer.pageLayout().margins().isNull())
        area -= QSizeF(printer.resolution(), printer.resolution());
    const qreal spacing = QFontMetricsF(ui::TextViewer::reportFont(), &printer).lineSpacing();
    return spacing > 0 ? static_cast<int>(area.height() / spacing) : 0;
}

// The report's pages each padded to a full printed page, so that every page
// of the report starts on a new sheet. A printer page shorter than a report
// page leaves the text as it is.
QString alignPages(const QString& text, int printedLines) {
    if (printedLines <= kTextReportPageLines)
        return text;
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    QStringList out;
    for (qsizetype at = 0; at < lines.size(); at += kTextReportPageLines) {
        if (at > 0)
            for (int pad = kTextReportPageLines; pad < printedLines; ++pad)
                out.append(QString());
        out.append(lines.mid(at, kTextReportPageLines));
    }
    return out.join(QStringLiteral("\n"));
}

}  // namespace

std::unique_ptr<QPrinter> QtTextReportViewer::defaultPrinter() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

void QtTextReportViewer::preview(const std::string& file) {
    const std::optional<QString> text = readReport(file);
    if (!text)
        return;
    ui::TextViewer viewer(*text, QFileInfo(QString::fromLocal8Bit(file.c_str())).fileName(), parent_);
    viewer.setObjectName(QStringLiteral("TextReportViewer"));
    viewer.exec();
}

void QtTextReportViewer::print(const std::string& file) {
    const std::optional<QString> text = readReport(file);
    if (!text)
        return;
    std::unique_ptr<QPrinter> printer = printers_ ? printers_() : nullptr;
    if (printer)
        ui::TextViewer::printText(alignPages(*text, printedLinesPerPage(*printer)), *printer);
}

}  // namespace qm::finishing
