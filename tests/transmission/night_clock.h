// This test program's own clock for dates: the real-time functions (as the
// sweeps' program has them), shifted by what shiftClock set, so that a test
// can let a night pass between two of its program's runs. The monotonic
// clocks, and with them every wait and timeout, are left alone; the
// machine's clock is never touched. Unshifted unless a test shifts it.
#pragma once

namespace qm::testsupport {

// Moves the program's dates by `seconds` more (a forked child takes the
// shift it had).
void shiftClock(long seconds);
// The seconds from now to the next morning: past the coming midnight, at seven.
long untilNextMorning();

}  // namespace qm::testsupport
