// Which process, and which running machine, a number names: a process
// number repeats (a later process may get the number of one that ended, a
// sandbox's first process is 1 again), and so does a host name (machines
// cloned from one another), so what a process leaves behind names more.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qm::proc {

// The start of process `pid`, in clock ticks since the machine's boot (as
// /proc/PID/stat gives it); nullopt when no such process can be seen.
std::optional<std::uint64_t> startTicks(int pid);

// Whether process `pid` runs and started after `when`, a moment on the
// system clock (when a process of that number last changed a file it left):
// it only took the number of that process, which had ended by then. A
// process whose start cannot be read, or that started within a few clock
// ticks of `when`, is not known to have started after it.
bool startedAfter(int pid, std::chrono::system_clock::time_point when);

// This machine's id (/etc/machine-id) and the id of its current boot
// (/proc/sys/kernel/random/boot_id), as lower-case hex digits; "" when
// there is none to read.
std::string machineId();
std::string bootId();
// The process-number space this process counts in (a sandbox has its own:
// its numbers name other processes than the machine's), as "pid:[N]"; ""
// when it cannot be read.
std::string pidNamespace();

}  // namespace qm::proc
