#include "platform/dbf/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::dbf::detail {

void fail(ErrorKind kind, const std::filesystem::path& file, const std::string& what) {
    throw DbfError(kind, file, file.string() + ": " + what);
}

void throwErrno(int err, const std::filesystem::path& file, const std::string& what) {
    ErrorKind kind = ErrorKind::Io;
    switch (err) {
    case ENOENT:
    case ENOTDIR: kind = ErrorKind::NotFound; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EAGAIN:
    case ETXTBSY: kind = ErrorKind::Locked; break;
    case EEXIST: kind = ErrorKind::Exists; break;
    default: break;
    }
    fail(kind, file, what + ": " + std::strerror(err));
}

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
    if (this != &o) {
        reset(o.fd_);
        o.fd_ = -1;
    }
    return *this;
}

FileHandle::~FileHandle() { reset(); }

void FileHandle::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

std::size_t readAt(int fd, void* buf, std::size_t size, std::uint64_t offset,
                   const std::filesystem::path& file) {
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno, file, "read failed");
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

namespace {
// Bytes writeAt may still write before it fails on purpose; -1: no limit.
std::atomic<std::int64_t> g_writeBudget{-1};
}  // namespace

void failWritesAfter(std::uint64_t bytes) { g_writeBudget = static_cast<std::int64_t>(bytes); }
void stopFailingWrites() { g_writeBudget = -1; }

void writeAt(int fd, const void* buf, std::size_t size, std::uint64_t offset,
             const std::filesystem::path& file) {
    if (const std::int64_t budget = g_writeBudget.load(); budget >= 0) {
        if (static_cast<std::uint64_t>(budget) < size) {
            g_writeBudget = 0;
            fail(ErrorKind::Io, file, std::string("write failed: ") + std::strerror(EIO));
        }
        g_writeBudget = budget - static_cast<std::int64_t>(size);
    }
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            // A failed write is a disk fault, not a permission question.
            fail(ErrorKind::Io, file, std::string("write failed: ") + std::strerror(err));
        }
        done += static_cast<std::size_t>(n);
    }
}

std::uint64_t sizeOf(int fd, const std::filesystem::path& file) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throwErrno(errno, file, "cannot read the file's size");
    return static_cast<std::uint64_t>(st.st_size);
}

namespace {
bool setLock(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    fl.l_pid = 0;
    while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (errno == EINTR) continue;
        return false;
    }
    return true;
}
}  // namespace

void lockFile(int fd, const std::filesystem::path& file) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(5);
    auto pause = microseconds(200);
    for (;;) {
        if (setLock(fd, F_WRLCK)) return;
        int err = errno;
        if (err != EAGAIN && err != EACCES) throwErrno(err, file, "cannot lock the file");
        if (steady_clock::now() >= deadline)
            fail(ErrorKind::Locked, file, "the file is in use (locked by another writer)");
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, microseconds(50000));
    }
}

void unlockFile(int fd) { setLock(fd, F_UNLCK); }

}  // namespace qm::dbf::detail
