// The session carrier's row, as the terminal and the web upload window read
// it: CARRIER joined with the carrier's pending out-box rows when STATUS.dbf
// exists (a carrier without out-box rows still gives one row, its FILE
// blank); the CARRIER row alone when there is no out-box or every out-box
// row of the carrier is sent. A pending row whose FILE is `firstFile` (the
// file the user chose in the out-box) comes first, the others follow in
// stored order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/db/database.h"

namespace qm::transmission {

// The rows, on their first row; nullopt when the carrier is not in CARRIER.
// `fromOutBox` tells whether they came through the out-box join.
std::optional<db::Rows> sessionRows(db::Database& data, const std::filesystem::path& dataFolder,
                                    const std::string& abbr, bool& fromOutBox, const std::string& firstFile = {});

}  // namespace qm::transmission
