/*
 * Takes the REM rows due by the given day through the window's modal box, one at a time, and
 * applies each answer to the row the recordset stands on before moving to the next.
 */
#include "shell/reminders.h"

#include "platform/db/recordset.h"

namespace qm::shell {

int showDueReminders(db::Database& dataDb, ShellWindow& window, const std::string& today) {
    if (!dataDb.tableExists("REM"))
        return 0;
    // A row dated today is due too: with today "2024-05-10", rows of the 10th and earlier are
    // shown, one of the 11th is not.
    auto due = db::Recordset::openTable(dataDb, "REM", "REM_DATE IS NOT NULL AND REM_DATE <= ?", {}, {today});
    int shown = 0;
    while (!due.eof()) {
        Reminder reminder{due.text("REM_DATE"), due.text("REM_MSG"), due.text("REM_CHOICE"), due.text("REM_DO")};
        ++shown;
        const ReminderReply reply = window.showReminder(reminder);
        switch (reply.action) {
        case ReminderAction::TakeAction:
            if (!reminder.windowName.empty())
                window.openWindow(reminder.windowName);
            break;
        case ReminderAction::Delete:
            due.deleteRecord();
            break;
        case ReminderAction::Postpone:
            due.edit();
            due.set("REM_DATE", reply.postponeTo);
            due.update();
            break;
        case ReminderAction::Close:
            break;
        }
        due.moveNext();
    }
    return shown;
}

}  // namespace qm::shell
