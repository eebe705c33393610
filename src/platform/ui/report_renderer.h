// Drawing a filled report with Qt: its lines laid out page by page in one
// pass (the column headings repeated at the top of each page of a section,
// group headings, rows with their lines, group counts and totals, the
// report totals), printed (or written as PDF) with the title and run date at
// the top of every page and "Page n of m" at the foot, and a preview inside
// a window. Laying out and drawing take time in proportion to the lines.
//
//   reportDocument(report)            the report's text as a QTextDocument, one
//                                     block per printed line (cells by tabs)
//   printReport(report, printer)      prints on an open-able printer; pages printed
//   writeReportPdf(report, path)      a PDF file, created owner-only
//   WidgetReportOutput                the engine's window and printer destinations:
//                                     a page preview inside a host widget, and
//                                     the default printer; a long report shows
//                                     its progress with a Cancel button
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QPrinter>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/report/filled_report.h"
#include "platform/report/template_engine.h"

class QTextDocument;

namespace qm::ui {

class ReportLayout;

std::unique_ptr<QTextDocument> reportDocument(const report::FilledReport& report);

// Told how far a long layout and drawing has come: `done` of `total` steps.
// Answers false to cancel the work.
using RenderProgress = std::function<bool(std::size_t done, std::size_t total)>;

// What printReport answers when the progress cancelled it.
inline constexpr int kRenderCancelled = -1;

// Sets the report's orientation and margins on the printer, then prints.
// Returns the number of pages; 0 when the printer could not be opened;
// kRenderCancelled when `progress` cancelled (the print job is aborted, and
// a PDF file it was writing is removed, so no partial file looks whole).
int printReport(const report::FilledReport& report, QPrinter& printer, const RenderProgress& progress = {});

// Returns the number of pages; 0 when the file could not be written.
int writeReportPdf(const report::FilledReport& report, const QString& path);

// The pages of a laid-out report one under the other, as wide as the view,
// each drawn only when it comes into sight, so a report of thousands of
// pages shows as soon as it is laid out.
class ReportPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReportPageView(QWidget* parent = nullptr);
    ~ReportPageView() override;

    // `paper`: the whole sheet; `printableAt`: where the printable area
    // (the layout's origin) lies on it; both in the layout's pixels.
    void setReport(std::shared_ptr<const ReportLayout> layout, QSizeF paper, QPointF printableAt);
    int pageCount() const;
    bool partial() const;  // the layout was cancelled part way

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    qreal scale() const;
    int pageStep() const;  // a page and the gap below it, on screen
    void updateScrollBars();

    std::shared_ptr<const ReportLayout> layout_;
    QSizeF paper_;
    QPointF printableAt_;
};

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
    // cannot be opened; 0 when printed or cancelled by the user.
    int print(const report::FilledReport& report) override;

    // How long a report must take before its progress shows (milliseconds).
    void setProgressDelay(int milliseconds) { progressDelay_ = milliseconds; }
    // How the user is told that a print was cancelled (by default a message
    // box over the host).
    void setNotice(std::function<void(const QString&)> notice) { notice_ = std::move(notice); }

    ReportPageView* previewWidget() const;
    int previewPageCount() const;
    // Whether the preview shows only part of the report (its layout was
    // cancelled); each of its pages says so.
    bool previewIsPartial() const;

private:
    // Runs `work` with a progress window over the host (shown once the work
    // takes longer than the delay); its Cancel answers false to the work.
    int withProgress(const std::function<int(const RenderProgress&)>& work);
    // Prints with progress; a cancel is told through the notice.
    int printWithProgress(const report::FilledReport& report, QPrinter& printer);
    void tell(const QString& text);

    QPointer<QWidget> host_;
    int progressDelay_ = 400;
    bool busy_ = false;  // a report is being laid out or drawn
    PrinterFactory printers_;
    std::function<void(const QString&)> notice_;
    std::unique_ptr<QPrinter> previewPrinter_;
    std::shared_ptr<report::FilledReport> shown_;
    QPointer<QWidget> panel_;
    QPointer<ReportPageView> preview_;
};

}  // namespace qm::ui
