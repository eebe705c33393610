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
    // A second user of a group-shared data folder: the files these roads
    // write (the remittance folder and its files, the translated reports,
    // the notepad's file, the data folder's Quillmark.INI) keep the writer's
    // own group or owner-only rights, so another workstation's user cannot
    // open or change them.
    for (const char* road : {"remittance saved per check", "997 and 277 translations", "notepad save"})
        for (const char* mode : {"second user", "second user setgid"})
            if (road != std::string("997 and 277 translations") || mode == std::string("second user"))
                known.push_back(atAnyStep(road, mode, kFolderGroupShared,
                                          "a file the road writes is not shared with the folder's group"));
    // A No to "Would you like to save the reports?" as a folder is deleted
    // deletes its reports with it, as the user chose: the report list then
    // differs from the clean run's, which saved them.
    known.push_back(atAnyStep("report mailbox folders", "answers", kTablesWhole,
                              "a No to saving a deleted folder's reports deletes them, as the user chose"));
    return known;
}

}  // namespace qm::sweep
