// The steps of the setup roads' sweeps at which a rule still breaks because
// of a fault not mended yet (see known_faults.h for the form of an entry).
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"
#include "sweep/setup_road_checks.h"

namespace qm::sweep {

inline std::vector<KnownFault> setupKnownFaults() {
    using namespace setup_roads;
    std::vector<KnownFault> known;
    // A power cut of the upgrade right after the data folder's flush that
    // put the dated copy of the earlier History on the disk: the copy stays
    // beside the moved History (the clean run leaves none). Every other step
    // of both setup roads keeps the rules under a power cut.
    for (const char* rule : {kTablesWhole, kFoldersAsClean})
        known.push_back(atAnyStep("setup upgrade history move", "power", rule,
                                  "the dated copy of the earlier History left after a cut"));
    for (const char* road : {"setup new installation", "setup upgrade history move"}) {
        // A failed call the setup gets over without a word: the flush of a
        // folder's names after its files moved (the data folder, a carrier's
        // unpacking folder, the form folder), the holder text of the setup's
        // lock, the unnamed creation of a table, the removal of the run's
        // emptied unpacking or staging folder (left for the next setup to
        // clear), the hard link of the history's layout update.
        known.push_back(atAnyStep(road, "fault", kNothingLeft,
                                  "a failed removal of the run's emptied unpacking or staging folder leaves it"));
        known.push_back(atAnyStep(road, "fault", kFailureTold,
                                  "a failed folder flush, lock holder text, unnamed create, emptied folder's "
                                  "removal or history link ends 'Finished' without a word"));
    }
    // A report template the setup could not write is named in its box; the
    // start that follows writes it without a word of its own.
    known.push_back(atAnyStep("setup new installation", "fault", kStartupTells,
                              "the start writes a report template the setup's box named, without a word"));
    // A custom carrier's Finish whose row's flush fails (the step that
    // writes CARRIER to the disk): the routes and the folder are taken back,
    // the row stays.
    for (const char* rule : {kTablesWhole, kCarriersWhole, kFoldersAsClean})
        known.push_back(atAnyStep("setup custom carrier finish", "fault", rule,
                                  "a failed flush of the carrier's row leaves the row without its route and folder"));
    for (const char* road : {"setup new installation", "setup upgrade history move"})
        known.push_back(atAnyStep(road, "kill", kTablesWhole,
                                  "rows compared whole: a setup killed and run again leaves rows unlike the clean run's"));
    return known;
}

}  // namespace qm::sweep
