#include "platform/fs/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

int openFolderSharedFile(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST)
        fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (!made && st.st_uid != ::geteuid()))
        return fd;  // another user's file: theirs to open up
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    struct stat in {};
    if (::stat(folder.c_str(), &in) == 0 && in.st_gid != st.st_gid && ::fchown(fd, static_cast<uid_t>(-1), in.st_gid) != 0) {
        // Not a member of the folder's group: the file keeps this user's.
    }
    if ((st.st_mode & 0660) != 0660 || made)
        ::fchmod(fd, (made ? 0 : st.st_mode & 07777) | 0660);
    return fd;
}

}  // namespace qm::fs
