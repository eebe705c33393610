/*
 * Looks up the action stored for a file extension and turns it, or the user's reply, into a
 * FileAction.
 */
#include "shell/file_association.h"

namespace qm::shell {

std::optional<int> storedFileAction(db::Database& dataDb, const std::string& extension) {
    if (!dataDb.tableExists("FILE_EXT"))
        return std::nullopt;
    db::Rows rows = dataDb.query("SELECT ACTION FROM FILE_EXT WHERE EXT = ?", {extension});
    if (!rows.next() || rows.isNull(0))
        return std::nullopt;
    return static_cast<int>(rows.integer(0));
}

FileAction fileActionFor(const std::optional<int>& stored) {
    // The range is checked before the cast, so a stored 7 or -1 becomes Ask, as a missing value
    // does.
    if (stored && *stored >= 0 && *stored <= 3)
        return static_cast<FileAction>(*stored);
    return FileAction::Ask;
}

FileAction fileActionFromReply(const std::string& reply) {
    if (reply == "1")
        return FileAction::Process;
    if (reply == "2")
        return FileAction::Edit;
    return FileAction::Nothing;
}

}  // namespace qm::shell
