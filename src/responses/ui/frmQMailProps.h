// frmQMailProps, "Add\Edit Report File Properties": one report's path, type,
// source, note, received and first-viewed dates and claim batch. In Edit mode
// it shows the first selected row of the mailbox list and Apply writes the
// fields back; in Add mode it starts with the choice of a file and Apply adds
// it as a report. Every change enables Apply; OK applies and closes, unless
// Apply refused; Cancel asks before changes are dropped. Modal.
#pragma once

#include <QDialog>
#include <filesystem>
#include <string>

#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"
#include "responses/mailbox_properties.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTextEdit;

namespace qm::responses {

class frmQMailProps : public QDialog {
    Q_OBJECT
public:
    frmQMailProps(std::filesystem::path dataFolder, dlg::Prompter& prompter, dlg::FileChooser& chooser,
                  MailboxList& list, bool addMode, QWidget* parent = nullptr);

    // The rest of Form_Load: in Add mode the file choice (false when the user
    // cancelled it: the dialog is not shown).
    bool load();

    ReportProperties fields() const;
    bool applyEnabled() const;
    QMenu* sourceMenu() const { return mnuSource_; }

public slots:
    void cmdApply_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdBrowseForReport_Click();
    void cmdGetSource_Click();
    void changed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fill(const ReportProperties& p);

    std::filesystem::path dataFolder_;
    dlg::Prompter& prompter_;
    dlg::FileChooser& chooser_;
    MailboxList& list_;
    bool addMode_;
    bool filling_ = false;
    bool closing_ = false;
    std::string reportFileAtLoad_;

    QLineEdit* txtReportFile_;
    QComboBox* cboReportType_;
    QLineEdit* txtReportSource_;
    QTextEdit* txtReportNote_;
    QLineEdit* txtReportReceivedDate_;
    QLineEdit* txtFirstViewed_;
    QLineEdit* txtClaimBatch_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
    QPushButton* cmdApply_;
    QMenu* mnuSource_;
};

}  // namespace qm::responses
