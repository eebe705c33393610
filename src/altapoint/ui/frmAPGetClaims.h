// frmAPGetClaims ("Get Claims From AltaPoint"): where a claim pull from an
// AltaPoint 5 practice begins. The "Options" page chooses the data folder
// (remembered ones first), the practice, the claim format and the options of
// the pull; the "Ranges" page narrows it by code, bill and date ranges, with
// lookups on the practice's lists. Next builds the claim query and opens the
// preview, which hands the kept claims to the generator and then to the
// batch run.
#pragma once

#include "altapoint/ui/selection_form.h"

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
    SelectionChoices choices() const { return form_.choices(); }

    QTabWidget* tabs() const { return tbsOptions_; }
    QComboBox* dataDirBox() const { return cboDataDir_; }
    QComboBox* practiceBox() const { return form_.cboAPPractice; }
    QComboBox* printOptionsBox() const { return form_.cboPrintOptions; }
    QRadioButton* institutionalOption() const { return form_.optUB92; }
    QCheckBox* electronicOnlyBox() const { return form_.ckIncludeOnlyElectronic; }
    QLineEdit* rangeField(int index) const { return form_.txtRange[static_cast<std::size_t>(index)]; }
    QLineEdit* billsFromField() const { return form_.txtBillingFrom; }
    QLineEdit* billsToField() const { return form_.txtBillingTo; }
    QLineEdit* billDateFromField() const { return form_.txtBillDateFrom; }
    QLineEdit* billDateToField() const { return form_.txtBillDateTo; }
    QLineEdit* lastPrintedFromField() const { return form_.txtDtLastPrintedFrom; }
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
    SelectionForm form_;
    std::array<QToolButton*, 14> cmdLookup_{};
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdNext_ = nullptr;
};

}  // namespace qm::altapoint
