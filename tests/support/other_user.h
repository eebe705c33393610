// A second user of a data folder for tests that run as root: a child
// process becomes another user, a member of the folder's group, and the
// folder is made shared with that group.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace qm::testsupport {

// Becomes `user`, with `primary` as its own group and `shared` as the one
// it shares the data folder through. False when the system refuses.
inline bool becomeUser(uid_t user, gid_t primary, gid_t shared) {
    const gid_t groups[] = {shared};
    return ::setgroups(1, groups) == 0 && ::setgid(primary) == 0 && ::setuid(user) == 0;
}

// Makes `folder` (below the test's temporary folder `tmp`) a folder of
// `group` with `mode` (02770: setgid; 0770: group-writable only); the
// temporary folder lets other users pass. False when it cannot be done.
inline bool shareFolder(const std::filesystem::path& tmp, const std::filesystem::path& folder, gid_t group,
                        mode_t mode) {
    std::filesystem::create_directories(folder);
    ::chmod(tmp.c_str(), 0711);
    return ::chown(folder.c_str(), 0, group) == 0 && ::chmod(folder.c_str(), mode) == 0;
}

}  // namespace qm::testsupport
