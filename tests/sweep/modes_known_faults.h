// The steps of the sweeps' other modes (another order, the next morning, a
// stale read, a second user, every answer) at which a rule still breaks
// because of a fault not mended yet: road, mode, the steps, the rule, and
// the fault. An entry goes when its mend lands (a sweep names the entries
// that no longer show). Steps are those of the road as it is counted now.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"
#include "support/sweep/rules_more.h"

namespace qm::sweep {

inline std::vector<KnownFault> modesKnownFaults() {
    std::vector<KnownFault> known;
    // Two cloned workstations (one host name and machine id, each its own
    // boot): a send mark of the same machine id from another boot is taken
    // for one the machine's restart ended, so while the first sends, the
    // second's start tells "Quillmark stopped while this claim file was
    // being sent" and its send asks to send it again. The steps: from the
    // first's send mark in place to its removal.
    for (const char* road : {"out-box send over the line", "out-box send through the web", "out-box send over FTP",
                             "out-box send over the line in xmodem", "out-box send over the line in ymodem",
                             "out-box send over the line in kermit"})
        known.push_back(betweenSteps(road, "same host", "-> data/\\.SendUnderWay-", "^unlink data/\\.SendUnderWay-",
                                     kStartTellsTrue,
                                     "a cloned machine's live send taken for one its restart ended: told stopped"));
    return known;
}

// A road's own known faults with those of the other modes.
template <std::vector<KnownFault> (*Own)()>
std::vector<KnownFault> withModesKnownFaults() {
    std::vector<KnownFault> all = Own();
    for (auto& k : modesKnownFaults()) all.push_back(k);
    return all;
}

}  // namespace qm::sweep
