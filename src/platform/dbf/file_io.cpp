/*
 * Wraps positioned reads and writes, flushes and byte-range locks on plain descriptors, and turns
 * their failures into DbfError. The locking has two sides that meet through the file itself: a
 * waiter in waitForLock() polls for the lock and watches the file's state at its path, while a
 * holder registered with noteLockHeld() has keepAlive() touch the file from inside readAt() and
 * writeAt(). A waiter gives up only when that state stands still for the stall limit. A descriptor
 * has to stay open from noteLockHeld() to noteLockDropped(), since keepAlive() uses the stored
 * number.
 */
#include "platform/dbf/file_io.h"

#include "platform/fs/file_lock.h"
#include "platform/fs/full_disk.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::dbf::detail {

void fail(ErrorKind kind, const std::filesystem::path& file, const std::string& what) {
    throw DbfError(kind, file, file.string() + ": " + what);
}

// Sorts `err` into the kinds callers branch on; what is not listed, a full disk included, stays
// Io. `err` comes as an argument because the calls made here may change errno before the message
// is built.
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
    // A full disk is marked for the next start.
    if (err == ENOSPC || err == EDQUOT) fs::noteFullDisk(file.has_parent_path() ? file.parent_path() : ".");
    fail(kind, file, what + ": " + errnoText(err, file));
}

std::string errnoText(int err, const std::filesystem::path& file) {
    // Why, where the system's word does not say it: another user's file of
    // a shared folder that an earlier version made for its owner only, a
    // folder whose sticky bit keeps another user's file.
    std::string note;
    if (err == EACCES) note = fs::sharedFileRefusalNote(file);
    else if (err == EPERM) note = fs::stickyFolderNote(file);
    return std::strerror(err) + note;
}

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
    // Without this test a self-move would close the descriptor and then lose its number.
    if (this != &o) {
        reset(o.fd_);
        o.fd_ = -1;
    }
    return *this;
}

FileHandle::~FileHandle() { reset(); }

// Takes ownership of `fd` and closes the one held before. Passing the number already held would
// close it and keep a dead descriptor.
void FileHandle::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

std::size_t readAt(int fd, void* buf, std::size_t size, std::uint64_t offset,
                   const std::filesystem::path& file) {
    // Reading changes neither length nor change time, so a lock holder that only reads for a while
    // would look stuck to waiters without this touch.
    keepAlive();
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    // pread may return less than asked: 60 of 100 bytes leads to a second call for 40 at offset +
    // 60. Only 0 ends the loop early, so a short count tells the caller that the file ended.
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
        // A write that does not fit the budget fails whole, with nothing written. With 10 bytes
        // left, a write of 6 leaves 4; a write of 5 then fails and sets the budget to 0, so a
        // later write of 3 fails as well.
        if (static_cast<std::uint64_t>(budget) < size) {
            g_writeBudget = 0;
            fail(ErrorKind::Io, file, std::string("write failed: ") + std::strerror(EIO));
        }
        g_writeBudget = budget - static_cast<std::int64_t>(size);
    }
    keepAlive();
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            // Kept before the message is built, as the string work may change errno.
            int err = errno;
            // A failed write is a disk fault, not a permission question.
            fail(ErrorKind::Io, file, std::string("write failed: ") + std::strerror(err));
        }
        done += static_cast<std::size_t>(n);
    }
}

namespace {
std::atomic<std::uint64_t> g_flushes{0};
}  // namespace

std::uint64_t flushCount() { return g_flushes.load(std::memory_order_relaxed); }

void syncData(int fd, const std::filesystem::path& file) {
    // Counted before the call, so a flush that fails is in the count too.
    g_flushes.fetch_add(1, std::memory_order_relaxed);
    if (::fdatasync(fd) != 0) throwErrno(errno, file, "cannot write the table to the disk");
}

void syncFolderOf(const std::filesystem::path& file) {
    g_flushes.fetch_add(1, std::memory_order_relaxed);
    const std::filesystem::path folder = file.parent_path();
    // A bare file name has an empty parent path, which stands for the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::uint64_t sizeOf(int fd, const std::filesystem::path& file) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throwErrno(errno, file, "cannot read the file's size");
    return static_cast<std::uint64_t>(st.st_size);
}

