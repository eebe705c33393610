// What the start-up does with the out-box's STATUS table (STATUS.dbf in the
// data folder): the status text of every row still to be sent (SENT empty)
// back to "Ready to Send!" (a sent row keeps "SENT <time>"), and the count
// of files still to be sent.
#pragma once

#include <cstdint>

#include "platform/db/database.h"

namespace qm::shell {

inline constexpr const char* kReadyToSendText = "Ready to Send!";

// False when there is no STATUS table.
bool resetOutBoxStatusTexts(db::Database& dataDb);

// 0 when there is no STATUS table.
std::int64_t pendingOutBoxFiles(db::Database& dataDb);

}  // namespace qm::shell
