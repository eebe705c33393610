// The carriers of an earlier installation: its Carrier.dbf copied into the
// data folder as the work table TEMPCAR (or TEMPCAR made empty for a new
// installation), and the chosen-carrier rows filled from it, with the
// master list's recommended folder, separators and unwrap setting where the
// master list knows the carrier.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"
#include "setup/wizard_carrier_row.h"

namespace qm::setup {

inline constexpr const char* kTempCarrierFile = "TEMPCAR.dbf";

// What leaving the first page does with TEMPCAR.dbf. Upgrade with a
// Carrier.dbf in `earlierFolder`: TEMPCAR.dbf is replaced by a copy of it.
// Upgrade without one: false, TEMPCAR.dbf untouched. Then, when the data
// folder has no TEMPCAR.dbf, the empty one is created. Errors of the copy or
// the creation throw.
bool prepareTempCarrierTable(const std::filesystem::path& dataFolder, bool upgrade,
                             const std::string& earlierFolder);

// The carrier folder: the master's default path when not empty, else the
// earlier CAR_PATH; its last folder name put below the data folder. No path
// at all gives "".
std::string earlierCarrierFolder(const std::string& dataFolder, const std::optional<std::string>& defaultPath,
                                 const std::optional<std::string>& carPath);

// True for a folder name of its own below the data folder: not empty, not
// "." or "..", no separator.
bool isCarrierFolderName(std::string_view name);

// A separator: the master's value when not empty, else the earlier value,
// else "".
std::string earlierSeparator(const std::optional<std::string>& masterValue,
                             const std::optional<std::string>& earlierValue);

// Unwrap: the master's value as "-1" (for -1) or "1" (anything else), else
// the earlier value unchanged, else "".
std::string earlierUnwrap(const std::optional<std::string>& masterValue,
                          const std::optional<std::string>& earlierValue);

// The emulation code: Null gives "4"; a single character up to "9" stays;
// "NONE", "TTY", "ANSI", "VT52", "VT100" give "0" to "4"; anything else "2".
std::string earlierEmulation(const std::optional<std::string>& value);

// The chosen rows of the earlier installation's carriers (TEMPCAR joined to
// MCARRIER), leaving out "ZZ", "TM", "TH", rows without an abbreviation and
// a second row of one abbreviation (a carrier the master list holds twice).
// Columns are found by name without regard to case; a missing required
// column throws db::DbError (column missing); missing optional columns leave
// their sub-items empty (the emulation becomes "2").
std::vector<WizardCarrierRow> FillCarriersList(db::Database& dataDb, const std::string& dataFolder);

}  // namespace qm::setup
