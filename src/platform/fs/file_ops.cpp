// Copy, move, rename and remove single files; create folders; size and time.
// Source and target names are looked up case-blind, so "carrier.dbf" reaches
// CARRIER.DBF and an overwrite replaces the file that is there.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/fs/detail.h"
#include "platform/fs/fs.h"

namespace stdfs = std::filesystem;

namespace qm::fs {

using detail::errorText;
using detail::fail;

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { int fd = fd_; fd_ = -1; return fd; }
private:
    int fd_;
};

// Copies the bytes, mode and last-write time of `src` to a new file `dst`
// (with `ownerOnly` the copy is private to its folder's workstations
// whatever the source's mode). With overwrite=false an existing `dst` is
// left alone and the copy fails. The copy's bytes reach the disk before its
// name, and its name before the call returns.
bool copyResolved(const stdfs::path& src, const stdfs::path& dst, bool overwrite,
                  std::string* error, bool ownerOnly = false) {
    Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return fail(error, errorText("Cannot copy", src, dst, errno));
    struct stat st;
    if (::fstat(in.get(), &st) != 0) return fail(error, errorText("Cannot copy", src, dst, errno));
    if (S_ISDIR(st.st_mode)) return fail(error, errorText("Cannot copy", src, dst, EISDIR));
    if (!S_ISREG(st.st_mode))
        return fail(error, "Cannot copy \"" + src.string() + "\": not a regular file");
    if (detail::sameFile(src, dst))
        return fail(error, "Cannot copy \"" + src.string() + "\" to \"" + dst.string() +
                               "\": it is the same file");
    if (!overwrite && detail::present(dst))
        return fail(error, errorText("Cannot copy", src, dst, EEXIST));

    stdfs::path temp;
    Fd out(detail::createTempBeside(dst, 0600, &temp));
    if (out.get() < 0) return fail(error, errorText("Cannot copy", src, dst, errno));
    auto abandon = [&](int err) {
        ::unlink(temp.c_str());
        return fail(error, errorText("Cannot copy", src, dst, err));
    };

    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        if (n == 0) break;
        if (int err = detail::writeAll(out.get(), buf, static_cast<std::size_t>(n))) return abandon(err);
    }
    if (!ownerOnly) {
        ::fchmod(out.get(), st.st_mode & 07777);
        shareWithFolder(out.get(), detail::folderOf(dst));
    }
    else if (const int err = givePrivateAccess(out.get(), detail::folderOf(dst))) return abandon(err);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    if (::fsync(out.get()) != 0) return abandon(errno);

    // The temporary file stays open (its lock held) until it has its name.
    const int err = overwrite ? (::rename(temp.c_str(), dst.c_str()) == 0 ? 0 : errno)
                              : detail::renameNoReplace(temp, dst);
    if (err) return abandon(err);
    ::close(out.release());  // flushed: nothing is left for close to report
    syncFolder(detail::folderOf(dst));
    return true;
}

// Flushes the names of both folders of a move that renamed.
bool renamed(const stdfs::path& from, const stdfs::path& to) {
    const stdfs::path a = detail::folderOf(from), b = detail::folderOf(to);
    syncFolder(b);
    if (a != b) syncFolder(a);
    return true;
}

// Flushes the bytes of the file at `path` before it takes another name: a
// power cut that keeps the new name never keeps it without the bytes (a file
// written without a flush and renamed into place, over a file or not). A
// file this user may not open, and anything but a plain file, is left as it
// is. 0 or the errno of the flush that failed.
int flushBeforeRename(const stdfs::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

bool moveOrRename(const char* verb, const stdfs::path& from, const stdfs::path& to, bool overwrite,
                  std::string* error, bool flush = true) {
    // The new names are flushed unless the file is a run's work file.
    const auto named = [flush](const stdfs::path& a, const stdfs::path& b) { return flush ? renamed(a, b) : true; };
    const stdfs::path src = resolveCaseBlind(from);
    if (!detail::present(src)) return fail(error, errorText(verb, from, to, ENOENT));
    if (flush)
        if (const int err = flushBeforeRename(src)) return fail(error, errorText(verb, src, to, err));
    const stdfs::path dst = resolveCaseBlind(to);

    // The target is the source itself (e.g. a change of letter case only).
    if (detail::present(dst) && detail::sameFile(src, dst)) {
        if (::rename(src.c_str(), to.c_str()) != 0) return fail(error, errorText(verb, src, to, errno));
        return named(src, to);
    }

    const int err = overwrite ? (::rename(src.c_str(), dst.c_str()) == 0 ? 0 : errno)
                              : detail::renameNoReplace(src, dst);
    if (err == 0) return named(src, dst);
    if (err != EXDEV) return fail(error, errorText(verb, src, dst, err));

    // Another file system: copy, then remove the original.
    if (!copyResolved(src, dst, overwrite, error)) return false;
    if (::unlink(src.c_str()) != 0)
        return fail(error, "Copied \"" + src.string() + "\" to \"" + dst.string() +
                               "\" but cannot remove the original: " +
                               detail::reason(errno));
    syncFolder(detail::folderOf(src));
    return true;
}

// A folder made inside a folder shared with a group is shared the same way:
// it takes that group, which may write in it, and the parent's group-id bit,
// so the other workstations of the data folder can make and change files in
// it. A user who is not a member of the group keeps the folder as made.
void shareLikeParent(const stdfs::path& folder, const stdfs::path& parent, bool groupId = false) {
    const PrivateAccess access = privateAccessIn(parent);
    if (access.group == static_cast<gid_t>(-1)) return;
    struct stat above {}, made {};
    if (::stat(parent.empty() ? "." : parent.c_str(), &above) != 0 || ::stat(folder.c_str(), &made) != 0) return;
    if (made.st_gid != access.group && ::chown(folder.c_str(), static_cast<uid_t>(-1), access.group) != 0) return;
    const mode_t mode = (made.st_mode & 07777) | S_IRWXG | (above.st_mode & S_ISGID) | (groupId ? S_ISGID : 0);
    if (mode != (made.st_mode & 07777) || made.st_gid != access.group) ::chmod(folder.c_str(), mode);
}

}  // namespace

