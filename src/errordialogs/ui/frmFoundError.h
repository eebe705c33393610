// frmFoundError: the modal window of the plain error dialog. It draws the
// state of a FoundErrorDialog and hands every button, key and timer to it.
//
//     errordialogs::FoundErrorDialog model(env, rule);
//     frmFoundError window(model, mainWindow);
//     window.Form_Load();             // runs the model's load
//     if (!window.closesByItself())   // a remembered rendering provider answered
//         window.exec();
//
// The window has no close box and Escape does nothing; a close from outside
// (Alt+F4, the window manager) answers "{Ignore}", so the engine never acts
// on an earlier reply.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>

#include "errordialogs/found_error_dialog.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace qm::errordialogs {

class frmFoundError : public QDialog {
    Q_OBJECT
public:
    // Outer size set by the load, in twips.
    static constexpr int kWidthTwips = 7905;
    static constexpr int kHeightTwips = 4975;
    static constexpr int kTimerInterval = 10;  // ms, tmrFocus and tmrClose

    explicit frmFoundError(FoundErrorDialog& model, QWidget* mainWindow = nullptr);

    // Runs the load and shows its result; starts tmrFocus, or tmrClose when
    // the load answered the error itself.
    void Form_Load();
    bool closesByItself() const;

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void tmrFocus_Timer();
    void tmrClose_Timer();
    void txtNewValue_Change();
    void cboValidValues_Change();
    void cmdOK_Click();
    void cmdIgnore_Click();
    void cmdExclude_Click();
    void cmdStopChecking_Click();

private:
    void showView();
    void finish();

    FoundErrorDialog& model_;
    QWidget* mainWindow_;
    bool upperCasing_ = false;

    QFrame* Shape1_ = nullptr;
    QLabel* lblPtNameIs_ = nullptr;
    QLabel* lblProviderIs_ = nullptr;
    QLabel* lblErrorCodeIs_ = nullptr;
    QLabel* lblChartNBill_ = nullptr;
    QLabel* lblAccountNumberIs_ = nullptr;
    QLabel* lblInvoice_ = nullptr;
    QLabel* lblFieldNameIs_ = nullptr;
    QListWidget* lstMessage_ = nullptr;
    QPushButton* cmdIgnore_ = nullptr;
    QPushButton* cmdExclude_ = nullptr;
    QPushButton* cmdStopChecking_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QLabel* lblCurrentValueIs_ = nullptr;
    QLineEdit* txtNewValue_ = nullptr;
    QComboBox* cboValidValues_ = nullptr;
    QCheckBox* ckFixInAP_ = nullptr;
    QTimer* tmrFocus_ = nullptr;
    QTimer* tmrClose_ = nullptr;
};

}  // namespace qm::errordialogs
