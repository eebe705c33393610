/*
 * Gives each report run a folder of its own and clears away folders that dead runs left. A folder
 * is marked as in use by a flock on a file inside it, and the kernel drops that lock once the
 * run's process is gone. Making a folder first sweeps the parent, then creates the folder, locks a
 * file under a passing name and renames it to the name the sweep tests. The destructor deletes the
 * folder first and lets go of the lock last.
 */
#include "responses/report_work_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::responses {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kLockName = ".inuse";
constexpr auto kUnlockedAge = std::chrono::hours(1);

// LOCK_NB makes a lock held elsewhere fail at once, so a sweep is not held up by a running report.
// A call broken off by a signal is tried again. On failure errno is left as flock set it, and
// make() reports it.
bool lockWithoutWait(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace

stdfs::path reportWorkParent() {
    std::error_code ec;
    const stdfs::path temp = stdfs::temp_directory_path(ec);
    if (ec) throw NumberedError(75, "Path/File access error: no temporary folder for the report's work tables: " +
                                        ec.message());
    return temp;
}

int removeLeftReportFolders(const stdfs::path& temp) {
    int removed = 0;
    std::error_code ec;
    stdfs::directory_iterator it(temp, ec);
    if (ec) return 0;
    const std::string prefix = kReportWorkPrefix;
    for (const stdfs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        struct stat st {};
        // Only a folder of this user, never a link in its place.
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        const stdfs::path lockFile = entry.path() / kLockName;
        // With O_NOFOLLOW a link in the lock file's place fails with an error other than ENOENT,
        // so such a folder is left alone.
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        bool dead = false;
        if (fd >= 0) {
            dead = lockWithoutWait(fd);
        } else if (errno == ENOENT) {
            // A run makes its lock file right after its folder: a folder
            // without one is a run killed in between, or one just starting.
            const auto made = std::chrono::system_clock::from_time_t(st.st_mtime);
            // A folder last changed at 10:00 is spared at 10:40 and removed at 11:01.
            dead = std::chrono::system_clock::now() - made > kUnlockedAge;
        }
        if (dead) {
            std::error_code removeError;
            stdfs::remove_all(entry.path(), removeError);
            if (!removeError) ++removed;
        }
        // Closed after the removal: while the lock is held, another sweep running at the same time
        // passes this folder over.
        if (fd >= 0) ::close(fd);
    }
    return removed;
}

std::shared_ptr<ReportWorkFolder> ReportWorkFolder::make() {
    const stdfs::path parent = reportWorkParent();
    removeLeftReportFolders(parent);
    std::string pattern = fs::EndingSlash(parent.string());
    pattern += kReportWorkPrefix;
    pattern += "XXXXXX";
    // mkdtemp writes the chosen name over the six X's in pattern itself, so pattern is the
    // folder's real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw NumberedError(75, "Path/File access error: the report's work folder could not be made in " +
                                    parent.string() + ": " + std::strerror(errno));
    const stdfs::path folder(pattern);
    // The lock file gets its name only once it is held: a run that clears
    // left folders never finds this one's lock free.
    const stdfs::path taking = folder / ".taking";
    const int fd = ::open(taking.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || !lockWithoutWait(fd) || ::rename(taking.c_str(), (folder / kLockName).c_str()) != 0) {
        // Kept before the cleanup, because close and remove_all can overwrite errno.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        std::error_code ignored;
        stdfs::remove_all(folder, ignored);
        throw NumberedError(75, "Path/File access error: " + folder.string() + ": " + std::strerror(error));
    }
    // The constructor is private, which rules out make_shared. From here the object owns the
    // descriptor and closes it.
    return std::shared_ptr<ReportWorkFolder>(new ReportWorkFolder(folder, fd));
}

ReportWorkFolder::~ReportWorkFolder() {
    std::error_code ignored;
    // The lock is still held here. Once the lock file itself is deleted, the folder's fresh
    // modification time keeps a sweep away until the rest is gone.
    stdfs::remove_all(path_, ignored);
    if (lock_ >= 0) ::close(lock_);
}

}  // namespace qm::responses
