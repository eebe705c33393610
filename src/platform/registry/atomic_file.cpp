/*
 * Replaces a file through a temporary sibling and builds folder chains. Both functions report
 * failure through fail(), which fills the optional error text and returns false, so a failing step
 * can be returned in one expression. The temporary is written, synced and closed before the
 * rename, because the rename is what exposes the new bytes.
 */
#include "platform/registry/atomic_file.h"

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

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                           std::string* error) {
    std::filesystem::path folder = path.parent_path();
    // A bare file name has no parent, so the temporary goes in the current folder; rename cannot
    // cross file systems.
    if (folder.empty()) folder = ".";
    std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(error, "Cannot create a temporary file beside", path, errno);
    // Holds the first failure's errno, since the later close and unlink could overwrite it.
    int err = 0;
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return fail(error, "Cannot write", path, err);
    }
    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced here, so a folder that cannot be opened does not turn the
    // result into a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool makeFolders(const std::filesystem::path& folder, mode_t mode, std::string* error) {
    if (folder.empty()) return true;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        return fail(error, "Not a folder:", folder, ENOTDIR);
    }
    std::filesystem::path parent = folder.parent_path();
    // The root folder is its own parent, which ends the recursion there.
    if (parent != folder && !makeFolders(parent, mode, error)) return false;
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
        return fail(error, "Cannot create the folder", folder, errno);
    }
    return true;
}

}  // namespace qm::reg
