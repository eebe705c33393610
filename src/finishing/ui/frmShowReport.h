// frmShowReport: the report window. Every template report of the program goes
// through it: the caller fills the report request (ReportTemplate,
// ReportDataFile, ReportSubDataFile, ReportKind in the shared values) and
// shows it modally through QtReportWindow::show(). Loading the window runs
// the load step (finishing/report_window.h) before it shows: by the kind's
// output setting the report appears inside the window (RptGen), which stays
// open until the user closes it, or goes to the printer or into a saved
// rich-text file, after which the window closes itself through tmrClose
// 100 ms after it shows. The resize step shows the report again filling the
// window.
//
// Entry point for every caller:
//   QtReportWindow window(services);   // the program keeps one
//   shared.ReportTemplate = ...; shared.ReportDataFile = ...; shared.ReportKind = ...;
//   window.show();                     // returns when the window has closed
#pragma once

// The shared values come before any Qt header: a member of theirs is named
// like one of Qt's keyword macros.
#include "common/shared_values.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "finishing/report_request.h"
#include "finishing/report_window.h"
#include "platform/report/report_registry.h"
#include "platform/report/template_engine.h"
#include "platform/ui/report_renderer.h"

class QResizeEvent;
class QTimer;

namespace qm::finishing {

// What the report window works with; the program holds one set for its run.
struct ReportWindowServices {
    common::SharedValues& shared;
    reg::Store& settings;
    dlg::Prompter& prompter;
    const report::ReportRegistry& registry;
    ReportWindowState& state;
    ui::WidgetReportOutput::PrinterFactory printers = ui::WidgetReportOutput::defaultPrinter;
    std::function<common::DateTime()> now = [] { return common::DateTime::now(); };
};

class frmShowReport : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCloseInterval = 100;  // ms

    // Creates the window and runs its load step.
    explicit frmShowReport(ReportWindowServices& services, QWidget* parent = nullptr);
    ~frmShowReport() override;

    AfterLoad afterLoad() const { return after_; }
    bool closeTimerOn() const;
    // The engine's preview inside the window.
    const ui::WidgetReportOutput& output() const { return *output_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void tmrClose_Timer();

private:
    ReportWindowServices& services_;
    QWidget* RptGen_ = nullptr;
    QTimer* tmrClose_ = nullptr;
    std::unique_ptr<ui::WidgetReportOutput> output_;
    std::unique_ptr<report::TemplateEngine> engine_;
    std::unique_ptr<ReportWindowContext> context_;
    AfterLoad after_ = AfterLoad::StayOpen;
    bool loaded_ = false;
};

// The report window as the rest of the program opens it.
class QtReportWindow : public ReportWindow {
public:
    explicit QtReportWindow(ReportWindowServices services, QWidget* parent = nullptr)
        : services_(std::move(services)), parent_(parent) {}

    // Loads the window and, unless its load step unloaded it, shows it
    // modally; returns when it has closed.
    void show() override;

private:
    ReportWindowServices services_;
    QPointer<QWidget> parent_;
};

}  // namespace qm::finishing
