// frmOptions: the program's "Options" dialog, six tab pages of settings
// (options/options_settings.h loads and applies them). Apply is enabled by
// the first change after loading and is the dialog's only record of unsaved
// edits; OK applies and closes, Cancel (Esc) closes without writing, F2
// applies, F1 asks for the help topic of the page shown (14000 + 100 × the
// tab's number).
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/shared_values.h"
#include "options/options_settings.h"
#include "platform/desktop/desktop_associations.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/help.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qm::options {

class ServerInfoPort;

// Option buttons of one group that can also have none chosen: choosing one
// clears the others; code may clear them all.
class OptionGroup {
public:
    void add(QRadioButton* button);
    void choose(QRadioButton* button);  // nullptr: none
    QRadioButton* chosen() const;

private:
    std::vector<QRadioButton*> buttons_;
};

class frmOptions : public QDialog {
    Q_OBJECT
public:

    frmOptions(reg::Store& store, common::SharedValues& shared, dlg::Prompter& prompter, ServerInfoPort& serverInfo,
               QWidget* parent = nullptr);

    // Where F1 asks for the topic of the page shown (nothing when not set).
    void setHelp(dlg::HelpPort* help) { help_ = help; }
    // The file dialogs of the Browse buttons (a Qt one unless set).
    void setFileChooser(dlg::FileChooser* chooser) { chooser_ = chooser; }
    // What the file-association editor writes as the program's path, and the
    // desktop side it keeps in step (nullptr: none).
    void setAssociationTargets(std::string programPath, desktop::DesktopAssociations* desktop) {
        programPath_ = std::move(programPath);
        desktop_ = desktop;
    }

    std::int32_t helpTopicID() const { return helpTopicID_; }

    // The controls' state as Apply reads it.
    OptionsState state() const;

    void cmdApply_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildWindow();
    void Form_Load();
    void fillControls(const OptionsState& state);
    void markChanged();
    void tbsOptions_Click(int index);
    // F1 from now on asks for the help of page `index`.
    void followPageHelp(int index);
    void ckSegmentFile_Click();
    void apVersionChosen();
    void cmdBrowseDownloadDir_Click();
    void cmdEditPGServer_Click();
    void cmdFileAssociations_Click();
    void templateSwitch(int page);
    void browseTemplate(int page);
    QString serverLabel() const;

    reg::Store& store_;
    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    ServerInfoPort& serverInfo_;
    dlg::HelpPort* help_ = nullptr;
    std::unique_ptr<dlg::FileChooser> qtChooser_;
    dlg::FileChooser* chooser_ = nullptr;
    std::string programPath_;
    desktop::DesktopAssociations* desktop_ = nullptr;
    std::int32_t helpTopicID_ = 14000;
    bool blnFormLoaded = false;

    QTabWidget* tbsOptions = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdOK = nullptr;
    // Application Options
    QCheckBox* ckShowSplash = nullptr;
    QCheckBox* ckAutoSearchNew = nullptr;
    QCheckBox* ckAutoProcessAllNew = nullptr;
    QCheckBox* ckRecheckNewValues = nullptr;
    QCheckBox* ckAutoExclude = nullptr;
    QCheckBox* ckAutoViewHCFA = nullptr;
    QCheckBox* ckAutoDial = nullptr;
    QCheckBox* ckAutoCloseTerm = nullptr;
    // Modem Options
    QComboBox* cboRetries = nullptr;
    QComboBox* cboRetryInterval = nullptr;
    QComboBox* cboTimeout = nullptr;
    QLineEdit* txtBatchID = nullptr;
    QLineEdit* txtDefaultDownloadDir = nullptr;
    QRadioButton* optDLValName = nullptr;
    QRadioButton* optDLSourceName = nullptr;
    OptionGroup dlNames_;
    // Misc. Options
    QCheckBox* ckSegmentFile = nullptr;
    QLineEdit* txtSegLogSize = nullptr;
    QLabel* lblLimitLogFile = nullptr;
    QCheckBox* ckDisableMultipleFileSending = nullptr;
    QGroupBox* frmAPDataFormat = nullptr;
    QRadioButton* optAPdbf = nullptr;
    QRadioButton* optAPADT = nullptr;
    QRadioButton* optAPPG = nullptr;
    OptionGroup apVersions_;
    QLabel* lblPGServerInfo = nullptr;
    QPushButton* cmdEditPGServer = nullptr;
    // Report pages: 0 summary, 1 history, 2 error.
    struct ReportControls {
        QRadioButton* useText = nullptr;
        QRadioButton* useCrystal = nullptr;
        QLineEdit* templateBox = nullptr;
        QPushButton* browse = nullptr;
        QRadioButton* preview = nullptr;
        QRadioButton* save = nullptr;
        QRadioButton* print = nullptr;
        OptionGroup kind;
        OptionGroup output;
    };
    ReportControls reports_[3];
};

}  // namespace qm::options
