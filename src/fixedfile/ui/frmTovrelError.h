// frmTovrelError: the modal dialog that asks for a missing required Tovrel
// value. It shows whose bill and which field, and answers "{Ignore}",
// "{Exclude}", "{Stop}" or the typed value (upper case; a date as yyyymmdd
// for the date fields "5" and "9").
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>

#include "fixedfile/tovrel_generator.h"
#include "platform/dialogs/prompter.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace qm::fixedfile {

class frmTovrelError : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidthTwips = 7530;
    static constexpr int kHeightTwips = 2655;

    frmTovrelError(const common::ErrorDescriptor& descriptor, dlg::Prompter& prompter, QWidget* mainWindow = nullptr);

    // The answer; empty until one of the four buttons answered.
    const std::string& decision() const { return decision_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void tmrFocus_Timer();
    void txtNewValue_Change();
    void cmdOK_Click();
    void cmdIgnore_Click();
    void cmdExclude_Click();
    void cmdStopChecking_Click();

private:
    void answer(const std::string& decision);

    dlg::Prompter& prompter_;
    std::string decision_;
    bool upperCasing_ = false;
    QLabel* lblErrorCodeIs_ = nullptr;
    QLineEdit* txtNewValue_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QTimer* tmrFocus_ = nullptr;
};

// The missing-field port over the dialog.
class QtMissingField : public MissingFieldPort {
public:
    QtMissingField(dlg::Prompter& prompter, QWidget* mainWindow) : prompter_(prompter), mainWindow_(mainWindow) {}
    std::string ask(const common::ErrorDescriptor& descriptor) override;

private:
    dlg::Prompter& prompter_;
    QWidget* mainWindow_;
};

}  // namespace qm::fixedfile
