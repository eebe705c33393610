#include "shell/outbox_status.h"

#include <string>

namespace qm::shell {

bool resetOutBoxStatusTexts(db::Database& dataDb) {
    if (!dataDb.tableExists("STATUS"))
        return false;
    // A sent file's row keeps its "SENT <time>": the out-box lists only the
    // rows still to be sent, and the text is the record of the send.
    dataDb.exec("UPDATE STATUS SET STATUS = ? WHERE (SENT IS NULL OR SENT = '') AND (STATUS IS NULL OR STATUS <> ? "
                "COLLATE BINARY)",
                {std::string(kReadyToSendText), std::string(kReadyToSendText)});
    return true;
}

std::int64_t pendingOutBoxFiles(db::Database& dataDb) {
    if (!dataDb.tableExists("STATUS"))
        return 0;
    // A blank field reads as NULL, so this counts empty SENT fields too.
    db::Rows rows = dataDb.query("SELECT COUNT(*) FROM STATUS WHERE SENT IS NULL");
    return rows.next() ? rows.integer(0) : 0;
}

}  // namespace qm::shell
