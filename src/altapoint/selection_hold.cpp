/*
 * Takes the data folder's claim run first and the practice's run second, and returns what was
 * obtained or the text of a refusal. When the folder's run is not held but no holder is named, the
 * practice is still tried.
 */
#include "altapoint/selection_hold.h"

#include "batch/practice_run.h"

namespace qm::altapoint {

SelectionHold TakeSelectionHold(const common::SharedValues& shared) {
    SelectionHold hold;
    if (!shared.DataFolder.empty()) {
        std::string holder;
        hold.run = batch::TakeClaimRun(shared.DataFolder, &holder);
        if (!hold.run.held() && !holder.empty()) {
            hold.refusal = batch::ClaimRunTakenText(holder);
            return hold;
        }
    }
    batch::PracticeRunTake practice = batch::TakePracticeRun(shared);
    if (!practice.hold && !practice.holder.empty()) {
        // Replaces the run taken above, so a refusal returns neither hold.
        hold.run = batch::ClaimRunHold();
        hold.refusal = batch::PracticeRunTakenText(practice);
        return hold;
    }
    if (!practice.hold && practice.refused) {
        // A hold that cannot be taken is no hold: the run never goes on unheld.
        hold.run = batch::ClaimRunHold();
        hold.refusal = batch::PracticeRunNotHeldText(practice.unavailable, practice.refusedByRights);
        return hold;
    }
    hold.practice = std::move(practice.hold);
    return hold;
}

}  // namespace qm::altapoint
