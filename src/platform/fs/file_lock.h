// The exclusive lock of a shared lock file (flock: every program that opens
// the file, on any workstation of the folder, sees it), taken with a wait of
// its own for another holder.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace qm::fs {

enum class FileLockWait {
    Taken,
    HeldElsewhere,  // still held by another program when the wait ended
    Failed,         // the lock cannot be taken (errno says why)
};

// Takes the exclusive lock of the open file `fd`, trying every `step` for no
// longer than `limit`.
FileLockWait lockFileWithin(int fd, std::chrono::milliseconds limit, std::chrono::milliseconds step);

// Opens for reading and writing, making it when it is not there, a file of
// a data folder that every workstation of the folder opens (a lock file, the
// folder's last batch number): read and write for its owner and group
// (whatever this user's file-creation mask), of the folder's group as its
// tables are. A file of this user that an earlier version made for its owner
// only is opened to the group. A link in its place is not followed. -1, with
// errno, when it cannot be opened.
int openFolderSharedFile(const std::filesystem::path& file);

// Opens to the folder's group, as openFolderSharedFile does, a file of this
// user that is there already (an earlier version made it for its owner
// only); makes nothing. For the start of the program, so a second user of
// the folder is not refused until the first one runs a claim run.
void openToFolderGroup(const std::filesystem::path& file);

// Opens to the folder's group, as openToFolderGroup does, every file of
// this user directly in `folder` (tables, lists, logs) that an earlier
// version made for its owner only, when the folder is shared with a group
// (its group-id bit set, or writable by its group); a private folder stays
// as it is. The number of files opened.
int openFilesToFolderGroup(const std::filesystem::path& folder);

// Why another user's file could not be opened, for a message: who owns it
// and what to do when an earlier version made it for its owner only; ""
// otherwise.
std::string sharedFileRefusalNote(const std::filesystem::path& file);

// Why a file of a folder with the sticky bit could not be removed or
// replaced by this user: only its owner may, and what to change; ""
// otherwise (the folder has no sticky bit, or the file is this user's).
std::string stickyFolderNote(const std::filesystem::path& file);

}  // namespace qm::fs
