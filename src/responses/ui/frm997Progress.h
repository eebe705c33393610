// frm997Progress, "Serious Errors Detected...": builds the 997 detail report
// for one 997 file (given as its path) while it shows the step and a progress
// bar, then shows "997.rpt" over 997RPT in the report window and closes. When
// the claim file is missing or does not match, the message replaces the
// report. Modal; the build starts right after the window shows.
#pragma once

#include <QDialog>
#include <string>

#include "finishing/report_request.h"
#include "responses/ack_detail_report.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace qm::responses {

class frm997Progress : public QDialog, public AckReportProgress {
    Q_OBJECT
public:
    frm997Progress(common::SharedValues& shared, dlg::Prompter& prompter, finishing::ReportWindow& reportWindow,
                   std::string ackFile, QWidget* parent = nullptr);

    // How the last run ended (nullopt before it ran).
    std::optional<AckReportOutcome> outcome() const { return outcome_; }

    // AckReportProgress
    void setCurrentAction(std::string_view text) override;
    void setBarMax(std::int64_t max) override;
    void setBarValue(std::int64_t value) override;

public slots:
    void tmrGo_Timer();

private:
    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    finishing::ReportWindow& reportWindow_;
    std::string ackFile_;
    std::optional<AckReportOutcome> outcome_;
    QLabel* Image1_;
    QLabel* lblLongExplanation_;
    QLabel* lblCurrentAction_;
    QProgressBar* prb997Progress_;
    QTimer* tmrGo_;
};

}  // namespace qm::responses
