// The ERA window: the summary of one 835 remittance file (checks, payer,
// patients, totals), its save and print choices remembered in the INI file,
// OK to save the .era file(s) and show the EOB report, Advanced Options to
// open the file in the viewer program.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "common/shared_values.h"
#include "finishing/report_request.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"
#include "responses/era_summary.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qm::responses {

struct EraWindowServices {
    common::SharedValues& shared;  // DataFolder, NotepadFile
    dlg::Prompter& prompter;
    dlg::FileChooser& chooser;
    finishing::ReportWindow& reportWindow;
    std::function<void(const std::string&)> openInViewer;  // Advanced Options
};

class frmERADetected : public QDialog {
    Q_OBJECT
public:
    // Loads the window on the file (the report row's or the search result's).
    frmERADetected(EraWindowServices& services, std::string ERAFileToOpen, QWidget* parent = nullptr);

    const EraSummary& summary() const { return summary_; }

    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdEdit_Click();

private:
    void Form_Load();
    void DisplayERAStatistics();
    // Names an incomplete file in a warning under the top text.
    void showIncomplete();

    EraWindowServices& services_;
    std::string file_;
    EraSummary summary_;
    QLabel* lblTop_ = nullptr;
    QLabel* lblIncomplete_ = nullptr;  // only for an incomplete file
    QGroupBox* frmERAStats_ = nullptr;
    QLabel* lblCheckNumbers_ = nullptr;
    QLabel* lblPayerName_ = nullptr;
    QLabel* lblEOBCount_ = nullptr;
    QLabel* lblTotalPmts_ = nullptr;
    QLabel* lblTotalWO_ = nullptr;
    QGroupBox* fraERASaveOptions_ = nullptr;
    QGroupBox* frmEOBPrintOptions_ = nullptr;
    std::array<QRadioButton*, 3> optSaveERA_{};
    std::array<QRadioButton*, 3> optPrintEOB_{};
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdEdit_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
};

// Opens the ERA window modally on `file` with the program's report window and
// viewer program.
void showEraWindow(QWidget* parent, common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                   dlg::FileChooser& chooser, const std::string& file);

}  // namespace qm::responses
