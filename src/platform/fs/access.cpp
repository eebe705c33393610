// The rights of the files a data folder's workstations share, and flushing
// a folder's names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/fs.h"

namespace qm::fs {

// Gives 0660 and the folder's group when the folder is group-writable or has the set-group-ID bit.
// Otherwise, or when the path is no folder or cannot be examined, the result is a default
// PrivateAccess. An empty path means the current folder.
PrivateAccess privateAccessIn(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    if ((st.st_mode & (S_ISGID | S_IWGRP)) == 0) return {};
    return {0660, st.st_gid};
}

int givePrivateAccess(int fd, const std::filesystem::path& folder) {
    const PrivateAccess access = privateAccessIn(folder);
    mode_t mode = access.mode;
    struct stat st {};
    // The group is settled before the mode: 0660 after a failed change would open the file to
    // whatever group it has now.
    if (access.group != static_cast<gid_t>(-1) && ::fstat(fd, &st) == 0 && st.st_gid != access.group &&
        ::fchown(fd, static_cast<uid_t>(-1), access.group) != 0)
        mode = 0600;  // not a member of the folder's group: the file stays this user's alone
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

// Widens an existing file's rights as far as it can and reports no failure. When the group cannot
// be changed the mode stays as it was, so the old group gains nothing.
void shareWithFolder(int fd, const std::filesystem::path& folder) {
    const PrivateAccess access = privateAccessIn(folder);
    if (access.group == static_cast<gid_t>(-1)) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    if (st.st_gid != access.group && ::fchown(fd, static_cast<uid_t>(-1), access.group) != 0) return;
    const mode_t mode = st.st_mode & 07777;
    // Group bits are only added: 0640 becomes 0660, while 0664 needs no call.
    if ((mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) ::fchmod(fd, mode | S_IRGRP | S_IWGRP);
}

int syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // errno is read before close(), which may overwrite it.
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

int syncFile(const std::filesystem::path& path) {
    const int fd = ::open(resolveCaseBlind(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

// Flushes the regular files directly in the folder, then the folder itself. An error does not stop
// the rest; the first one is returned. Files that cannot be opened are passed over without
// counting as errors.
int syncFiles(const std::filesystem::path& folder) {
    int first = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (!it->is_regular_file(kind) || kind) continue;
        // is_regular_file() follows symbolic links, so a link to a file gets this far; O_NOFOLLOW
        // makes its open fail and it is skipped.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        if (::fsync(fd) != 0 && first == 0) first = errno;
        ::close(fd);
    }
    if (ec && first == 0) first = ec.value();
    const int names = syncFolder(folder);
    return first != 0 ? first : names;
}

}  // namespace qm::fs
