/*
 * Wraps the file system calls that the table code needs to swap files without losing data, and
 * turns their failures into TableError with the path and the system's reason. A swap depends on
 * order: sync the new file, rename it over the old one with replaceFile, then sync the folder so
 * that the new name lasts. removeQuietly ignores errors because PartialFile calls it from its
 * destructor, possibly while another exception is under way.
 */
#include "common/tables/table_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "common/tables/table_error.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/file_lock.h"
#include "platform/fs/fs.h"

namespace qm::common::tables::detail {
namespace {

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what, const std::string& why) {
    throw TableError(TableErrorKind::FileAccess, file, what + " " + file.string() + ": " + why);
}

}  // namespace

std::filesystem::path requireTable(const std::filesystem::path& folder, std::string_view fileName) {
    auto found = fs::findCaseBlind(folder, fileName);
    if (!found)
        throw dbf::DbfError(dbf::ErrorKind::NotFound, folder / fileName,
                            "table file not found: " + (folder / fileName).string());
    // The path carries the spelling found on disk, which may differ from fileName in letter case.
    return *found;
}

void removeAllNamed(const std::filesystem::path& folder, std::string_view name) {
    // Each pass removes one spelling; a folder cannot hold more spellings than entries.
    while (auto found = fs::findCaseBlind(folder, name)) {
        std::error_code ec;
        if (!std::filesystem::remove(*found, ec) || ec)
            fail(*found, "cannot delete", (ec ? ec.message() : "not removed") + fs::stickyFolderNote(*found));
    }
}

void removeQuietly(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

void copyPermissions(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    const auto perms = std::filesystem::status(from, ec).permissions();
    // The bits are replaced, not added to, so a table closed to other users does not get a copy
    // they can read.
    if (!ec) std::filesystem::permissions(to, perms, std::filesystem::perm_options::replace, ec);
    if (ec) fail(to, "cannot set the access rights of", ec.message());
    // The owner and group too, where this process may give them (a table of
    // a shared data folder stays writable by the others).
    struct stat st {};
    // Giving a file to another owner usually needs privileges, so a failure here is no error.
    if (::stat(from.c_str(), &st) != 0 || ::chown(to.c_str(), st.st_uid, st.st_gid) == 0) return;
    // An owner of -1 leaves the owner unchanged; a user may often still give a file to a group
    // they belong to.
    if (::chown(to.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0) {
        // The group could not be given either: the new file keeps this user's.
    }
}

void syncFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(file, "cannot open", std::strerror(errno));
    const int rc = ::fsync(fd);
    // Saved at once, because close may overwrite errno before the message is made.
    const int err = errno;
    ::close(fd);
    if (rc != 0) fail(file, "cannot write", std::strerror(err));
}

// A rename changes the folder and not the file, so syncing the file alone would not make the new
// name last.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(folder, "cannot open the folder", std::strerror(errno));
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) fail(folder, "cannot write the names of", std::strerror(err));
}

void linkOrCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::create_hard_link(from, to, ec);
    // A link shares the data and access rights of the original, so only the copy below has to set
    // and sync its own.
    if (!ec) return;
    std::string error;
    if (!fs::copyFile(from, to, false, &error)) fail(to, "cannot create", error);
    copyPermissions(from, to);
    syncFile(to);
}

// Both paths must lie on one file system, since rename does not move data between two.
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) fail(to, "cannot replace", ec.message());
}

}  // namespace qm::common::tables::detail
