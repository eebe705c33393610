// frmAddCustomCarrier, "Quillmark Add Custom Carrier Wizard": nine pages
// that collect what a carrier not on the master list needs; Next checks the
// page on view, Finish (on the last page only) creates the carrier.
#pragma once

#include <QDialog>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "carriers/custom_carrier.h"
#include "common/shared_values.h"
#include "platform/dialogs/help.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

// Only pointers to these Qt classes appear below, so forward declarations are enough here; code
// that creates or calls one of the widgets must include its Qt header.
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace qm::carriers::ui {

class frmAddCustomCarrier : public QDialog {
    Q_OBJECT
public:
    // The four references are kept as members, so the objects behind them must outlive the window.
    // With a null parent the caller owns the window; otherwise Qt deletes it together with its
    // parent.
    frmAddCustomCarrier(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                        dlg::HelpPort& help, std::filesystem::path placesRoot, QWidget* parent = nullptr);

    int page() const;  // the page on view, 0 to 8
    CustomCarrierAnswers answers() const;

    // These handlers are plain public methods, not declared as Qt slots, so code can call them
    // without a click, and signals must reach them through a lambda or a method pointer, not by a
    // name in a string.
    void cmdNext_Click();
    // The page comes in as an argument, so the question is not tied to the page on view. The
    // optional keeps "no text" apart from an empty text.
    std::optional<std::string> typedLetterRefusal(int page) const;
    void cmdBack_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();
    void cmdPrintQuestions_Click();
    void cmdFinish_Click();
    void cmdAddtoList_Click();
    void cmdRemove_Click();
    void cmdClearList_Click();

private:
    void Form_Load();
    void buildPages();
    void optOneRcvID_Click();
    void optListofRcvIds_Click();
    void optSubKind_Click();

    common::SharedValues& shared_;
    reg::Store& store_;
    dlg::Prompter& prompter_;
    dlg::HelpPort& help_;
    std::filesystem::path placesRoot_;
    std::vector<std::string> abbrsInUse_;
    std::string rowWritten_;  // the carrier row this window's Finish wrote

    // The widget pointers start null, so a method that uses one must run after that widget has
    // been created.
    QStackedWidget* picAddCustomCarrierWizard = nullptr;
    QPushButton *cmdCancel = nullptr, *cmdBack = nullptr, *cmdHelp = nullptr, *cmdNext = nullptr,
                *cmdFinish = nullptr, *cmdPrintQuestions = nullptr;
    QListWidget* lstLegal = nullptr;
    QRadioButton *optLegalAgree = nullptr, *optLegalDisagree = nullptr;
    QLineEdit *txtCarNickName = nullptr, *txtEDIContact = nullptr, *txtEDIPhone = nullptr, *txtModemPhone = nullptr,
              *txtAbbr = nullptr;
    QListWidget* lstCarAbbrs = nullptr;
    QRadioButton *optOneRcvID = nullptr, *optListofRcvIds = nullptr;
    QLineEdit *txtSingleRecevierID = nullptr, *txtRcvID = nullptr;
    QPushButton *cmdAddtoList = nullptr, *cmdRemove = nullptr, *cmdClearList = nullptr;
    QListWidget* lstRcvIds = nullptr;
    QLineEdit *txtSubID = nullptr, *txtClaimsPassword = nullptr, *txtSubLastName = nullptr, *txtSubFirstName = nullptr,
              *txtContactPerson = nullptr, *txtContactPhone = nullptr;
    QRadioButton *optSubIsOrg = nullptr, *OptSubIsPerson = nullptr;
    QLabel *lblSub1 = nullptr, *lblSub2 = nullptr;
    // Radio buttons under one parent widget exclude one another by default in Qt. These five pairs
    // are separate choices, so each needs its own parent or button group; otherwise a pick for
    // GS03 would clear the one for ISA08.
    QRadioButton *optGS03UseRCVID = nullptr, *optGS03UseOther = nullptr, *optISA08UseRCVID = nullptr,
                 *optISA08UseOther = nullptr, *optISA06UseSubID = nullptr, *optISA06UseOther = nullptr,
                 *optGS02UseSub = nullptr, *optGS02UseOther = nullptr, *optNM109UseSUB = nullptr,
                 *optNM109UseOther = nullptr;
    QLineEdit *txtGS03 = nullptr, *txtISA08 = nullptr, *txtISA06 = nullptr, *txtGS02 = nullptr, *txtNM109 = nullptr;
    QLineEdit* txtContractorName = nullptr;
    QRadioButton *optUseFormForIDType = nullptr, *optREF01UseOther = nullptr, *optUseFormForFilingType = nullptr,
                 *optSBR09UseOther = nullptr;
    QComboBox *cboREF01 = nullptr, *cboSBR09 = nullptr;
    QRadioButton *optElementUse = nullptr, *optElementUseFile = nullptr, *optSubElementUse = nullptr,
                 *optSubElementUseFile = nullptr, *optSegmentUse = nullptr, *optSegmentUseFile = nullptr,
                 *optUnwrap = nullptr, *optKeepWrapped = nullptr;
    QComboBox *cboElement = nullptr, *cboSubElement = nullptr, *cboSegment = nullptr;
    QLabel* lblCurrently = nullptr;
    QProgressBar* progbarCreate = nullptr;
};

}  // namespace qm::carriers::ui
