// What the start-up does with the out-box's STATUS table (STATUS.dbf in the
// data folder): every row's status text back to "Ready to Send!", and the
// count of files still to be sent (SENT empty).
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
