// frmFoundConditionalError: the modal window of the conditional error dialog
// ("C-" and "X-" errors). Three tabs: the error's description, entry one
// (typed) and entry two (picked from the accepted values). It draws the state
// of a ConditionalErrorDialog and hands every button and key to it.
//
//     errordialogs::ConditionalErrorDialog model(env, rules, diagnoses);
//     frmFoundConditionalError window(model);
//     window.Form_Load();
//     window.exec();
//
// Its close box answers "{Ignore}" without storing a log row, so the engine
// never acts on an earlier reply. Ctrl+Tab selects the next tab; F2 runs OK.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>
#include <array>

#include "errordialogs/conditional_error_dialog.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabBar;
class QWidget;

namespace qm::errordialogs {

class frmFoundConditionalError : public QDialog {
    Q_OBJECT
public:
    // Inner area, in twips.
    static constexpr int kWidthTwips = 8040;
    static constexpr int kHeightTwips = 4680;
    static constexpr int kPageLeftTwips = 210;
    static constexpr int kPageTopTwips = 1320;
    static constexpr int kPageHiddenLeftTwips = -20000;

    explicit frmFoundConditionalError(ConditionalErrorDialog& model, QWidget* parent = nullptr);

    void Form_Load();

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void tbsConditional_Click();
    void txtNewValueOne_Change();
    void cboNewValueTwoIs_Click();
    void cmdOK_Click();
    void cmdExclude_Click();
    void cmdIgnore_Click();
    void cmdStopChecking_Click();

private:
    void showView();
    void finish();

    ConditionalErrorDialog& model_;

    QLabel* lblPatientNameIs_ = nullptr;
    QLabel* lblErrorCode_ = nullptr;
    QLabel* lblProviderIs_ = nullptr;
    QLabel* lblAccountNumberIs_ = nullptr;
    QTabBar* tbsConditional_ = nullptr;
    std::array<QWidget*, 3> picTab_{};
    QListWidget* lstMSG_ = nullptr;
    QGroupBox* fraChangeEntryOne_ = nullptr;
    QListWidget* lstMSG1_ = nullptr;
    QLabel* lblCurrentValueOneIs_ = nullptr;
    QLineEdit* txtNewValueOne_ = nullptr;
    QGroupBox* fraChangeEntryTwo_ = nullptr;
    QListWidget* lstMSG2_ = nullptr;
    QLabel* lblCurrentValueTwoIs_ = nullptr;
    QComboBox* cboNewValueTwoIs_ = nullptr;
    QPushButton* cmdExclude_ = nullptr;
    QPushButton* cmdIgnore_ = nullptr;
    QPushButton* cmdStopChecking_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
};

}  // namespace qm::errordialogs