bool copyFile(const stdfs::path& from, const stdfs::path& to, bool overwrite, std::string* error) {
    return copyResolved(resolveCaseBlind(from), resolveCaseBlind(to), overwrite, error);
}

bool copyFileOwnerOnly(const stdfs::path& from, const stdfs::path& to, bool overwrite, std::string* error) {
    return copyResolved(resolveCaseBlind(from), resolveCaseBlind(to), overwrite, error, /*ownerOnly=*/true);
}

bool moveFile(const stdfs::path& from, const stdfs::path& to, bool overwrite, std::string* error) {
    return moveOrRename("Cannot move", from, to, overwrite, error);
}

bool renameFile(const stdfs::path& from, const stdfs::path& to, std::string* error) {
    return moveOrRename("Cannot rename", from, to, false, error);
}

bool moveWorkFile(const stdfs::path& from, const stdfs::path& to, std::string* error) {
    return moveOrRename("Cannot move", from, to, false, error, /*flush=*/false);
}

bool removeFile(const stdfs::path& path, std::string* error) {
    const stdfs::path target = resolveCaseBlind(path);
    if (::unlink(target.c_str()) != 0) return fail(error, errorText("Cannot remove", target, errno));
    // The removal is on the disk before whatever counts on it (a run's end
    // after its working copy went): a power cut never brings the file back.
    syncFolder(detail::folderOf(target));
    return true;
}

bool makeOwnerOnly(const stdfs::path& path, std::string* error) {
    const stdfs::path target = resolveCaseBlind(path);
    Fd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return fail(error, errorText("Cannot restrict access to", target, errno));
    if (st.st_uid == ::geteuid() || ::geteuid() == 0) {
        if (const int err = givePrivateAccess(fd.get(), detail::folderOf(target)))
            return fail(error, errorText("Cannot restrict access to", target, err));
        return true;
    }
    // Another user's file, which this user may read: a private copy of it
    // takes its name.
    if (!S_ISREG(st.st_mode)) return fail(error, errorText("Cannot restrict access to", target, EPERM));
    return copyResolved(target, target.parent_path() / (".qm-own-" + target.filename().string()), true, error,
                        true) &&
           moveOrRename("Cannot restrict access to", target.parent_path() / (".qm-own-" + target.filename().string()),
                        target, true, error);
}

void shareFolderLikeParent(const stdfs::path& folder, bool groupId) {
    shareLikeParent(folder, folder.parent_path(), groupId);
}

bool makeFolders(const stdfs::path& path, std::string* error) {
    if (path.empty()) return fail(error, errorText("Cannot create folder", path, ENOENT));
    // Each step reuses a folder that differs only in letter case.
    stdfs::path built;
    for (const auto& part : path) {
        const std::string name = part.string();
        if (built.empty() && path.has_root_directory()) {
            built = part;
            continue;
        }
        if (name.empty() || name == "." || name == "..") {
            built /= part;
            continue;
        }
        if (auto found = findCaseBlind(built, name)) {
            built = *found;
            struct stat st;
            if (::stat(built.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
            return fail(error, errorText("Cannot create folder", path, ENOTDIR));
        }
        const stdfs::path parent = built;
        built /= part;
        if (::mkdir(built.c_str(), 0777) != 0) {
            if (errno != EEXIST) return fail(error, errorText("Cannot create folder", path, errno));
            continue;
        }
        shareLikeParent(built, parent);
        // The new folder's name is on the disk before anything is put in it:
        // a file flushed into it is not lost with it to a power cut.
        syncFolder(parent);
    }
    return true;
}

int removeDeadTemporaries(const stdfs::path& folder) {
    std::vector<stdfs::path> candidates;
    std::error_code ec;
    for (auto it = stdfs::directory_iterator(folder, ec); !ec && it != stdfs::directory_iterator(); it.increment(ec))
        if (detail::isTempName(it->path().filename().string())) candidates.push_back(it->path());
    int removed = 0;
    for (const stdfs::path& temp : candidates) {
        Fd fd(::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat held {}, named {};
        if (fd.get() < 0 || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
        // Its writer holds the lock until the file has its final name.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        // Still the file that was locked at that name (a writer that just
        // finished renamed it away).
        if (::lstat(temp.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
            continue;
        if (::unlink(temp.c_str()) == 0) ++removed;
    }
    if (removed > 0) syncFolder(folder);
    return removed;
}

std::optional<std::uintmax_t> fileSize(const stdfs::path& path) {
    struct stat st;
    if (::stat(resolveCaseBlind(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uintmax_t>(st.st_size);
}

std::optional<std::chrono::system_clock::time_point> lastWriteTime(const stdfs::path& path) {
    struct stat st;
    if (::stat(resolveCaseBlind(path).c_str(), &st) != 0) return std::nullopt;
    const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

}  // namespace qm::fs
