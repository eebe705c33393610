// frmGetTovrel: the modeless window that prepares a Tovrel run: the
// AltaPoint data folder and practice (each folder remembers its practice),
// the run options, the ranges with their look-ups and keyboard aids, and the
// Next button that runs the generator on its progress page.
//
// The window keeps its own connection to the practice data; the connection
// other AltaPoint windows use is left as it is.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "common/ini_file.h"
#include "eligibility/practice_lookups.h"
#include "fixedfile/tovrel_generator.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabBar;
class QTimer;

namespace qm::apdb {
class Connection;
}

namespace qm::fixedfile {

class frmGetTovrel : public QWidget, public TovrelProgressPort {
    Q_OBJECT
public:
    static constexpr int kWidthTwips = 7185;
    static constexpr int kHeightTwips = 5025;
    static constexpr int kProgressHeightTwips = 2895;

    // `lookup` serves the code look-ups of the range rows (nullptr: the
    // claim selection's code look-up dialog). `missingField` answers the missing-field
    // questions (nullptr: the window's own dialog).
    frmGetTovrel(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                 dlg::FileChooser& files, eligibility::CodeLookupPort* lookup, QWidget* mainWindow = nullptr,
                 MissingFieldPort* missingField = nullptr);
    ~frmGetTovrel() override;

    // The date that names the file and fills empty date boxes (tests pin it).
    void setToday(std::function<common::DateTime()> today) { today_ = std::move(today); }

    // TovrelProgressPort
    void showProgressPage() override;
    void setCurrentPatient(std::string_view text) override;
    void setCurrentInvoice(std::string_view text) override;
    void setBarMax(std::int64_t max) override;
    void setBarValue(std::int64_t value) override;

public slots:
    void tmrConnect_Timer();
    void cmdNext_Click();
    void cmdCancel_Click();
    void cmdBrowseDataDir_Click();
    void cmdLookup_Click(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void cboDataDir_Click();
    void cboAPPractice_Click();
    void tabTovrel_Click(int index);
    void cboPrintOptions_Click();
    void ckCopyData_Click();

private:
    void buildOptionsPage(QWidget* page);
    void buildRangesPage(QWidget* page);
    void buildProgressPage(QWidget* page);
    void LoadDataDirList();
    void changeFolder(const std::string& folder);
    void returnToPages();
    bool dateKey(QLineEdit* box, QEvent* event);

    common::SharedValues& shared_;
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    dlg::FileChooser& files_;
    std::unique_ptr<eligibility::CodeLookupPort> ownLookup_;
    eligibility::CodeLookupPort* lookup_;
    QWidget* mainWindow_;
    std::unique_ptr<MissingFieldPort> ownMissingField_;
    MissingFieldPort* missingField_;
    std::function<common::DateTime()> today_;
    common::cIniFile ini_;
    std::unique_ptr<apdb::Connection> connection_;
    bool DataDirListReady = false;
    std::string BrowsedPracticePrefix;

    QTabBar* tabTovrel_ = nullptr;
    std::array<QWidget*, 3> picOptions_{};
    QComboBox* cboDataDir_ = nullptr;
    QComboBox* cboAPPractice_ = nullptr;
    QCheckBox* ckMarkField_ = nullptr;
    QCheckBox* ckCopyData_ = nullptr;
    QLabel* lblCopyFrom_ = nullptr;
    QLabel* lblCopyTo_ = nullptr;
    QLineEdit* txtCopyFrom_ = nullptr;
    QLineEdit* txtCopyTo_ = nullptr;
    QComboBox* cboPrintOptions_ = nullptr;
    std::array<QWidget*, 5> lastPrinted_{};
    QLineEdit* txtDtLastPrintedFrom_ = nullptr;
    QLineEdit* txtDtLastPrintedTo_ = nullptr;
    std::array<QLineEdit*, 14> txtRange_{};
    std::array<QPushButton*, 14> cmdLookup_{};
    QLineEdit* txtBilllingFrom_ = nullptr;
    QLineEdit* txtBilllingTo_ = nullptr;
    QLineEdit* txtBillDateFrom_ = nullptr;
    QLineEdit* txtBillDateTo_ = nullptr;
    QLabel* lblCurrentPatientIs_ = nullptr;
    QLabel* lblCurrentInvoiceIs_ = nullptr;
    QLabel* lblCurrentActionIs_ = nullptr;
    QProgressBar* progBar_ = nullptr;
    QPushButton* cmdNext_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QTimer* tmrConnect_ = nullptr;
};

}  // namespace qm::fixedfile