namespace {
// Tries once without waiting, and leaves errno set for the caller when it returns false. The lock
// belongs to the open file description, so closing some other descriptor opened separately on the
// same file does not drop it, as it would with classic POSIX record locks.
bool setLock(int fd, short type, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    // The open-file-description commands refuse a nonzero l_pid with EINVAL.
    fl.l_pid = 0;
    while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (errno == EINTR) continue;
        return false;
    }
    return true;
}
bool setLock(int fd, short type) { return setLock(fd, type, kWriterByte, 1); }

constexpr std::chrono::milliseconds kDefaultStallLimit{10000};
constexpr std::chrono::milliseconds kTellAfter{300};
constexpr std::chrono::milliseconds kTellEvery{100};
constexpr std::chrono::milliseconds kTouchEvery{1000};

std::atomic<std::int64_t> g_stallLimitMs{kDefaultStallLimit.count()};

std::mutex g_observerMutex;
std::function<void(const LockWait&)> g_observer;

void tell(LockWait::Stage stage, const std::filesystem::path& file, std::chrono::steady_clock::duration waited,
          LockWait::For waitingFor = LockWait::For::Writer, bool thisProgram = false) {
    std::function<void(const LockWait&)> observer;
    {
        std::lock_guard lock(g_observerMutex);
        // Copied under the mutex and called outside it, so an observer may itself call
        // setLockWaitObserver() without a deadlock.
        observer = g_observer;
    }
    if (!observer) return;
    try {
        observer(LockWait{stage, file, std::chrono::duration<double>(waited).count(), waitingFor, thisProgram});
    } catch (...) {
        // What the observer shows is no reason to fail a write.
    }
}

// What shows that the holder of a table's lock is at work: the file at the
// path (a new one after a rewrite), its length and its change time.
struct Progress {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t changedSec = 0;
    long changedNsec = 0;
    bool operator==(const Progress&) const = default;
};

Progress progressOf(const std::filesystem::path& file) {
    struct stat st {};
    // A path that cannot be read gives the all-zero state: the file vanishing counts as one
    // change, its staying away as none.
    if (::stat(file.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino, st.st_size, static_cast<std::int64_t>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec};
}

// The lock-holding descriptors of this process and when they were last touched.
std::mutex g_heldMutex;
std::vector<int> g_held;
// Mirrors g_held.size(), so that keepAlive() can return without taking the mutex when no lock is
// held.
std::atomic<int> g_heldCount{0};
std::atomic<std::int64_t> g_lastTouch{0};

// A forked child holds no locks of its own (the descriptors it inherits
// share their locks with the parent): it touches nothing.
void forgetHeldInChild() {
    g_held.clear();
    g_heldCount = 0;
}
// The variable exists only to register the handler during static initialization.
[[maybe_unused]] const int g_atFork = ::pthread_atfork(nullptr, nullptr, forgetHeldInChild);

// From the steady clock, so setting the system time neither delays nor hastens the touches.
std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void setLockStallLimit(std::chrono::milliseconds limit) {
    g_stallLimitMs = limit.count() > 0 ? limit.count() : kDefaultStallLimit.count();
}

std::chrono::milliseconds lockStallLimit() { return std::chrono::milliseconds(g_stallLimitMs.load()); }

bool tryLockFile(int fd) { return setLock(fd, F_WRLCK); }

void lockFile(int fd, const std::filesystem::path& file) {
    waitForLock(fd, F_WRLCK, kWriterByte, 1, file, "the file is in use (locked by another writer)");
}

WaitNotes::WaitNotes(const std::filesystem::path& file, LockWait::For waitingFor, bool thisProgram)
    : file_(file), for_(waitingFor), thisProgram_(thisProgram), begin_(std::chrono::steady_clock::now()),
      next_(begin_ + kTellAfter) {}

WaitNotes::~WaitNotes() {
    // Runs when waitForLock() throws as well, so an observer that was told of a start also hears
    // of the end.
    if (told_) tell(LockWait::Stage::Ended, file_, std::chrono::steady_clock::now() - begin_, for_, thisProgram_);
}

void WaitNotes::tick() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    tell(told_ ? LockWait::Stage::Waiting : LockWait::Stage::Started, file_, now - begin_, for_, thisProgram_);
    told_ = true;
    // Counted from now rather than from the last due time, so a late tick is not followed by a
    // burst.
    next_ = now + kTellEvery;
}

