// The receiver/payer ID table update: a new RCVIDS table shipped as
// "RCVIDS.dbf.app" in the data folder's Update folder replaces RCVIDS, and
// the local rows whose DESTID the shipped table lacks are carried over, so
// IDs the practice added stay. The AltaPoint copies of the table are not
// touched.
#pragma once

#include <filesystem>

#include "platform/db/database.h"

namespace qm::shell {

inline constexpr const char* kUpdateFolderName = "Update";
inline constexpr const char* kReceiverIdUpdateName = "RCVIDS.dbf.app";

// AutoUpdate. False when there is no update file. Throws a database error
// when the local rows cannot be carried over; RCVIDS is then left as it was.
bool mergeReceiverIdUpdate(db::Database& dataDb, const std::filesystem::path& dataFolder);

}  // namespace qm::shell
