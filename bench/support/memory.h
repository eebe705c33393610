// The process's resident memory and the bytes it has written, as Linux
// reports them, for benchmarks that show how much a pass takes.
#pragma once

namespace qm::bench {

// Resident memory now, in kB (VmRSS of /proc/self/status); 0 when unknown.
long residentKb();

// Peak resident memory since the start or the last resetPeakResident, in kB
// (VmHWM); 0 when unknown.
long peakResidentKb();

// Starts a new peak at the present resident memory (5 written to
// /proc/self/clear_refs).
void resetPeakResident();

// The bytes this process has given to write and pwrite so far (wchar of
// /proc/self/io); 0 when unknown.
double writtenBytes();

}  // namespace qm::bench
