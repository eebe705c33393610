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
    // A report template the setup could not write is named in its box,
    // which tells the user to start again; the start then writes it, as it
    // writes every missing template at every start (the templates are the
    // program's own files, made from its built-in layouts, and hold nothing
    // the user saved). The rule counts that everyday write as a settling.
    // The steps: the report template's, in the forms folder.
    known.push_back(atSteps("setup new installation", "fault", "^[a-z-]+ forms(/|$)", kStartupTells,
                            "the start writes a report template the setup's box named and told to start again"));
    return known;
}

}  // namespace qm::sweep
