// The claim run (New File over a claim file for two carriers, then the
// out-box's send with its sent stamp) in an office's environment, each a
// sweep run as root (see road_sweep.h): both users of
// the data folder's group with umask 022 or 077; every program a sandbox's,
// the one started after the kill with the killed one's process number; two
// cloned workstations of one host name.
#include <gtest/gtest.h>

#include "support/sweep/road_sweep.h"
#include "sweep/claim_file_installation.h"
#include "sweep/known_faults.h"
#include "sweep/modes_known_faults.h"

namespace qm::sweep {
namespace {

Road claimRunInAnOffice() {
    Road road = claimRunRoad();
    road.modeStride = {{"second user umask 022", 19}, {"second user umask 077", 19}, {"same pid", 6},
                       {"same host", 11}};
    return road;
}

using OfficeClaimRunSweep = OfficeSweepSuite<claimRunInAnOffice, withModesKnownFaults<knownFaults>>;

TEST_F(OfficeClaimRunSweep, ASecondUserWithUmask022AtEveryStep) { sweep("second user umask 022"); }
TEST_F(OfficeClaimRunSweep, ASecondUserWithUmask077AtEveryStep) { sweep("second user umask 077"); }
TEST_F(OfficeClaimRunSweep, KilledAfterEveryStepAndStartedAgainWithTheSameProcessNumber) { sweep("same pid"); }
TEST_F(OfficeClaimRunSweep, ASecondWorkstationOfTheSameHostNameAtEveryStep) { sweep("same host"); }

}  // namespace
}  // namespace qm::sweep
