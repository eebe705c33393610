// frmDefineANSISeperators, "Modify Claim File Output": the separators, line
// layout, output name and zip archive of the carrier on screen, stored into
// its CARRIER row by Apply after a last confirmation.
#pragma once

#include <QDialog>
#include <QString>

#include "carriers/output_format.h"
#include "carriers/setup_context.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;

namespace qm::dlg {
class FileChooser;
class Prompter;
}  // namespace qm::dlg

namespace qm::carriers::ui {

// The text a separator list shows for a code: "42=*"; control characters
// are shown as their Unicode pictures ("29=\u241D"), so the code stays the
// entry's position.
QString separatorDisplay(int code);

class frmDefineANSISeperators : public QDialog {
    Q_OBJECT
public:
    frmDefineANSISeperators(CarrierSetupContext& setup, const std::string& dataFolder, dlg::Prompter& prompter,
                            dlg::FileChooser& files, QWidget* parent = nullptr);

    // True when the row was stored (or the warning was answered No).
    bool cmdApply_Click();
    void cmdOK_Click();
    void cmdResetToDefaults_Click();
    void cmdBrowseRename_Click();
    void cmdBrowseZip_Click();

    OutputFormatState state() const;

private:
    void Form_Load();
    void showState(const OutputFormatState& state);
    void updateOutputFileOptions();
    void markChanged();

    CarrierSetupContext& setup_;
    std::string dataFolder_;
    dlg::Prompter& prompter_;
    dlg::FileChooser& files_;
    RecommendedFormat recommended_;
    std::string abbr_;

    QLabel* lblCarrierName = nullptr;
    QLabel* lblCarAbbr = nullptr;
    QTabBar* TabOutput = nullptr;
    QStackedWidget* pages_ = nullptr;
    QComboBox* cboElement = nullptr;
    QComboBox* cboSubElement = nullptr;
    QComboBox* cboSegment = nullptr;
    QLabel* lblDefaultElement = nullptr;
    QLabel* lblDefaultSubElement = nullptr;
    QLabel* lblDefaultSegment = nullptr;
    QRadioButton* optDoNotAddCRLF = nullptr;
    QRadioButton* optBlockData = nullptr;
    QRadioButton* optWrap = nullptr;
    QLineEdit* txtBlockSize = nullptr;
    QRadioButton* optDontRename = nullptr;
    QCheckBox* ckRename = nullptr;
    QLineEdit* txtRename = nullptr;
    QPushButton* cmdBrowseRename = nullptr;
    QCheckBox* ckZip = nullptr;
    QLineEdit* txtZipName = nullptr;
    QPushButton* cmdBrowseZip = nullptr;
    QCheckBox* ckEncrypt = nullptr;
    QLineEdit* txtZipPW = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdCancel = nullptr;
};

}  // namespace qm::carriers::ui
