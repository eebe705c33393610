// A test program's own clock for dates: the real-time functions the program
// and its libraries read dates through (clock_gettime of the real-time
// clocks, gettimeofday, time), defined here so that they take the place of
// the C library's in every program that calls shiftClock (the sweeps'
// program, a test that lets a night pass between two of its runs), shifted
// by what shiftClock set. The monotonic clocks, and with them every wait and
// timeout, are left alone; the machine's clock is never touched. Unshifted
// unless a test shifts it.
#pragma once

namespace qm::testsupport {

// Moves the program's dates by `seconds` more (a forked child takes the
// shift it had).
void shiftClock(long seconds);
// The seconds from now to the next morning: past the coming midnight, at seven.
long untilNextMorning();

}  // namespace qm::testsupport
