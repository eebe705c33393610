// The steps of the payers' answers' roads (the per-check remittance saves,
// the 997 and 277 translations, the mailbox's folder commands) known to
// break a rule, kept apart from the other roads' lists.
#pragma once

#include <string>
#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> answersKnownFaults() {
    std::vector<KnownFault> known;
    // A No to "Would you like to save the reports?" as a folder is deleted
    // deletes its reports with it, as the user chose: the report list then
    // differs from the clean run's, which saved them.
    known.push_back(onAnswer("report mailbox folders", "No:Would you like to save the reports?", kTablesWhole,
                             "a No to saving a deleted folder's reports deletes them, as the user chose"));
    return known;
}

}  // namespace qm::sweep
