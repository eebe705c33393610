// frmEligibilityWizard: the modal window in which the user composes
// eligibility inquiries page by page, gathers them in the request list and
// has the request files written.
//
// Seven pages stand in a stacked widget (picOptions0 to picOptions6; the
// page in view is its index). Control arrays are named with their index
// (txtPtInfo3). Every text box, combo and option reaches the inquiry model
// through its change signal, so a value set by code rebuilds the segment
// slots as the user's typing does. Enter moves on as Tab; Esc and the close
// box close the window without a question.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "eligibility/inquiry.h"
#include "eligibility/practice_lookups.h"
#include "eligibility/request_file.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class QWidget;

namespace qm::eligibility {

class frmEligibilityWizard : public QDialog {
    Q_OBJECT
public:
    // Inner area, in twips.
    static constexpr int kWidthTwips = 7035;
    static constexpr int kHeightTwips = 3855;

    // `lookups` serves the AltaPoint look-ups (nullptr: none offered).
    frmEligibilityWizard(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                         intake::OutboxView& outbox, PracticeLookups* lookups = nullptr, QWidget* parent = nullptr);

    // Dates the birth-date checks and the request files (tests).
    void setClock(std::function<common::DateTime()> now);

    const Inquiry& inquiry() const { return inquiry_; }
    const std::vector<RequestRow>& requests() const { return requests_; }
    int currentPage() const;

    // Applies a look-up's writes to the controls, in order, as a user would.
    void applyFill(const PracticeFill& fill);

public slots:
    void cmdNext_Click();
    void cmdBack_Click();
    void cmdAdd_Click();
    void cmdRemoveRequest_Click();
    void cmdCreateFile_Click();
    void cmdFinish_Click();
    void cmdGetChart_Click();
    void cmdGetIns_Click();
    void cmdGetPrv_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWelcomePage(QWidget* page);
    void buildPatientPage(QWidget* page);
    void buildSubscriberPage(QWidget* page);
    void buildPayerPage(QWidget* page);
    void buildProviderPage(QWidget* page);
    void buildServicePage(QWidget* page);
    void buildListPage(QWidget* page);
    void Form_Load();
    void SetupForm(bool afterAdd);
    void centreOnScreen();
    void refreshSlots();
    void refreshGuarantorEnabled();
    void refreshServiceEnabled();
    void refreshRequestList();
    void showOnly(QLabel* shown, std::initializer_list<QLabel*> hidden);
    void previewFor(QObject* focused);
    void txtPayerID_LostFocus();
    void tmrConnect_Timer();
    std::string practiceText() const;
    void refuse(const std::string& message);

    common::SharedValues& shared_;
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    intake::OutboxView& outbox_;
    PracticeLookups* lookups_;
    std::function<common::DateTime()> now_;
    Inquiry inquiry_;
    std::vector<RequestRow> requests_;

    QStackedWidget* picOptions_ = nullptr;
    std::array<QLineEdit*, 9> txtPtInfo_{};
    std::array<QLineEdit*, 9> txtGuarantorInfo_{};  // [0] unused
    std::array<QLabel*, 9> lblGuarantorInfo_{};     // [0] unused
    std::array<QLineEdit*, 4> txtInsInfo_{};
    std::array<QLineEdit*, 10> txtPrvInfo_{};
    QComboBox* cboPtSex_ = nullptr;
    QComboBox* cboGuarantorSex_ = nullptr;
    QLabel* lblGuarantorSex_ = nullptr;
    QComboBox* cboInsIDType_ = nullptr;
    QComboBox* cboPOS_ = nullptr;
    QComboBox* cboTOS_ = nullptr;
    QComboBox* cboAPPractice_ = nullptr;
    QLineEdit* txtPayerID_ = nullptr;
    QLineEdit* txtICD9_ = nullptr;
    QLineEdit* txtCPT_ = nullptr;
    QRadioButton* optSelfInsured_ = nullptr;
    QRadioButton* optUseGuarantor_ = nullptr;
    QRadioButton* optTaxID_ = nullptr;
    QRadioButton* optSSN_ = nullptr;
    QRadioButton* optNoPos_ = nullptr;
    QRadioButton* optSubmitPOS_ = nullptr;
    QRadioButton* optSubmitICD9_ = nullptr;
    QRadioButton* optNoTos_ = nullptr;
    QRadioButton* optSubmitTOS_ = nullptr;
    QRadioButton* optSubmitCPT_ = nullptr;
    QRadioButton* optAddMore_ = nullptr;
    QRadioButton* optFinished_ = nullptr;
    QLabel* lblCarrierName_ = nullptr;
    QLabel* lblInsIDType_ = nullptr;
    QLabel* lblPtNameSeg_ = nullptr;
    QLabel* lblPtAddressSeg_ = nullptr;
    QLabel* lblPtDemos_ = nullptr;
    QLabel* lblSBRNameSeg_ = nullptr;
    QLabel* lblSBRAddressSeg_ = nullptr;
    QLabel* lblSBRDemos_ = nullptr;
    QLabel* lblPayerSeg_ = nullptr;
    QLabel* lblInsuredGroupSeg_ = nullptr;
    QLabel* lblPRVNameSeg_ = nullptr;
    QLabel* lblPRVAddressSeg_ = nullptr;
    QLabel* lblPRVIDSeg_ = nullptr;
    QTreeWidget* lsvRequests_ = nullptr;
    QPushButton* cmdFinish_ = nullptr;
    QTimer* tmrConnect_ = nullptr;
    std::vector<QWidget*> altaPointControls_;
};

}  // namespace qm::eligibility
