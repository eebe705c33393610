/*
 * Lays out the reminder dialog in code and turns the button pressed into a ReminderReply. The four
 * buttons all end in choose(), which records the action and closes the dialog with accept(). The
 * caller therefore learns the choice from reply() and not from the dialog's result code. Escape
 * and the window's own close box bypass choose(), so reply_ then keeps its initial value.
 */
#include "shell/ui/frm_reminder.h"

#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/cp1252.h"

namespace qm::shell {

frmReminder::frmReminder(const Reminder& reminder, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmReminder"));
    setWindowTitle(tr("Reminder"));
    setModal(true);

    lblMessage_ = new QLabel(ui::fromCp1252(reminder.message), this);
    lblMessage_->setObjectName(QStringLiteral("lblMessage"));
    lblMessage_->setWordWrap(true);
    lblMessage_->setTextFormat(Qt::PlainText);
    lblMessage_->setMinimumWidth(360);

    cmdAction_ = new QPushButton(ui::fromCp1252(reminder.choice), this);
    cmdAction_->setObjectName(QStringLiteral("cmdAction"));
    // A reminder without a choice caption hides the button instead of showing a blank one. The
    // button still exists, so the connection below needs no null check.
    cmdAction_->setVisible(!reminder.choice.empty());
    cmdDelete_ = new QPushButton(tr("&Delete This Reminder"), this);
    cmdDelete_->setObjectName(QStringLiteral("cmdDelete"));
    cmdRemindLater_ = new QPushButton(tr("Remind Me &On:"), this);
    cmdRemindLater_->setObjectName(QStringLiteral("cmdRemindLater"));
    dtpRemindOn_ = new QDateEdit(QDate::currentDate().addDays(1), this);
    dtpRemindOn_->setObjectName(QStringLiteral("dtpRemindOn"));
    dtpRemindOn_->setCalendarPopup(true);
    // Tomorrow is the earliest day offered: on 03/31/2025 the picker starts at 04/01/2025 and goes
    // no lower.
    dtpRemindOn_->setMinimumDate(QDate::currentDate().addDays(1));
    dtpRemindOn_->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    cmdClose_ = new QPushButton(tr("&Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    cmdClose_->setDefault(true);

    connect(cmdAction_, &QPushButton::clicked, this, [this] { choose(ReminderAction::TakeAction); });
    connect(cmdDelete_, &QPushButton::clicked, this, [this] { choose(ReminderAction::Delete); });
    connect(cmdRemindLater_, &QPushButton::clicked, this, [this] {
        // Set before choose(), which keeps the date only for Postpone. The reply carries ISO text,
        // such as 2025-04-01, whatever the display format is.
        reply_.postponeTo = dtpRemindOn_->date().toString(Qt::ISODate).toStdString();
        choose(ReminderAction::Postpone);
    });
    connect(cmdClose_, &QPushButton::clicked, this, [this] { choose(ReminderAction::Close); });

    auto* later = new QHBoxLayout;
    later->addWidget(cmdRemindLater_);
    later->addWidget(dtpRemindOn_);
    later->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAction_);
    buttons->addWidget(cmdDelete_);
    buttons->addStretch();
    buttons->addWidget(cmdClose_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMessage_);
    layout->addLayout(later);
    layout->addLayout(buttons);
}

void frmReminder::choose(ReminderAction action) {
    reply_.action = action;
    // Keeps the rule that a non-empty postponeTo comes only with Postpone.
    if (action != ReminderAction::Postpone)
        reply_.postponeTo.clear();
    accept();
}

}  // namespace qm::shell
