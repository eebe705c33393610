/*
 * Shows what a remittance file holds and lets the user save it for autoposting, print EOBs from
 * it, or open it in the viewer. Loading takes the default choices from the ini file, then reads
 * the file once into summary_, which fills the labels, may bring up a warning and may rule out the
 * "multiple" choices. OK works from that summary rather than from the file, saving first and
 * printing second, and stores the choices as the new defaults. showEraWindow builds the services
 * the dialog refers to and keeps them alive while it runs.
 */
#include "responses/ui/frmERADetected.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "common/error_guard.h"
#include "common/ini_file.h"
#include "finishing/ui/frmShowReport.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "platform/report/report_registry.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"
#include "responses/era_parser.h"
#include "responses/era_save.h"
#include "responses/era_text.h"
#include "responses/report_view.h"
#include "responses/ui/report_hand_overs.h"
#include "responses/x12_envelope.h"

namespace qm::responses {
namespace {

// The parent widget owns the label, so the returned pointer is not to be deleted.
QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& place) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(place);
    return l;
}

// Radio buttons with the same parent exclude each other. The save and the print choices are
// independent because each set sits in its own group box.
QRadioButton* option(QWidget* parent, const QString& name, const QString& text, const QRect& place) {
    auto* o = new QRadioButton(text, parent);
    o->setObjectName(name);
    o->setGeometry(place);
    return o;
}

}  // namespace

// The services are kept as a reference and must outlive the dialog. Form_Load comes last because
// it sets the options and labels made before it.
frmERADetected::frmERADetected(EraWindowServices& services, std::string ERAFileToOpen, QWidget* parent)
    : QDialog(parent), services_(services), file_(std::move(ERAFileToOpen)) {
    setObjectName(QStringLiteral("frmERADetected"));
    setWindowTitle(QStringLiteral("What do you want to do with this ERA file?"));
    setFixedSize(ui::toPixels(QSize(6810, 3585)));
    lblTop_ = label(this, "lblTop",
                    QStringLiteral("An ERA file was detected, which contains payment information about claims you "
                                   "have submitted with the Quillmark. What would you like to do with this file?"),
                    ui::toPixels(QRect(120, 60, 6615, 495)));
    lblTop_->setWordWrap(true);
    frmERAStats_ = new QGroupBox(this);
    frmERAStats_->setObjectName(QStringLiteral("frmERAStats"));
    frmERAStats_->setGeometry(ui::toPixels(QRect(30, 560, 6735, 1160)));
    lblCheckNumbers_ = label(frmERAStats_, "lblCheckNumbers", kEraCheckNumberCaption, ui::toPixels(QRect(120, 100, 6495, 255)));
    lblPayerName_ = label(frmERAStats_, "lblPayerName", kEraPayerCaption, ui::toPixels(QRect(120, 355, 6495, 255)));
    lblEOBCount_ = label(frmERAStats_, "lblEOBCount", kEraCountCaption, ui::toPixels(QRect(120, 610, 6495, 255)));
    lblTotalPmts_ = label(frmERAStats_, "lblTotalPmts", kEraPaymentsCaption, ui::toPixels(QRect(120, 865, 2775, 255)));
    lblTotalWO_ = label(frmERAStats_, "lblTotalWO", kEraAdjustmentsCaption, ui::toPixels(QRect(2880, 865, 3735, 255)));

    fraERASaveOptions_ = new QGroupBox(QStringLiteral("ERA Save Options (for Autoposting)"), this);
    fraERASaveOptions_->setObjectName(QStringLiteral("fraERASaveOptions"));
    fraERASaveOptions_->setGeometry(ui::toPixels(QRect(30, 1750, 3355, 1150)));
    frmEOBPrintOptions_ = new QGroupBox(QStringLiteral("EOB Print Options"), this);
    frmEOBPrintOptions_->setObjectName(QStringLiteral("frmEOBPrintOptions"));
    frmEOBPrintOptions_->setGeometry(ui::toPixels(QRect(3430, 1750, 3355, 1150)));
    const char* saveTexts[] = {"Save this Report as a single ERA file", "Save this Report as Multiple ERA files",
                               "Do not Save this as an ERA File"};
    const char* printTexts[] = {"Print a single EOB from this Report", "Print multiple EOBs from this Report",
                                "Do not print an EOB"};
    // The index is also the value stored in the ini file: 0 single, 1 multiple, 2 none. A change
    // in the order of the texts would change the meaning of saved defaults. The buttons stand at
    // heights 280, 540 and 800.
    for (int i = 0; i < 3; ++i) {
        optSaveERA_[i] = option(fraERASaveOptions_, QStringLiteral("optSaveERA_%1").arg(i), QString::fromLatin1(saveTexts[i]),
                                ui::toPixels(QRect(120, 280 + 260 * i, 3150, 255)));
        optPrintEOB_[i] = option(frmEOBPrintOptions_, QStringLiteral("optPrintEOB_%1").arg(i),
                                 QString::fromLatin1(printTexts[i]), ui::toPixels(QRect(120, 280 + 260 * i, 3150, 255)));
    }
    auto* line1 = new QFrame(this);
    line1->setObjectName(QStringLiteral("Line1"));
    line1->setFrameShape(QFrame::HLine);
    line1->setGeometry(ui::toPixels(QRect(120, 3000, 6600, 30)));
    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(ui::toPixels(QRect(120, 3120, 1335, 375)));
    cmdEdit_ = new QPushButton(QStringLiteral("Advanced Options"), this);
    cmdEdit_->setObjectName(QStringLiteral("cmdEdit"));
    cmdEdit_->setGeometry(ui::toPixels(QRect(1560, 3120, 1600, 375)));
    cmdOK_ = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(ui::toPixels(QRect(5400, 3120, 1335, 375)));
    cmdOK_->setDefault(true);
    connect(cmdOK_, &QPushButton::clicked, this, &frmERADetected::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmERADetected::cmdCancel_Click);
    connect(cmdEdit_, &QPushButton::clicked, this, &frmERADetected::cmdEdit_Click);
    Form_Load();
}

