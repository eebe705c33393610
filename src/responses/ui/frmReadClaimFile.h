// frmReadClaimFile, "Read Claims File": writes any claim file one segment per
// line into <file>_unwrapped.txt beside it and shows that copy in the notepad.
// Modal.
#pragma once

#include <QDialog>

#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"
#include "responses/report_view.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qm::responses {

class frmReadClaimFile : public QDialog {
    Q_OBJECT
public:
    frmReadClaimFile(dlg::FileChooser& chooser, ReportHandOvers& handOvers, dlg::Prompter& prompter,
                     QWidget* parent = nullptr);

    QLineEdit* claimFile() const { return txtClaimFile_; }

public slots:
    void cmdBrowse_Click();
    void cmdShow_Click();
    void cmdDone_Click();

private:
    dlg::FileChooser& chooser_;
    ReportHandOvers& handOvers_;
    dlg::Prompter& prompter_;
    QLabel* lblExplain_;
    QLineEdit* txtClaimFile_;
    QPushButton* cmdBrowse_;
    QPushButton* cmdShow_;
    QPushButton* cmdDone_;
};

}  // namespace qm::responses
