// The migration wizard's work: retires the folder of an older installation
// after an upgrade. Kept files ("*.wri", "*.scr") and claim files ("*.F*" of
// each sub-folder) move into the data folder; everything else of the old
// folder is deleted, then the folder itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::setup {

enum class ClaimMove { All, None, NewerThan };

struct MigrationChoices {
    std::string oldFolder;  // as typed
    ClaimMove move = ClaimMove::All;
    std::string claimDate;  // "MM/DD/YY" as the date box shows it
};

enum class MigrationEnd {
    Refused,   // a check failed; nothing changed
    Declined,  // No to the confirmation; nothing changed
    Aborted,   // Abort in an error box
    Done,
};

// The date of the date box: "MM/DD/YY" (two-digit years 00-29 are 2000s,
// 30-99 1900s); nullopt for an incomplete or impossible date.
std::optional<common::DateTime> claimDateOf(const std::string& text);

// Folders the migration must never delete: the old folder may not be one of
// them, hold one of them, or lie inside one of those marked `noInside`.
struct ProtectedFolder {
    std::filesystem::path folder;
    std::string what;  // "the data folder"
    bool noInside = false;
};

// The standard list: the data folder and the program's folder (nothing
// inside either), the home folder and the file system's root.
std::vector<ProtectedFolder> protectedFolders(const std::string& dataFolder,
                                              const std::filesystem::path& programFile);

MigrationEnd migrateOldInstallation(reg::Store& store, dlg::Prompter& prompter, const std::string& dataFolder,
                                    const MigrationChoices& choices, const std::vector<ProtectedFolder>& guard);

}  // namespace qm::setup