void frmERADetected::Form_Load() {
    const common::cIniFile ini = common::cIniFile::forDataFolder(services_.shared.DataFolder);
    const std::string save = ini.getValue(kEraSection, "DefaultSaveOption");
    // A missing or unknown value selects option 2, so without a stored default nothing is saved;
    // the print option below follows the same rule.
    optSaveERA_[save == "0" ? 0 : save == "1" ? 1 : 2]->setChecked(true);
    const std::string print = ini.getValue(kEraSection, "DefaultPrintOption");
    optPrintEOB_[print == "0" ? 0 : print == "1" ? 1 : 2]->setChecked(true);
    // Comes after the defaults are set, because it may move a choice of "multiple" to "single".
    DisplayERAStatistics();
}

void frmERADetected::DisplayERAStatistics() {
    // Declared outside the step, because the summary is made from it after the step has ended.
    std::string text;
    common::ErrorGuard guard(services_.prompter, "DisplayERAStatistics");
    guard.step(3, [&] {
        const std::optional<std::string> bytes = fs::readFile(file_);
        if (!bytes) throw NumberedError(53, "File not found: " + file_);
        text = *bytes;
    });
    // The qualifier is needed: inside the class the plain name would find this method, not the
    // free function that reads the text.
    summary_ = responses::DisplayERAStatistics(text, services_.prompter);
    lblCheckNumbers_->setText(ui::fromCp1252(summary_.lblCheckNumbers));
    lblPayerName_->setText(ui::fromCp1252(summary_.lblPayerName));
    lblEOBCount_->setText(ui::fromCp1252(summary_.lblEOBCount));
    lblTotalPmts_->setText(ui::fromCp1252(summary_.lblTotalPmts));
    lblTotalWO_->setText(ui::fromCp1252(summary_.lblTotalWO));
    if (!summary_.ERAText.empty() && (!summary_.incomplete.empty() || !summary_.unread.empty())) showIncomplete();
    if (!summary_.ERAText.empty() && !summary_.multipleAllowed) {
        // The choice moves before its button is disabled, so a disabled option is not left
        // checked. The disabled button later tells cmdOK_Click that "single" may have been forced.
        // With a stored default of "1", such a file opens on option 0 and the ini file still says
        // "1" after OK.
        if (optSaveERA_[1]->isChecked()) optSaveERA_[0]->setChecked(true);
        optSaveERA_[1]->setEnabled(false);
        if (optPrintEOB_[1]->isChecked()) optPrintEOB_[0]->setChecked(true);
        optPrintEOB_[1]->setEnabled(false);
    }
}

void frmERADetected::showIncomplete() {
    // A second call would move everything down and make the window taller once more.
    if (lblIncomplete_) return;
    // Everything under the top text moves down to make room for the warning.
    const int room = ui::toPixels(QSize(0, 800)).height();
    // QRect's bottom() is the last row inside the label: at y 4 and 33 high it is 36, so the free
    // space starts at 37.
    const int top = lblTop_->geometry().bottom() + 1;
    // Direct children only: what is inside a group box moves with the box and would otherwise be
    // shifted twice. The warning label does not exist yet, so it keeps the place it is given
    // below.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != lblTop_ && child->y() >= top) child->move(child->x(), child->y() + room);
    std::string warning = summary_.incomplete.empty() ? std::string() : incompleteFileWarning(summary_.incomplete);
    // When both warnings apply they share the label, with one space between them.
    if (!summary_.unread.empty()) warning += (warning.empty() ? "" : " ") + unreadAmountsWarning(summary_.unread);
    lblIncomplete_ = label(this, "lblIncomplete", ui::fromCp1252(warning),
                           QRect(lblTop_->x(), top, lblTop_->width(), room));
    lblIncomplete_->setWordWrap(true);
    lblIncomplete_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    setFixedSize(width(), height() + room);
}

