/*
 * Builds the column list of the REM table once, on the first call, and gives every caller a
 * reference to that list.
 */
#include "installation/reminder_table.h"

namespace qm::installation {

const std::vector<dbf::FieldDef>& reminderTableLayout() {
    static const std::vector<dbf::FieldDef> fields = {
        {"REM_DATE", dbf::FieldType::Date, 8, 0},
        {"REM_MSG", dbf::FieldType::Character, 254, 0},
        {"REM_CHOICE", dbf::FieldType::Character, 50, 0},
        {"REM_DO", dbf::FieldType::Character, 50, 0},
    };
    return fields;
}

}  // namespace qm::installation
