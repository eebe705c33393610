// The steps of the history export's, the options', the 270 request's, the
// carrier setup's and the start-up's settings import and carrier table
// roads known to break a rule, kept apart from the other roads' lists.
#pragma once

#include <string>
#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

// The rules of the start-up's roads and the board password's rotation.
inline constexpr const char* kImportWhole =
    "an import file is taken whole: its settings in a workstation's store and the carrier's row, then it is gone";
inline constexpr const char* kCarrierTableCurrent =
    "the carrier table is in the current layout with every carrier's values, and the upgrade's flag is gone";
// The rule of the values typed into a window.
inline constexpr const char* kValueKeptOrRefused =
    "a typed value is kept as typed, or refused with a message naming its field when it cannot go out";
inline constexpr const char* kBoardPasswordKept =
    "a password the board took is stored in the carrier's row, or shown to the user";

inline std::vector<KnownFault> moreRoadsKnownFaults() {
    std::vector<KnownFault> known;
    // A start killed while it imports the settings file or rebuilds the
    // carrier table leaves the file or the update's flag; the next start
    // takes it as every start does (the import again whole, the table
    // rebuilt again) and, as every start does, says nothing of it.
    for (const char* sweep :
         {"kill", "power", "power kept", "power rename", "fault", "fault lasts", "fault call", "answers"}) {
        // From the import file moved in to its removal.
        known.push_back(betweenSteps("settings import", sweep, "^rename arrivals/RegImport\\.ini -> ",
                                     "^unlink data/RegImport\\.ini$", kStartupTells,
                                     "the next start imports the file a cut-short start left, without a word"));
        // From the update's flag made to its removal.
        known.push_back(betweenSteps("carrier table upgrade", sweep, "^create data/\\.qm-copy-",
                                     "^unlink data/UpdateCar\\.flg$", kStartupTells,
                                     "the next start rebuilds the table a cut-short start left, without a word"));
    }
    // The road's first step moves the import file in (a test doing): cut
    // before that rename is flushed, or failed (once or lasting), the file
    // never arrived, and nothing is imported.
    for (const char* rule : {kTablesWhole, kImportWhole, kFailureTold})
        for (const char* sweep : {"power", "fault", "fault lasts"})
            if (sweep != std::string("power") || rule != std::string(kFailureTold))
                known.push_back({"settings import", sweep, 1, 1, rule, "the import file never arrived"});
    // A removal of the import's copy of the carrier table that fails after
    // a whole import is told; the copy stays until the next import.
    known.push_back(atSteps("settings import", "fault", "^unlink ", kImportWhole,
                            "a copy of the carrier table that could not be deleted is told, and stays"));
    return known;
}

}  // namespace qm::sweep
