// The reminder the setup wizard leaves after an upgrade: a row of the REM
// table a month ahead that opens the migration wizard.
#pragma once

#include <string>

namespace qm::setup {

inline constexpr const char* kMigrationWindow = "frmMigrationWizard";

// "YYYY-MM-DD" one month after `today` ("YYYY-MM-DD"); the 31st of a
// shorter month gives its last day.
std::string monthAhead(const std::string& today);

// Adds the row (REM.dbf is created when missing). `today` defaults to the
// date now.
void addMigrationReminder(const std::string& dataFolder, const std::string& today = "");

}  // namespace qm::setup
