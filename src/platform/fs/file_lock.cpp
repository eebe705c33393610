/*
 * Waits for flock locks with a time limit, and gives this user's files in a shared folder that
 * folder's group with group read and write. The ways of opening a file all end in one helper,
 * which works on the open descriptor, so the rights go to the file that was opened even if its
 * name changes meanwhile. Only openFolderSharedFile leaves the descriptor open, for its caller to
 * use and close. The two note functions change nothing: they look at owner and mode and return
 * text with a leading space, to follow an error message.
 */
#include "platform/fs/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

namespace qm::fs {

FileLockWait lockFileWithin(int fd, std::chrono::milliseconds limit, std::chrono::milliseconds step) {
    // The steady clock keeps the wait right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A lock held elsewhere and a call cut short by a signal are both tried again; any other
        // errno ends the wait at once.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return FileLockWait::Failed;
        // Checked only after a failed try, so a limit of zero still tries the lock once.
        if (std::chrono::steady_clock::now() >= deadline)
            return FileLockWait::HeldElsewhere;
        std::this_thread::sleep_for(step);
    }
    return FileLockWait::Taken;
}

namespace {

// Gives a file of this user the folder's group and read and write for it.
void shareWithFolderGroup(int fd, const std::filesystem::path& file, bool made) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (!made && st.st_uid != ::geteuid()))
        return;  // another user's file: theirs to open up
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    struct stat in {};
    if (::stat(folder.c_str(), &in) == 0 && in.st_gid != st.st_gid && ::fchown(fd, static_cast<uid_t>(-1), in.st_gid) != 0) {
        // Not a member of the folder's group: the file keeps this user's.
    }
    // A new file gets exactly 0660, which undoes what the umask took away; an older one keeps its
    // other bits, so 0600 becomes 0660 and 0644 becomes 0664.
    if ((st.st_mode & 0660) != 0660 || made)
        ::fchmod(fd, (made ? 0 : st.st_mode & 07777) | 0660);
}

}  // namespace

int openFolderSharedFile(const std::filesystem::path& file) {
    // O_EXCL tells a file made here from one already there, which decides how its rights are set.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST)
        fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    shareWithFolderGroup(fd, file, made);
    return fd;
}

void openToFolderGroup(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from hanging on a named pipe; the type is checked afterwards.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        shareWithFolderGroup(fd, file, false);
    ::close(fd);
}

int openFilesToFolderGroup(const std::filesystem::path& folder) {
    struct stat in {};
    // Either bit is enough: a folder of mode 0770 or 02750 goes on, one of 0755 is left alone.
    if (::stat(folder.c_str(), &in) != 0 || !S_ISDIR(in.st_mode) || (in.st_mode & (S_ISGID | S_IWGRP)) == 0)
        return 0;
    int opened = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        // Only a plain file of this user that the group cannot read and write.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            ((st.st_mode & 0660) == 0660 && st.st_gid == in.st_gid))
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        // The owner is checked again on the descriptor, as the name may have passed to another
        // file since lstat.
        shareWithFolderGroup(fd, it->path(), false);
        ::close(fd);
        ++opened;
    }
    return opened;
}

std::string stickyFolderNote(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    struct stat in {}, st {};
    // The owner of a sticky folder may delete any file in it, so that user gets no note either.
    if (::stat(folder.c_str(), &in) != 0 || (in.st_mode & S_ISVTX) == 0 || ::lstat(file.c_str(), &st) != 0 ||
        st.st_uid == ::geteuid() || in.st_uid == ::geteuid())
        return {};
    return " The folder " + folder.string() + " has its sticky bit set, so only the owner of a file in it (user " +
           std::to_string(st.st_uid) +
           " for this one) may delete or replace it, and the workstations of the folder cannot take turns with its "
           "files. Ask whoever looks after the computer to take the sticky bit off the folder (chmod -t \"" +
           folder.string() + "\"), keeping its group-id bit, then try again.";
}

std::string sharedFileRefusalNote(const std::filesystem::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || st.st_uid == ::geteuid() || (st.st_mode & 0060) == 0060)
        return {};
    return " It belongs to user " + std::to_string(st.st_uid) +
           ", whose program made it for its owner only (an earlier version did so): start the program once as "
           "that user, which opens it to the data folder's group, then try again.";
}

}  // namespace qm::fs