void frmERADetected::cmdOK_Click() {
    const common::cIniFile ini = common::cIniFile::forDataFolder(services_.shared.DataFolder);
    // Saving uses the text read when the window loaded, the same text the figures on show were
    // taken from.
    EraSaveContext save{services_.shared.DataFolder, summary_.ERAText, services_.prompter, services_.chooser};
    common::ErrorGuard guard(services_.prompter, "cmdOK_Click");
    guard.step(2, [&] {
        // An incomplete remittance is saved for autoposting only when the
        // user says so.
        const auto confirmed = [&] {
            // A complete remittance is saved without a question. On No just the saving is dropped:
            // the default has been stored by then, printing still follows and the window closes.
            return summary_.incomplete.empty() || confirmIncompleteEraSave(summary_.incomplete, services_.prompter);
        };
        if (optSaveERA_[0]->isChecked()) {
            // Stored only while "multiple" could have been chosen as well; otherwise a file that
            // does not allow it would overwrite the user's usual default.
            if (optSaveERA_[1]->isEnabled()) ini.setValue(kEraSection, "DefaultSaveOption", "0");
            if (confirmed()) SaveERAFile(singleEraFileName(file_, summary_.checkListText), "", "", save);
        } else if (optSaveERA_[1]->isChecked()) {
            ini.setValue(kEraSection, "DefaultSaveOption", "1");
            if (confirmed()) SplitNSaveERAFIle(file_, summary_.ERAChecks, save);
        } else {
            ini.setValue(kEraSection, "DefaultSaveOption", "2");
        }
    });
    // A step of its own, apart from the saving: the print choice does not depend on whether
    // anything was saved.
    guard.step(3, [&] {
        EraHandlerContext context{services_.shared, services_.prompter, services_.reportWindow};
        if (optPrintEOB_[0]->isChecked()) {
            // The same rule as for saving: a "single" that may have been forced is not stored as
            // the default.
            if (optPrintEOB_[1]->isEnabled()) ini.setValue(kEraSection, "DefaultPrintOption", "0");
            // The flag is the one difference between the two print choices: false for a single
            // EOB, true for multiple.
            ERAHandler(summary_.ERAText, false, context);
        } else if (optPrintEOB_[1]->isChecked()) {
            ini.setValue(kEraSection, "DefaultPrintOption", "1");
            ERAHandler(summary_.ERAText, true, context);
        } else {
            ini.setValue(kEraSection, "DefaultPrintOption", "2");
        }
    });
    // Not tied to what was chosen: the window also closes when nothing was saved or printed.
    accept();
}

void frmERADetected::cmdCancel_Click() { reject(); }

void frmERADetected::cmdEdit_Click() {
    common::ErrorGuard guard(services_.prompter, "cmdEdit_Click");
    guard.step(2, [&] {
        const common::cIniFile ini = common::cIniFile::forDataFolder(services_.shared.DataFolder);
        // This return leaves just the step's lambda. Without "Y" the file stays as it is, and the
        // steps below still open it.
        if (ini.getValue(kEraSection, "CheckCLP") != "Y") return;
        const std::optional<std::string> bytes = fs::readFile(file_);
        if (!bytes) throw NumberedError(53, "File not found: " + file_);
        const std::string text = CheckCLP01(normaliseForAdvancedOptions(*bytes));
        std::string error;
        // The changed text replaces the file before the viewer opens it, so the user sees the
        // result. summary_ is not read again: a later OK still works from the text loaded at the
        // start.
        if (!fs::writeFile(file_, text, true, &error)) throw NumberedError(75, "Path/File access error: " + error);
    });
    // Set before the viewer is called, so that the shared value already names this file when the
    // viewer opens.
    guard.step(3, [&] { services_.shared.NotepadFile = file_; });
    guard.step(4, [&] {
        // The callback may be empty; then nothing is opened and just the shared file name is set.
        if (services_.openInViewer) services_.openInViewer(file_);
    });
}

void showEraWindow(QWidget* parent, common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                   dlg::FileChooser& chooser, const std::string& file) {
    // Static, so the standard registry is built at the first call and serves every later window.
    static const report::ReportRegistry registry = report::ReportRegistry::standard();
    // The order of these locals matters: each is handed to one declared after it, and they are
    // destroyed in reverse, so the dialog goes first.
    finishing::ReportWindowState state;
    finishing::QtReportWindow reportWindow(
        finishing::ReportWindowServices{shared, settings, prompter, registry, state}, parent);
    WindowHandOvers handOvers(parent);
    // The lambda holds references to this function's locals and parameters. That works because
    // exec() below does not return until the dialog is closed.
    EraWindowServices services{shared, prompter, chooser, reportWindow, [&](const std::string& path) {
                                   openInViewer(ReportListContext{shared, settings, prompter, chooser, handOvers}, path);
                               }};
    frmERADetected window(services, file, parent);
    window.exec();
}

}  // namespace qm::responses