void waitForLock(int fd, short type, off_t start, off_t length, const std::filesystem::path& file,
                 const char* stalled, LockWait::For waitingFor) {
    using namespace std::chrono;
    if (setLock(fd, type, start, length)) return;
    // These two mean that another holder is in the way; any other errno will not go away by
    // waiting.
    if (errno != EAGAIN && errno != EACCES) throwErrno(errno, file, "cannot lock the file");
    const auto begin = steady_clock::now();
    auto lastProgress = begin;
    Progress seen = progressOf(file);
    auto pause = microseconds(200);
    WaitNotes notes(file, waitingFor, false);
    for (;;) {
        std::this_thread::sleep_for(pause);
        // The pauses run 200, 400, 800 microseconds and so on to 25600, then stay at 50000: a
        // short hold costs little delay, a long one little work.
        pause = std::min(pause * 2, microseconds(50000));
        if (setLock(fd, type, start, length)) return;
        const int err = errno;
        if (err != EAGAIN && err != EACCES) throwErrno(err, file, "cannot lock the file");
        const auto now = steady_clock::now();
        // Any change restarts the stall clock, so the wait as a whole has no upper limit. With a
        // limit of 10 s and the last change seen at 4 s, the wait fails at about 14 s.
        if (const Progress p = progressOf(file); !(p == seen)) {
            seen = p;
            lastProgress = now;
        }
        if (now - lastProgress >= milliseconds(g_stallLimitMs.load())) fail(ErrorKind::Locked, file, stalled);
        notes.tick();
    }
}

bool lockRange(int fd, short type, off_t start, off_t length) { return setLock(fd, type, start, length); }

void noteLockHeld(int fd) {
    std::lock_guard lock(g_heldMutex);
    g_held.push_back(fd);
    g_heldCount = static_cast<int>(g_held.size());
    // The first lock starts the clock afresh; taking the lock is no reason for an immediate touch.
    if (g_held.size() == 1) g_lastTouch = nowMs();
}

void noteLockDropped(int fd) {
    std::lock_guard lock(g_heldMutex);
    // Removes one entry, so a descriptor noted twice must be dropped twice; an unknown one is
    // ignored.
    if (auto it = std::find(g_held.begin(), g_held.end(), fd); it != g_held.end()) g_held.erase(it);
    g_heldCount = static_cast<int>(g_held.size());
}

void keepAlive() {
    if (g_heldCount.load(std::memory_order_relaxed) == 0) return;
    const std::int64_t now = nowMs();
    std::int64_t last = g_lastTouch.load(std::memory_order_relaxed);
    if (now - last < kTouchEvery.count()) return;
    // Of several threads that find the touch due, one wins the exchange and touches; the others go
    // on with their work.
    if (!g_lastTouch.compare_exchange_strong(last, now)) return;
    std::lock_guard lock(g_heldMutex);
    // A null time sets both file times to now, which also moves the change time that progressOf()
    // compares. Errors are ignored: a missed touch must not fail the read or write that called.
    for (int fd : g_held) ::futimens(fd, nullptr);
}

void unlockFile(int fd) { setLock(fd, F_UNLCK); }

}  // namespace qm::dbf::detail

namespace qm::dbf {

void setLockWaitObserver(std::function<void(const LockWait&)> observer) {
    // A tell() already under way holds its own copy, so the old observer may still be called once
    // after this returns.
    std::lock_guard lock(detail::g_observerMutex);
    detail::g_observer = std::move(observer);
}

}  // namespace qm::dbf

