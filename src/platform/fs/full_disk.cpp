/*
 * Keeps the mark as an empty file whose modification time is all it tells. Noting makes the file
 * or renews its time, asking reads that time back, and forgetting unlinks it.
 */
#include "platform/fs/full_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/fs.h"

namespace qm::fs {

void noteFullDisk(const std::filesystem::path& folder) {
    // The caller may still have to report the errno of its failed write, and the calls below would
    // overwrite it.
    const int saved = errno;
    const std::filesystem::path mark = (folder.empty() ? std::filesystem::path(".") : folder) / kFullDiskMarkName;
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
        shareWithFolder(fd, folder);
        ::futimens(fd, nullptr);
        ::close(fd);
        syncFolder(folder);
    }
    errno = saved;
}

std::optional<std::chrono::system_clock::time_point> fullDiskNoted(const std::filesystem::path& folder) {
    // Only a regular file counts as a mark; lstat does not follow a link, just as O_NOFOLLOW
    // refuses one when the mark is made.
    struct stat st {};
    if (::lstat((folder / kFullDiskMarkName).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

void forgetFullDisk(const std::filesystem::path& folder) {
    if (::unlink((folder / kFullDiskMarkName).c_str()) == 0) syncFolder(folder);
}

}  // namespace qm::fs
