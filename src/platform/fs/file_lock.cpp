#include "platform/fs/file_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <thread>

namespace qm::fs {

FileLockWait lockFileWithin(int fd, std::chrono::milliseconds limit, std::chrono::milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return FileLockWait::Failed;
        if (std::chrono::steady_clock::now() >= deadline)
            return FileLockWait::HeldElsewhere;
        std::this_thread::sleep_for(step);
    }
    return FileLockWait::Taken;
}

}  // namespace qm::fs
