// frmCarrierOptions1, "Carrier Setup Options": the editor of one CARRIER row
// at a time on six pages, over the logic of carriers::CarrierSetup. Its only
// mark of unsaved changes is the enabled state of cmdApply. Opened modally
// from the main menu (on the first carrier) or by the terminal (on
// SetupPreselectCarrier, with the carrier list locked).
//
// Keys: Ctrl+Tab selects the next page (from the last, the first); F1 opens
// the help page of HelpTopicID; Esc closes as Close does; F2 applies when
// Apply is enabled; Ctrl+Shift+Tab does nothing.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "carriers/carrier_setup.h"
#include "carriers/setup_context.h"
#include "carriers/setup_files.h"
#include "common/shared_values.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/help.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QGroupBox;

namespace qm::carriers::ui {

// Windows of the installation and rule-table parts that the setup window
// opens. A missing one hides its button.
struct CarrierSetupWindows {
    std::function<void()> addRemoveCarriers;  // frmAddorRemoveCarriers
    std::function<void()> cptCrossCheck;      // frmAddCPTCrossChecking
    // frmSelectMatrix: the table name chosen among the files found, "" for Cancel.
    std::function<std::string(const MatrixFiles&, const std::string& carrierName)> selectMatrix;
    std::function<void(const std::string& tag)> matrix;  // frmMatrix on the table named
};

struct CarrierSetupServices {
    common::SharedValues& shared;
    reg::Store& store;
    dlg::Prompter& prompter;
    dlg::FileChooser& files;
    dlg::HelpPort& help;
    std::vector<std::string> serialPorts;  // the machine's serial ports
    std::filesystem::path placesRoot;      // root of the default folders
    CarrierSetupWindows windows;
};

class frmCarrierOptions1 : public QDialog, public CarrierSetupContext {
    Q_OBJECT
public:
    explicit frmCarrierOptions1(CarrierSetupServices services, QWidget* parent = nullptr);
    ~frmCarrierOptions1() override;

    // Rebuilds the lists and selects a carrier (the preselected one, locked,
    // with the "Modem" page in front; else the first).
    void Form_Load();

    // The carrier switch: asks to save pending changes, then loads the
    // carrier at `position`.
    void cboSelectCarrier_Click(int position);
    // Saves the carrier on screen; true when the row was stored.
    bool cmdApply_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdMatrix_Click();
    void cmdSpecifyOutputFormat_Click();
    void cmdCommProps_Click();
    void cmdAltPhone_Click();
    void cmdCopyCarrier_Click();
    void cmdAddRemove_Click();
    void cmdCPTICD_Click();
    void cmdBrowseElex_Click();
    void cmdBrowseFormFiles_Click();
    void cmdRefreshFormFiles_Click();

    int SetupCarrierIndex() const { return setupCarrierIndex_; }
    // The matrix table name the matrix button chose last ("" for none).
    const std::string& matrixTag() const { return tag_; }
    CarrierSetup& logic() { return *setup_; }

    // CarrierSetupContext
    std::string carrierAbbr() const override;
    std::string carrierName() const override;
    std::string carrierFolder() const override;
    std::string comSettings() const override;
    void setComSettings(const std::string& text) override;
    std::string phone() const override;
    void setPhone(const std::string& text) override;
    void markChanged() override;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The question about unsaved edits of the carrier on screen: Yes saves
    // them (a save that did not store counts as Cancel), No drops them.
    // Returns the answer; Yes when nothing was changed.
    dlg::UserReply settleUnsavedEdits();

    void buildWindow();
    void buildShortcuts();
    QWidget* generalPage();
    QWidget* modemPage();
    QWidget* setupPage();
    QWidget* formFilesPage();
    QWidget* advancedPage();
    QWidget* npiPage();
    void selectTab(int index);
    void LoadCarrierInfo(int position);
    void showScreen(const CarrierScreen& screen);
    CarrierScreen screenFromControls() const;
    void cboCommMethod_Change();
    void setLocked(bool locked);
    void showMode();
    void Form_KeyHelp();
    void clearPreselection();

    CarrierSetupServices services_;
    std::unique_ptr<CarrierSetup> setup_;
    CarrierScreen loaded_;
    int setupCarrierIndex_ = -1;
    std::string tag_;
    std::string formFilter_;

    QLabel* lblPleaseSelectACarrier = nullptr;
    QComboBox* cboSelectCarrier = nullptr;
    QTabBar* tbsOptions = nullptr;
    QStackedWidget* pages_ = nullptr;
    QPushButton* cmdAddRemove = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdCopyCarrier = nullptr;
    QLabel* lblCARAbbr = nullptr;
    // General
    QLineEdit* txtCarrierName = nullptr;
    QLineEdit* txtGenericName = nullptr;
    QLineEdit* txtEDIContact = nullptr;
    QLineEdit* txtSubLastName = nullptr;
    QLineEdit* txtSubmitterFirstName = nullptr;
    QLineEdit* txtContactName = nullptr;
    QLineEdit* txtContactPhone = nullptr;
    QLineEdit* txtEmail = nullptr;
    QLineEdit* txtSubmitterID = nullptr;
    QLineEdit* txtClaimsPW = nullptr;
    QComboBox* cboTestProd = nullptr;
    // Modem
    QComboBox* cboCommMethod = nullptr;
    QPushButton* cmdCommProps = nullptr;
    QLabel* lblBBSID = nullptr;
    QLineEdit* txtBBSID = nullptr;
    QLabel* lblBBSPW = nullptr;
    QLineEdit* txtBBSPW = nullptr;
    QLabel* lblComSettings = nullptr;
    QLineEdit* txtAltBBSPw = nullptr;
    QComboBox* cboFileXferProtocol = nullptr;
    QComboBox* cboEmulation = nullptr;
    QLabel* lblPhone = nullptr;
    QLineEdit* txtBBSPhone = nullptr;
    QPushButton* cmdAltPhone = nullptr;
    QLabel* lblBBSScript = nullptr;
    QComboBox* cboBBSScript = nullptr;
    // Setup
    QLineEdit* txtCarrierPath = nullptr;
    QLabel* lblElexInfo = nullptr;
    QLabel* lblPrintTopath = nullptr;
    QLabel* lblInputPath = nullptr;
    QLineEdit* txtInputPath = nullptr;
    QPushButton* cmdBrowseElex = nullptr;
    QLabel* lblInputFileName = nullptr;
    QLineEdit* txtElexFile = nullptr;
    // Form Files / Data Files
    QLabel* lblFormFilesExplained = nullptr;
    QLabel* lblFormFiles = nullptr;
    QListWidget* lstFormFiles = nullptr;
    QPushButton* cmdRefreshFormFiles = nullptr;
    QRadioButton* optAlwaysMark = nullptr;
    QRadioButton* optNeverMark = nullptr;
    QRadioButton* optPrompt = nullptr;
    QLabel* lblFormLocation = nullptr;
    QLineEdit* txtFormPath = nullptr;
    QPushButton* cmdBrowseFormFiles = nullptr;
    QLabel* lblAPPrefix = nullptr;
    QLineEdit* txtAPPrefix = nullptr;
    // Advanced
    QPushButton* cmdSpecifyOutputFormat = nullptr;
    QPushButton* cmdCPTICD = nullptr;
    QPushButton* cmdMatrix = nullptr;
    // NPI
    QLineEdit* txtDate1 = nullptr;
    QLineEdit* txtDate2 = nullptr;
};

}  // namespace qm::carriers::ui
