// Drawing a filled report with Qt: a document laid out page by page, printed
// (or written as PDF) with the title and run date at the top of every page
// and "Page n of m" at the foot, and a preview inside a window.
//
//   reportDocument(report)            the body as a QTextDocument: one table with
//                                     the column headings repeated on each page,
//                                     group headings, rows with their lines,
//                                     group counts and totals, the report totals
//   printReport(report, printer)      prints on an open-able printer; pages printed
//   writeReportPdf(report, path)      a PDF file, created owner-only
//   WidgetReportOutput                the engine's window and printer destinations:
//                                     a page preview inside a host widget, and
//                                     the default printer
#pragma once

#include <QPointer>
#include <QPrinter>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/report/filled_report.h"
#include "platform/report/template_engine.h"

class QPrintPreviewWidget;
class QTextDocument;

namespace qm::ui {

std::unique_ptr<QTextDocument> reportDocument(const report::FilledReport& report);

// Sets the report's orientation and margins on the printer, then prints.
// Returns the number of pages; 0 when the printer could not be opened.
int printReport(const report::FilledReport& report, QPrinter& printer);

// Returns the number of pages; 0 when the file could not be written.
int writeReportPdf(const report::FilledReport& report, const QString& path);

class WidgetReportOutput : public report::ReportOutput {
public:
    // The printer a run to the printer uses; nullptr when there is none.
    using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;
    // The system's default printer, nullptr when none is set up.
    static std::unique_ptr<QPrinter> defaultPrinter();

    explicit WidgetReportOutput(QWidget* host, PrinterFactory printers = defaultPrinter);
    ~WidgetReportOutput() override;

    // Shows the report's pages inside the host widget (replacing what it showed).
    int preview(const report::FilledReport& report) override;
    // Prints on the factory's printer: 20526 without a printer, 20513 when it
    // cannot be opened.
    int print(const report::FilledReport& report) override;

    QPrintPreviewWidget* previewWidget() const;
    int previewPageCount() const;

private:
    QPointer<QWidget> host_;
    PrinterFactory printers_;
    std::unique_ptr<QPrinter> previewPrinter_;
    std::shared_ptr<report::FilledReport> shown_;
    QPointer<QWidget> panel_;
    QPointer<QPrintPreviewWidget> preview_;
};

}  // namespace qm::ui
