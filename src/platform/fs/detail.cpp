/*
 * Wraps the system calls for creating a locked temporary beside its target, writing data, renaming
 * without overwriting and wording errors. Functions returning int give 0 or an errno value, except
 * createTempBeside(), which gives a descriptor, or -1 with errno set. Temporary names are a
 * prefix, 16 hex digits and a suffix; isTempName() tests for that form, so the two must change
 * together. The lock belongs to the open descriptor, so closing it gives up the sign that the
 * writer is still there.
 */
#include "platform/fs/detail.h"
#include "platform/fs/full_disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace qm::fs::detail {

std::string reason(int err) {
    char buf[256];
    // This variant may return a fixed string and leave buf untouched, so the returned pointer is
    // what counts.
    const char* text = strerror_r(err, buf, sizeof buf);  // GNU variant
    return text ? std::string(text) : "error " + std::to_string(err);
}

namespace {

std::string randomSuffix() {
    static std::atomic<unsigned long long> counter{std::random_device{}()};
    // Each thread has its own generator and needs no lock for it; the counter is shared and
    // therefore atomic.
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    const unsigned long long value = gen() ^ (counter.fetch_add(0x9E3779B97F4A7C15ULL));
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", value);
    return buf;
}
}  // namespace

std::string errorText(std::string_view what, const std::filesystem::path& path, int err) {
    // Wording an error has a side effect: a full disk or an exhausted quota is also noted for the
    // folder concerned.
    if (err == ENOSPC || err == EDQUOT) noteFullDisk(folderOf(path));
    return std::string(what) + " \"" + path.string() + "\": " + reason(err);
}

std::string errorText(std::string_view what, const std::filesystem::path& from,
                      const std::filesystem::path& to, int err) {
    // The target's folder is noted, since that is where the space was needed.
    if (err == ENOSPC || err == EDQUOT) noteFullDisk(folderOf(to));
    return std::string(what) + " \"" + from.string() + "\" to \"" + to.string() + "\": " + reason(err);
}

// Sets *temp only on success. The temporary shares the target's folder, so a later rename stays
// within one folder; a target without a folder part gives a bare name in the current one.
int createTempBeside(const std::filesystem::path& target, mode_t mode, std::filesystem::path* temp) {
    const std::filesystem::path folder = target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = folder / (std::string(kTempPrefix) + randomSuffix() + kTempSuffix);
        // O_EXCL refuses a name that already exists, so a file belonging to another writer is
        // never opened here.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            // Held while the file is written and renamed: a lock another
            // program can take marks a temporary whose writer is gone.
            // Another program's clean-up may come between the making and the
            // lock: holding the lock, it removes the file; then another name
            // is taken.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int err = errno;
                ::close(fd);
                if (err == EWOULDBLOCK) continue;  // the clean-up has it
                ::unlink(candidate.c_str());
                errno = err;
                return -1;
            }
            // Compares the file behind the descriptor with the one now under the name. Had a
            // clean-up removed the file and closed it before flock(), the lock would succeed on a
            // file without a name, and data written there would be lost.
            struct stat made {}, named {};
            int err = ::fstat(fd, &made) != 0 ? errno : 0;
            if (!err && ::lstat(candidate.c_str(), &named) != 0) err = errno;
            if (err || made.st_dev != named.st_dev || made.st_ino != named.st_ino) {
                ::close(fd);
                if (!err || err == ENOENT) continue;  // removed before the lock was taken
                errno = err;
                return -1;
            }
            *temp = std::move(candidate);
            return fd;
        }
        // Only a name already in use is worth another try; other failures would meet the next name
        // too.
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // write() may take less than asked: of 10 bytes it may accept 4, and the loop goes on with
        // the remaining 6.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These three mean the flag is not supported here. Other errors, EEXIST among them, are final
    // answers.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // The file system cannot refuse atomically: check, then rename.
    if (present(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    // A bare "a.txt" gives ".", because an empty path cannot be opened as a folder.
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

bool present(const std::filesystem::path& path) {
    struct stat st;
    // lstat() does not follow links, so a link whose target is gone still counts as present.
    return ::lstat(path.c_str(), &st) == 0;
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa, sb;
    // stat() follows links, so a link and its target are the same file, as are two hard links; a
    // path that cannot be examined matches nothing.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace qm::fs::detail

namespace qm::fs::detail {

bool isTempName(std::string_view name) {
    const std::string_view prefix = kTempPrefix, suffix = kTempSuffix;
    // The exact length comes first, which keeps the substr() positions below within the name.
    if (name.size() != prefix.size() + 16 + suffix.size()) return false;
    if (name.substr(0, prefix.size()) != prefix || name.substr(name.size() - suffix.size()) != suffix) return false;
    // Lower-case digits only, as randomSuffix() writes them; a name with "A" in this part is not
    // taken for a temporary.
    for (char c : name.substr(prefix.size(), 16))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace qm::fs::detail
