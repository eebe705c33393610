// frmNewInstall: the modal setup wizard the start-up opens when the data
// folder holds no carrier table. Five pages in a stack (introduction and
// practice system, agreement, carriers, carrier options, finish) with
// Cancel, Back, Help, Next and Finish below; Finish runs the installation.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>
#include <functional>

#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/help.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"
#include "setup/install_run.h"
#include "setup/practice_menu.h"
#include "setup/wizard_flow.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QListWidget;

namespace qm::setup::ui {

struct NewInstallServices {
    common::SharedValues& shared;
    reg::Store& store;
    dlg::Prompter& prompter;
    dlg::FileChooser& files;
    dlg::HelpPort& help;
    std::function<void()> openCarrierSetup;     // the carrier setup dialog, modal
    std::function<void()> serverSettings;       // AltaPoint 7: the server dialog, then the stored settings
    std::function<std::optional<PracticeList>()> practiceList;  // AltaPoint 7: the practice databases
    std::function<void()> addToPracticeMenu;    // AltaPoint: the program's entry in the practice's menu
    std::function<void(const std::string&)> migrateNow;  // the migration wizard on the old folder
};

class frmNewInstall : public QDialog {
    Q_OBJECT
public:
    explicit frmNewInstall(NewInstallServices services, QWidget* parent = nullptr);
    ~frmNewInstall() override;

    WizardFlow& flow() { return flow_; }
    QStackedWidget* pages() const { return picSetupWizard_; }

    // The buttons, for the program's own use and tests.
    void next();
    void back();
    void finish();

protected:
    void reject() override;  // Cancel (with its question); Escape
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildIntroPage();
    QWidget* buildAgreementPage();
    QWidget* buildCarriersPage();
    QWidget* buildCarrierOptionsPage();
    QWidget* buildFinishPage();
    void load();
    void versionChanged();
    void apBrowse();
    void browseForForms();
    void browseExistingFiles();
    void findFormFiles();
    void upgradeChoiceChanged();
    void submitterKindChanged();
    void readControls();
    void showFlow();
    void showLists();
    void moveSelected(bool toChosen);
    void headerClicked(bool chosenList, int section);
    void fillPracticeList();

    NewInstallServices s_;
    WizardFlow flow_;
    ListSort availableSort_, chosenSort_;
    int lastSortKey_ = 0;
    bool closingForGood_ = false;

    QStackedWidget* picSetupWizard_ = nullptr;
    QPushButton *cmdCancel_ = nullptr, *cmdBack_ = nullptr, *cmdHelp_ = nullptr, *cmdNext_ = nullptr,
                *cmdFinish_ = nullptr;
    // First page.
    QRadioButton *optNewInstall_ = nullptr, *optUpdate_ = nullptr;
    QLabel* lblExistingInstallation_ = nullptr;
    QLineEdit* txtExistingFiles_ = nullptr;
    QPushButton* cmdBrowseExistingFiles_ = nullptr;
    QFrame* fraAPInstallQuestions_ = nullptr;
    QWidget* fraFormFileLocation_ = nullptr;
    QComboBox *cboAPVersion_ = nullptr, *cboAP7PracCode_ = nullptr;
    QLineEdit *txtAPDataPath_ = nullptr, *txtAPPracticePrefix_ = nullptr, *txtFormPath_ = nullptr;
    QPushButton *cmdAPBrowse_ = nullptr, *cmdBrowseForForms_ = nullptr, *cmdFindFormFiles_ = nullptr;
    QLabel *lblAPPracticePrefix_ = nullptr, *lblAutoFind_ = nullptr;
    // Agreement.
    QListWidget* lstLegal_ = nullptr;
    QRadioButton *optLegalAgree_ = nullptr, *optLegalDisagree_ = nullptr;
    // Carriers.
    QTreeWidget *lsvMCarrier_ = nullptr, *lsvCarrier_ = nullptr;
    // Carrier options.
    QLabel *lblThisCarName_ = nullptr, *lblCARAbbr_ = nullptr, *lblCarSubID_ = nullptr, *lblSub1_ = nullptr,
           *lblSub2_ = nullptr;
    QLineEdit *txtSubID_ = nullptr, *txtSubLastName_ = nullptr, *txtSubFirstName_ = nullptr,
              *txtContactPerson_ = nullptr, *txtContactPhone_ = nullptr;
    QComboBox* cboTestProd_ = nullptr;
    QRadioButton *optSubIsOrg_ = nullptr, *OptSubIsPerson_ = nullptr;
    // Finish.
    QCheckBox* ckOpenCarrierScreen_ = nullptr;
    QWidget* frmOnUpgrades_ = nullptr;
    QRadioButton *optMigratenow_ = nullptr, *optRemind_ = nullptr;
    QProgressBar* progbarFinish_ = nullptr;
};

}  // namespace qm::setup::ui
