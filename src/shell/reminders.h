// The reminders: rows of the REM table (REM.dbf in the data folder) that
// come with the installed data; no code of the program writes new ones.
// At start-up every row whose REM_DATE is not later than today is shown in
// the modal reminder box, one after the other. The box's own action opens the
// window the row names; its delete action removes the row; its date action
// moves REM_DATE. A row left as it was comes back at the next start.
#pragma once

#include <string>
#include <vector>

#include "platform/db/database.h"
#include "installation/reminder_table.h"
#include "platform/dbf/dbf.h"
#include "shell/shell_window.h"

namespace qm::shell {

using installation::reminderTableLayout;

// Shows each due reminder and carries out the answer. `today` is
// "YYYY-MM-DD". A missing REM table shows nothing. Returns the number shown.
int showDueReminders(db::Database& dataDb, ShellWindow& window, const std::string& today);

}  // namespace qm::shell
