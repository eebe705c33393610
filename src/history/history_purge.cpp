/*
 * Deletes the history rows that match a filter, once the user has agreed to their number.
 * purgeHistory works through a row of gates: the table must exist, the filter must build a
 * condition, some row must match and the user must answer Yes. Each gate that fails returns its
 * own outcome before anything is deleted.
 */
#include "history/history_purge.h"

#include "platform/db/database.h"
#include "platform/fs/fs.h"

namespace qm::history {

std::string purgeQuestion(std::int64_t count) {
    // Three rows give "3 rows of the history table match. Do you want to delete them?".
    return std::to_string(count) + (count == 1 ? " row" : " rows") +
           " of the history table match. Do you want to delete " + (count == 1 ? "it" : "them") + "?";
}

PurgeResult purgeHistory(const std::filesystem::path& dataFolder, const HistoryFilter& filter,
                         dlg::Prompter& prompter) {
    PurgeResult result;
    // This comes before the filter check, so a user without a table is told so even when the
    // filter is incomplete.
    if (!fs::findCaseBlind(dataFolder, "HISTORY.DBF")) {
        prompter.messageBox(kNoHistoryTableText, "", dlg::Buttons::OKOnly, dlg::Icon::None);
        result.outcome = PurgeOutcome::NoTable;
        return result;
    }
    auto built = buildCondition(filter);
    if (auto* refusal = std::get_if<FilterRefusal>(&built)) {
        result.outcome = PurgeOutcome::Refused;
        result.refusal = *refusal;
        return result;
    }
    // The same condition serves the count and the delete, so the question and the deletion speak
    // of the same range.
    const auto& condition = std::get<HistoryCondition>(built);
    std::int64_t count = 0;
    try {
        db::Database database(dataFolder);
        const auto counted =
            database.queryAll("SELECT COUNT(*) AS N FROM HISTORY WHERE " + condition.where, condition.params);
        count = std::get<std::int64_t>(counted.rows.at(0).at(0));
        if (count == 0) {
            prompter.messageBox(kPurgeNothingText, kPurgeTitle, dlg::Buttons::OKOnly, dlg::Icon::Information);
            result.outcome = PurgeOutcome::NothingMatched;
            return result;
        }
        // The 2 makes No the default button. Anything but Yes counts as a refusal.
        if (prompter.messageBox(purgeQuestion(count), kPurgeTitle, dlg::Buttons::YesNo, dlg::Icon::Question, 2) !=
            dlg::UserReply::Yes) {
            result.outcome = PurgeOutcome::Declined;
            return result;
        }
        // The condition is evaluated afresh here, so the number deleted may differ from the number
        // counted.
        result.deleted = database.exec("DELETE FROM HISTORY WHERE " + condition.where, condition.params);
    } catch (const std::exception& e) {
        prompter.messageBox(std::string("The history table could not be purged: ") + e.what(), "",
                            dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        result.outcome = PurgeOutcome::Failed;
        return result;
    }
    // Rows counted but none left to delete: another workstation purged them.
    prompter.messageBox(result.deleted == 0 && count > 0 ? kPurgeGoneText : kPurgeDoneText, "",
                        dlg::Buttons::OKOnly, dlg::Icon::None);
    // Done also covers rows that were already gone.
    result.outcome = PurgeOutcome::Done;
    return result;
}

}  // namespace qm::history
