// The exclusive lock of a shared lock file (flock: every program that opens
// the file, on any workstation of the folder, sees it), taken with a wait of
// its own for another holder.
#pragma once

#include <chrono>

namespace qm::fs {

enum class FileLockWait {
    Taken,
    HeldElsewhere,  // still held by another program when the wait ended
    Failed,         // the lock cannot be taken (errno says why)
};

// Takes the exclusive lock of the open file `fd`, trying every `step` for no
// longer than `limit`.
FileLockWait lockFileWithin(int fd, std::chrono::milliseconds limit, std::chrono::milliseconds step);

}  // namespace qm::fs
