// frmAddCPTCrossChecking, "Add or Edit Cross-Checking for CPT to ICD9 codes":
// the list of valid CPT/ICD9 pairs of the carrier the setup window has
// loaded (shared CurrentCarrierAbbr / CurrentCarrierPath). The list changes
// the table only through "Add CPT &Error Checking" (replaces it, then
// closes) and "C&lear" (empties the list and deletes the table); Import and
// Export move the list to and from a list file.
#pragma once

#include <QDialog>
#include <string>

#include "common/shared_values.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/help.h"
#include "platform/dialogs/prompter.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace qm::carriers::ui {

class frmAddCPTCrossChecking : public QDialog {
    Q_OBJECT
public:
    frmAddCPTCrossChecking(common::SharedValues& shared, const std::string& carrierName, dlg::Prompter& prompter,
                           dlg::FileChooser& files, dlg::HelpPort& help, QWidget* parent = nullptr);

    void cmdAddICD9_Click();
    void cmdRemoveICD9_Click();
    void cmdClear_Click();
    void cmdImport_Click();
    void cmdExport_Click();
    void cmdAddtoErrorChecking_Click();
    void lblMissingDecimalsExplained_Click();
    void Form_KeyDown(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void addRow(const QString& cpt, const QString& icd9);
    std::string folder() const;

    common::SharedValues& shared_;
    std::string carrierName_;
    dlg::Prompter& prompter_;
    dlg::FileChooser& files_;
    dlg::HelpPort& help_;

    QLabel* lblCarrierAdding = nullptr;
    QLineEdit* txtCPT = nullptr;
    QLineEdit* txtICD9 = nullptr;
    QLabel* lblMissingDecimalsExplained = nullptr;
    QTreeWidget* lsvCPTCrosscheck = nullptr;
    QPushButton* cmdAddICD9 = nullptr;
    QPushButton* cmdRemoveICD9 = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdImport = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdAddtoErrorChecking = nullptr;
};

}  // namespace qm::carriers::ui
