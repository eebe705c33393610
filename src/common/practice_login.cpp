/*
 * Copies the table type, data folder and server login out of the shared values; any other field of
 * the settings keeps its default.
 */
#include "common/practice_login.h"

namespace qm::common {

apdb::ConnectionSettings PracticeConnectionSettings(const SharedValues& shared) {
    apdb::ConnectionSettings settings;
    settings.tableType = shared.APTableType;
    settings.dataFolder = shared.APDataFolder;
    settings.server = shared.PGServer;
    settings.port = shared.PGPort;
    settings.database = shared.PGLastDatabase;
    settings.user = shared.PGUser;
    settings.password = shared.PGPassword;
    return settings;
}

}  // namespace qm::common
