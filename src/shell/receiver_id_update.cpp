#include "shell/receiver_id_update.h"

#include "platform/fs/fs.h"

namespace qm::shell {

bool mergeReceiverIdUpdate(db::Database& dataDb, const std::filesystem::path& dataFolder) {
    auto updateFolder = fs::findCaseBlind(dataFolder, kUpdateFolderName);
    if (!updateFolder || !fs::isFolder(*updateFolder))
        return false;
    auto shipped = fs::findCaseBlind(*updateFolder, kReceiverIdUpdateName);
    if (!shipped)
        return false;

    try {
        if (dataDb.tableExists("RCVIDS1"))
            dataDb.dropTable("RCVIDS1");
    } catch (const std::exception&) {
        // a left-over copy that cannot go is replaced by the move below, or the move fails
    }
    std::string error;
    if (!fs::moveFile(*shipped, dataFolder / "RCVIDS1.dbf", true, &error))
        throw db::DbError(db::ErrorKind::Io, "The receiver ID update " + shipped->string() +
                                                 " could not be moved into the data folder: " + error);
    if (dataDb.tableExists("RCVIDS")) {
        // Every local row whose DESTID the shipped table lacks.
        dataDb.appendSelect("RCVIDS1",
                            "SELECT RCVIDS.* FROM RCVIDS LEFT JOIN RCVIDS1 ON RCVIDS.DESTID = RCVIDS1.DESTID "
                            "WHERE RCVIDS1.DESTID IS NULL");
    }
    try {
        if (dataDb.tableExists("RCVIDS"))
            dataDb.dropTable("RCVIDS");
        dataDb.renameTable("RCVIDS1", "RCVIDS");
    } catch (const std::exception&) {
        // As before: failures of these two steps are not reported.
    }
    return true;
}

}  // namespace qm::shell
