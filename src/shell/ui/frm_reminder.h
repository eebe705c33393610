// frmReminder: the modal reminder box of the start-up. It shows a REM row's
// message and offers the row's own action (captioned by REM_CHOICE), deleting
// the reminder, moving it to a later date, or closing it as it is.
#pragma once

#include <QDialog>

#include "shell/shell_window.h"

class QDateEdit;
class QLabel;
class QPushButton;

namespace qm::shell {

class frmReminder : public QDialog {
    Q_OBJECT
public:
    explicit frmReminder(const Reminder& reminder, QWidget* parent = nullptr);

    // What the user chose; Close until a button was pressed.
    const ReminderReply& reply() const { return reply_; }

private:
    void choose(ReminderAction action);

    ReminderReply reply_;
    QLabel* lblMessage_;
    QPushButton* cmdAction_;
    QPushButton* cmdDelete_;
    QPushButton* cmdRemindLater_;
    QDateEdit* dtpRemindOn_;
    QPushButton* cmdClose_;
};

}  // namespace qm::shell
