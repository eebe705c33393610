// The history purge (frmPurgeHx's Purge button): deletes the HISTORY rows that
// match one condition of the lookup's vocabulary, after the user has
// confirmed the number of rows (Yes/No, No by default).
#pragma once

#include <filesystem>

#include "history/history_filter.h"
#include "platform/dialogs/prompter.h"

namespace qm::history {

inline constexpr const char* kNoHistoryTableText =
    "This feature is designed to remove entries from your history table within the Quillmark program. You do not "
    "appear to have a history table from which to remove entries, thus you will not have a need for this feature "
    "at this time.";
inline constexpr const char* kPurgeDoneText = "All done purging information from this table!";
inline constexpr const char* kPurgeTitle = "Purge History Table";
// A purge that found its rows gone when it came to delete them.
inline constexpr const char* kPurgeGoneText =
    "No rows were deleted: another workstation had already removed them from the history table.";

// A purge whose condition matches no row: nothing is asked or deleted.
inline constexpr const char* kPurgeNothingText =
    "No rows of the history table match; nothing was deleted. Choose another range of claims to purge.";

// The question asked before deleting `count` rows.
std::string purgeQuestion(std::int64_t count);

enum class PurgeOutcome {
    NoTable,   // no HISTORY.DBF: told so; the window stays open
    Refused,   // a filter check failed: `refusal` says which control and why
    Declined,  // the user answered No; nothing deleted
    Failed,    // the database refused: told so; nothing deleted
    Done,      // rows deleted and "All done" shown: the window closes
    NothingMatched,  // no row matches: told so, nothing asked; the window stays open
};

struct PurgeResult {
    PurgeOutcome outcome = PurgeOutcome::Done;
    FilterRefusal refusal{};
    std::int64_t deleted = 0;
};

// The purge. A refusal is returned for the window to focus the control and
// show (kRefusalTitle); every other message goes through `prompter`.
PurgeResult purgeHistory(const std::filesystem::path& dataFolder, const HistoryFilter& filter,
                         dlg::Prompter& prompter);

}  // namespace qm::history
