/*
 * Works out the date one month on and stores a reminder row that names the migration window,
 * creating the table first if the data folder has none.
 */
#include "setup/migration_reminder.h"

#include <chrono>
#include <cstdio>

#include "common/date_time.h"
#include "platform/db/database.h"
#include "installation/reminder_table.h"

namespace qm::setup {

std::string monthAhead(const std::string& today) {
    int year = 0, month = 0, day = 0;
    if (std::sscanf(today.c_str(), "%d-%d-%d", &year, &month, &day) != 3) return today;
    // Unreadable or out-of-range dates come back unchanged. The year limit leaves room for the
    // step from December, so the result keeps four digits.
    if (year < 1 || year > 9998 || month < 1 || month > 12 || day < 1 || day > 31) return today;
    if (++month > 12) month = 1, ++year;
    const unsigned last = static_cast<unsigned>(
        std::chrono::year_month_day_last(std::chrono::year(year), std::chrono::month_day_last(std::chrono::month(month)))
            .day());
    // For 2024-01-31 the month becomes 2 and `last` is 29, which gives 2024-02-29; 2024-12-31
    // gives 2025-01-31.
    if (day > static_cast<int>(last)) day = static_cast<int>(last);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

void addMigrationReminder(const std::string& dataFolder, const std::string& today) {
    std::string date = today;
    if (date.empty()) {
        const common::DateTime now = common::DateTime::now();
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", now.year(), now.month(), now.day());
        date = text;
    }
    db::Database dataDb(dataFolder);
    if (!dataDb.tableExists("REM")) dataDb.createTable("REM", installation::reminderTableLayout());
    // The bound values must keep the order of the column list; the window's name goes into REM_DO.
    dataDb.exec("INSERT INTO REM (REM_DATE, REM_MSG, REM_CHOICE, REM_DO) VALUES (?, ?, ?, ?)",
                {monthAhead(date),
                 std::string("It is time to remove the program files of your older Quillmark installation. The "
                             "Migration Wizard moves your claim files over and removes the rest."),
                 std::string("Run the Migration Wizard"), std::string(kMigrationWindow)});
}

}  // namespace qm::setup
