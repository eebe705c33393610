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
    for (const char* road : {"setup new installation", "setup upgrade history move"}) {
        // A power cut just after a setup's steps: the carriers' files and the
        // folders they lie in are not flushed before the carrier table
        // lists them (listed carriers with empty folders).
        known.push_back(atAnyStep(road, "power", kTablesWhole, "carrier tables' headers and rows not flushed"));
        known.push_back(atAnyStep(road, "power", kCarriersWhole,
                                  "carrier files and folders not flushed before the carrier table lists them"));
        known.push_back(atAnyStep(road, "power", kFoldersAsClean, "setup files and folders not flushed"));
        known.push_back(atAnyStep(road, "power", kNothingLeft, "a cut setup's unpack folder comes back"));
        // A failed copy or rename of a carrier's file: the installation goes
        // on and ends "Finished" (the form copy's failure is not taken up).
        known.push_back(atAnyStep(road, "fault", kCarriersWhole, "a failed copy or rename of a carrier's file is ignored"));
        known.push_back(atAnyStep(road, "fault", kFoldersAsClean, "a failed copy leaves the folders short"));
        known.push_back(atAnyStep(road, "fault", kNothingLeft, "a failed rename leaves a carrier's file half-moved"));
        known.push_back(atAnyStep(road, "fault", kTablesWhole, "a failed write leaves a table short"));
        known.push_back(atAnyStep(road, "fault", kFailureTold, "a failed copy ends 'Finished' without a word"));
        known.push_back(atAnyStep(road, "fault", kStartupTells,
                                  "the start after a failed setup settles its files without a word"));
    }
    // A custom carrier's Finish whose receiver ID's route is cut off or
    // refused at its flush (the step that writes RCVIDS to the disk): the
    // carrier keeps its row without its route, or its folder goes while its
    // row stays.
    const char* custom = "setup custom carrier finish";
    known.push_back(atAnyStep(custom, "power", kTablesWhole, "the route's rows not on the disk before the carrier's row"));
    known.push_back(atAnyStep(custom, "power", kCarriersWhole, "the route's rows not on the disk before the carrier's row"));
    known.push_back(atAnyStep(custom, "fault", kTablesWhole, "a failed flush of the route leaves the carrier's row"));
    known.push_back(atAnyStep(custom, "fault", kCarriersWhole, "a failed flush of the route leaves the carrier's row"));
    known.push_back(atAnyStep(custom, "fault", kFoldersAsClean, "a failed flush of the route leaves the carrier's row"));
    for (const char* road : {"setup new installation", "setup upgrade history move"})
        known.push_back(atAnyStep(road, "kill", kTablesWhole,
                                  "rows compared whole: a setup killed and run again leaves rows unlike the clean run's"));
    return known;
}

}  // namespace qm::sweep
