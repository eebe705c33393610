// Whole-file reads and writes of bytes. Names are looked up case-blind, so a
// write replaces the file that is there whatever its letter case.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/detail.h"
#include "platform/fs/exclusive_create.h"
#include "platform/fs/fs.h"
#include "platform/fs/link_target.h"

namespace stdfs = std::filesystem;

namespace qm::fs {

using detail::errorText;
using detail::fail;

namespace {

// The file's bytes; nothing when it cannot be read. `absent` (when given) is
// set when the failure was that the file is not there.
std::optional<std::string> readWhole(const stdfs::path& path, std::string* error, bool* absent) {
    const stdfs::path target = resolveCaseBlind(path);
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (absent) *absent = errno == ENOENT;
        fail(error, errorText("Cannot read", target, errno));
        return std::nullopt;
    }
    std::string bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            fail(error, errorText("Cannot read", target, err));
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

std::optional<std::string> readFile(const stdfs::path& path, std::string* error) {
    return readWhole(path, error, nullptr);
}

std::optional<std::string> readFileIfThere(const stdfs::path& path, std::string* error) {
    bool absent = false;
    std::optional<std::string> bytes = readWhole(path, error, &absent);
    if (!bytes && absent) return std::string();
    return bytes;
}

namespace {

// How a file written anew gets its rights.
struct NewRights {
    enum class Kind { Umask, Exact, Private } kind = Kind::Umask;
    mode_t mode = 0;
};

// The temporary file beside `target` takes the bytes and is renamed over it,
// flushed before its name and its name after.
bool replaceThroughTemp(const stdfs::path& target, std::string_view bytes, NewRights rights, std::string* error) {
    stdfs::path temp;
    const int fd = detail::createTempBeside(target, rights.kind == NewRights::Kind::Umask ? 0666 : 0600, &temp);
    if (fd < 0) return fail(error, errorText("Cannot write", target, errno));
    auto abandon = [&](int err) {
        ::unlink(temp.c_str());
        return fail(error, errorText("Cannot write", target, err));
    };
    int err = 0;
    if (rights.kind == NewRights::Kind::Exact && ::fchmod(fd, rights.mode) != 0) err = errno;
    if (rights.kind == NewRights::Kind::Private) err = givePrivateAccess(fd, detail::folderOf(target));
    else if (!err) shareWithFolder(fd, detail::folderOf(target));
    if (!err) err = detail::writeAll(fd, bytes.data(), bytes.size());
    if (!err && ::fsync(fd) != 0) err = errno;
    // The temporary file stays open (its lock held) until it has its name.
    if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    ::close(fd);  // flushed: nothing is left for close to report
    if (err) return abandon(err);
    syncFolder(detail::folderOf(target));
    return true;
}

}  // namespace

bool writeFile(const stdfs::path& path, std::string_view bytes, bool ownerOnly, std::string* error) {
    const stdfs::path target = resolveCaseBlind(path);
    // A replaced file keeps its mode unless the new one must be owner-only.
    // A symbolic link at the target is replaced by the new file.
    struct stat st;
    const bool replacing = ::stat(target.c_str(), &st) == 0;
    if (replacing && S_ISDIR(st.st_mode)) return fail(error, errorText("Cannot write", target, EISDIR));
    NewRights rights;
    if (ownerOnly)
        rights.kind = NewRights::Kind::Private;
    else if (replacing)
        rights = {NewRights::Kind::Exact, static_cast<mode_t>(st.st_mode & 07777)};
    return replaceThroughTemp(target, bytes, rights, error);
}

int createFileWhole(const stdfs::path& path, std::string_view bytes, bool ownerOnly, std::string* error) {
    stdfs::path temp;
    const int fd = detail::createTempBeside(path, ownerOnly ? 0600 : 0666, &temp);
    if (fd < 0) {
        fail(error, errorText("Cannot write", path, errno));
        return -1;
    }
    int err = 0;
    if (ownerOnly)
        err = givePrivateAccess(fd, detail::folderOf(path));
    else
        shareWithFolder(fd, detail::folderOf(path));
    if (!err) err = detail::writeAll(fd, bytes.data(), bytes.size());
    if (!err && ::fsync(fd) != 0) err = errno;
    // The temporary file keeps its lock until it has its name (or goes).
    bool taken = false;
    bool renamed = false;
    if (!err && ::link(temp.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) {
            taken = true;
        } else if (errno == EPERM || errno == ENOTSUP || errno == ENOSYS) {
            // A file system without hard links: made by a rename where no
            // file is (two programs at the same moment may then both make it).
            struct stat st;
            if (::lstat(path.c_str(), &st) == 0)
                taken = true;
            else if (::rename(temp.c_str(), path.c_str()) == 0)
                renamed = true;
            else
                err = errno;
        } else {
            err = errno;
        }
    }
    if (!renamed) ::unlink(temp.c_str());
    ::close(fd);
    if (err) {
        fail(error, errorText("Cannot write", path, err));
        return -1;
    }
    if (taken) return 0;
    syncFolder(detail::folderOf(path));
    return 1;
}

std::optional<stdfs::path> linkTarget(const stdfs::path& path, std::string* error) {
    stdfs::path target = path;
    std::error_code ec;
    for (int hops = 0; stdfs::is_symlink(stdfs::symlink_status(target, ec)); ++hops) {
        if (hops == 40) {
            fail(error, errorText("Cannot write", path, ELOOP));
            return std::nullopt;
        }
        const stdfs::path next = stdfs::read_symlink(target, ec);
        if (ec) {
            fail(error, errorText("Cannot write", path, ec.value()));
            return std::nullopt;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

bool replaceFile(const stdfs::path& path, std::string_view bytes, mode_t mode, std::string* error) {
    return replaceThroughTemp(path, bytes, {NewRights::Kind::Exact, mode}, error);
}

bool appendFile(const stdfs::path& path, std::string_view bytes, bool ownerOnly, std::string* error) {
    const stdfs::path target = resolveCaseBlind(path);
    const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd < 0) return fail(error, errorText("Cannot append to", target, errno));
    // A file of this user's is given its rights: private ones each time, the
    // folder's group's when it is new (still empty).
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) {
        if (ownerOnly)
            givePrivateAccess(fd, detail::folderOf(target));
        else if (st.st_size == 0)
            shareWithFolder(fd, detail::folderOf(target));
    }
    int err = detail::writeAll(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 && !err) err = errno;
    if (err) return fail(error, errorText("Cannot append to", target, err));
    return true;
}

bool appendFile(const stdfs::path& path, std::string_view bytes, std::string* error) {
    return appendFile(path, bytes, false, error);
}

}  // namespace qm::fs
