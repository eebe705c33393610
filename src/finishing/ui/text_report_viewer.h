// The plain-text run reports on screen and on paper: the program's text
// viewer (Courier New 10 or its stand-in) over a report file. A preview is
// modal; printing goes to the default printer without a dialog.
#pragma once

#include <QPointer>
#include <QPrinter>
#include <QWidget>
#include <functional>
#include <memory>

#include "finishing/report_request.h"


namespace qm::finishing {

class QtTextReportViewer : public TextReportViewer {
public:
    // The printer print() uses; nullptr when there is none.
    using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;
    static std::unique_ptr<QPrinter> defaultPrinter();

    explicit QtTextReportViewer(QWidget* parent = nullptr, PrinterFactory printers = defaultPrinter)
        : parent_(parent), printers_(std::move(printers)) {}

    // Shows the file (Windows-1252 text) in the viewer, titled with its name.
    void preview(const std::string& file) override;
    // Prints the file; nothing happens without a printer or a readable file.
    void print(const std::string& file) override;

private:
    QPointer<QWidget> parent_;
    PrinterFactory printers_;
};

}  // namespace qm::finishing
