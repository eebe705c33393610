// frmAPGetClaims ("Get Claims From AltaPoint"): where a claim pull from an
// AltaPoint 5 practice begins. The "Options" page chooses the data folder
// (remembered ones first), the practice, the claim format and the options of
// the pull; the "Ranges" page narrows it by code, bill and date ranges, with
// lookups on the practice's lists. Next builds the claim query and opens the
// preview, which hands the kept claims to the generator and then to the
// batch run.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "altapoint/selection_next.h"
#include "intake/outbox_row.h"
#include "platform/apdb/connection.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace qm::altapoint {

class frmAPGetClaims : public QWidget {
    Q_OBJECT
public:
    // The lookup dialog: kind, statement, connection; answers "" for none.
    using LookUp = std::function<std::string(const std::string&, const std::string&, apdb::Connection&)>;
    // Starts the batch run once the generator has made the work tables.
    using StartBatchRun = std::function<void()>;
    // Shows the preview (a top-level window by default).
    using ShowPreview = std::function<void(QWidget*)>;

    frmAPGetClaims(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                   dlg::FileChooser& files, intake::OutboxView& outbox, StartBatchRun startBatchRun,
                   QWidget* parent = nullptr);
    ~frmAPGetClaims() override;

    void setLookUp(LookUp lookUp) { lookUp_ = std::move(lookUp); }
    void setShowPreview(ShowPreview show) { showPreview_ = std::move(show); }

    // The window's actions (public for tests).
    void connectToFolder();
    void browseDataDir();
    void lookup(int index);
    void next();
    SelectionChoices choices() const;

    QTabWidget* tabs() const { return tbsOptions_; }
    QComboBox* dataDirBox() const { return cboDataDir_; }
    QComboBox* practiceBox() const { return cboAPPractice_; }
    QComboBox* printOptionsBox() const { return cboPrintOptions_; }
    QRadioButton* institutionalOption() const { return optUB92_; }
    QCheckBox* electronicOnlyBox() const { return ckIncludeOnlyElectronic_; }
    QLineEdit* rangeField(int index) const { return txtRange_[static_cast<std::size_t>(index)]; }
    QLineEdit* billsFromField() const { return txtBillingFrom_; }
    QLineEdit* billsToField() const { return txtBillingTo_; }
    QLineEdit* billDateFromField() const { return txtBillDateFrom_; }
    QLineEdit* billDateToField() const { return txtBillDateTo_; }
    QLineEdit* lastPrintedFromField() const { return txtDtLastPrintedFrom_; }
    QPushButton* nextButton() const { return cmdNext_; }
    QPushButton* cancelButton() const { return cmdCancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadDataDirList();
    void dataDirChosen();
    void practiceChosen();
    void claimFormatChosen();
    void stepDate(QLineEdit* box, int sign, bool year);
    void buildOptionsPage(QWidget* page);
    void buildRangesPage(QWidget* page);
    void chainTabOrder();

    common::SharedValues& shared_;
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    dlg::FileChooser& files_;
    intake::OutboxView& outbox_;
    StartBatchRun startBatchRun_;
    LookUp lookUp_;
    ShowPreview showPreview_;
    std::unique_ptr<apdb::Connection> connection_;
    bool dataDirListReady_ = false;

    QTabWidget* tbsOptions_ = nullptr;
    QComboBox* cboDataDir_ = nullptr;
    QPushButton* cmdBrowseDataDir_ = nullptr;
    QComboBox* cboAPPractice_ = nullptr;
    QCheckBox* ckShowInsPayments_ = nullptr;
    QCheckBox* ckShowPtPayments_ = nullptr;
    QCheckBox* ckIncludeOnlyElectronic_ = nullptr;
    QRadioButton* optProf_ = nullptr;
    QRadioButton* optUB92_ = nullptr;
    QComboBox* cboPrintOptions_ = nullptr;
    QLineEdit* txtDtLastPrintedFrom_ = nullptr;
    QLineEdit* txtDtLastPrintedTo_ = nullptr;
    std::array<QLineEdit*, 14> txtRange_{};
    std::array<QToolButton*, 14> cmdLookup_{};
    QLineEdit* txtBillingFrom_ = nullptr;
    QLineEdit* txtBillingTo_ = nullptr;
    QLineEdit* txtBillDateFrom_ = nullptr;
    QLineEdit* txtBillDateTo_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdNext_ = nullptr;
};

}  // namespace qm::altapoint
