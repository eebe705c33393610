/*
 * Creates a folder chain from the top down: each call settles the parent first, then makes its own
 * level.
 */
#include "platform/registry/make_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm::reg {

namespace {

bool fail(std::string* error, const std::string& what, const std::filesystem::path& path, int err) {
    if (error) *error = what + " \"" + path.string() + "\": " + std::strerror(err);
    return false;
}

}  // namespace

bool makeFolders(const std::filesystem::path& folder, mode_t mode, std::string* error) {
    // The parent of a relative name such as "a" is empty, meaning the current folder, so there is
    // nothing to make.
    if (folder.empty()) return true;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        return fail(error, "Not a folder:", folder, ENOTDIR);
    }
    std::filesystem::path parent = folder.parent_path();
    if (parent != folder && !makeFolders(parent, mode, error)) return false;
    // EEXIST is accepted because another process may create the folder between the stat and this
    // call.
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
        return fail(error, "Cannot create the folder", folder, errno);
    }
    return true;
}

}  // namespace qm::reg
