#include "platform/dbf/read_share.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/dbf/file_io.h"

namespace qm::dbf::detail {
namespace {

constexpr const char* kBeingChanged = "the file is in use (another workstation is changing it)";
constexpr const char* kBeingRead = "the file is in use (another workstation is reading it)";
constexpr const char* kChangedHere = "the file is in use (another window of this program is changing it)";
constexpr const char* kReadHere = "the file is in use (another window of this program is reading it)";

struct Share {
    FileHandle fd;  // the process's own descriptor for the file's locks
    bool writable = false;
    int handles = 0;
    int readers = 0;
    std::map<std::thread::id, int> readersOf;
    int exclusive = 0;
    std::thread::id exclusiveBy;
    int wanting = 0;  // threads waiting to take it exclusively: no new read starts meanwhile
    bool taking = false;  // a thread is taking the file's lock for the process
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::map<std::pair<std::uint64_t, std::uint64_t>, Share> g_shares;

// A forked child holds no file of its own: the descriptors it inherits
// share their locks with the parent, and its threads are not the parent's.
void forgetSharesInChild() {
    new (&g_mutex) std::mutex;
    new (&g_changed) std::condition_variable;
    g_shares.clear();
}
[[maybe_unused]] const int g_atFork = ::pthread_atfork(nullptr, nullptr, forgetSharesInChild);

using Key = std::pair<std::uint64_t, std::uint64_t>;
Key keyOf(dev_t dev, ino_t ino) { return {std::uint64_t(dev), std::uint64_t(ino)}; }

void dropIfIdle(const Key& key) {
    const auto it = g_shares.find(key);
    if (it == g_shares.end()) return;
    const Share& s = it->second;
    if (s.handles == 0 && s.readers == 0 && s.exclusive == 0 && !s.taking && s.wanting == 0) g_shares.erase(it);
}

// The share's descriptor, opened anew on the file `fd` holds (not on the
// path, which may name another file by now); for writing when `write`.
int lockDescriptor(Share& s, dev_t dev, ino_t ino, int fd, const std::filesystem::path& file, bool write) {
    if (s.fd.valid() && (s.writable || !write)) return s.fd.fd();
    if (s.fd.valid() && s.readers > 0) fail(ErrorKind::Locked, file, "the table is open for reading only");
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int got = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
    bool writable = got >= 0;
    if (got < 0 && !write) got = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (got < 0 && errno == ENOENT) {
        // No /proc: the path, when it still names the file.
        got = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        writable = got >= 0;
        if (got < 0 && !write) got = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (got >= 0 && (::fstat(got, &st) != 0 || st.st_dev != dev || st.st_ino != ino)) {
            ::close(got);
            fail(ErrorKind::Locked, file, "the table file was replaced while it was being locked");
        }
    }
    if (got < 0) throwErrno(errno, file, "cannot lock the table");
    s.fd.reset(got);
    s.writable = writable;
    return got;
}

int othersReading(const Share& s, std::thread::id me) {
    const auto mine = s.readersOf.find(me);
    return s.readers - (mine == s.readersOf.end() ? 0 : mine->second);
}

// Waits on the process's condition until `ready` holds, for the stall limit
// at most; throws Locked with `why` then. The wait is told to the lock-wait
// observer as other waits are (without the process's lock held).
template <class Ready>
void waitInProcess(std::unique_lock<std::mutex>& lock, const std::filesystem::path& file, const char* why,
                   LockWait::For waitingFor, Ready ready) {
    if (ready()) return;
    const auto limit = std::chrono::steady_clock::now() + lockStallLimit();
    std::optional<WaitNotes> notes;
    for (;;) {
        if (g_changed.wait_for(lock, std::chrono::milliseconds(50), ready)) {
            if (!notes) return;
            // Ended is told without the lock; then `ready` is asked again.
            lock.unlock();
            notes.reset();
            lock.lock();
            continue;
        }
        const bool stalled = std::chrono::steady_clock::now() >= limit;
        lock.unlock();
        if (stalled) {
            notes.reset();
            lock.lock();
            fail(ErrorKind::Locked, file, why);
        }
        if (!notes) notes.emplace(file, waitingFor, true);
        notes->tick();
        lock.lock();
    }
}

}  // namespace

void attachShare(dev_t dev, ino_t ino) {
    std::lock_guard lock(g_mutex);
    ++g_shares[keyOf(dev, ino)].handles;
}

void detachShare(dev_t dev, ino_t ino) {
    std::lock_guard lock(g_mutex);
    const Key key = keyOf(dev, ino);
    const auto it = g_shares.find(key);
    if (it == g_shares.end()) return;
    --it->second.handles;
    dropIfIdle(key);
}

void beginShared(dev_t dev, ino_t ino, int fd, const std::filesystem::path& file) {
    const Key key = keyOf(dev, ino);
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(g_mutex);
    Share* s = &g_shares[key];
    // A thread waiting to change the file goes first: a reader that reads
    // statement after statement (a window's fill) does not keep it out.
    waitInProcess(lock, file, kChangedHere, LockWait::For::Writer, [&] {
        s = &g_shares[key];
        return !s->taking && (s->exclusive == 0 || s->exclusiveBy == me) &&
               (s->wanting == 0 || s->readersOf.count(me) > 0);
    });
    if (s->readers == 0 && s->exclusive == 0) {
        const int lf = lockDescriptor(*s, dev, ino, fd, file, false);
        s->taking = true;
        lock.unlock();
        try {
            // Through the pending byte, which a writer about to change
            // records holds: a reader does not slip in before it.
            waitForLock(lf, F_RDLCK, kPendingByte, 2, file, kBeingChanged, LockWait::For::Writer);
            lockRange(lf, F_UNLCK, kPendingByte, 1);
        } catch (...) {
            lock.lock();
            g_shares[key].taking = false;
            g_changed.notify_all();
            dropIfIdle(key);
            throw;
        }
        lock.lock();
        s = &g_shares[key];
        s->taking = false;
        g_changed.notify_all();
    }
    ++s->readers;
    ++s->readersOf[me];
}

void endShared(dev_t dev, ino_t ino) {
    const Key key = keyOf(dev, ino);
    std::lock_guard lock(g_mutex);
    const auto it = g_shares.find(key);
    if (it == g_shares.end() || it->second.readers == 0) return;
    Share& s = it->second;
    --s.readers;
    if (const auto mine = s.readersOf.find(std::this_thread::get_id()); mine != s.readersOf.end())
        if (--mine->second == 0) s.readersOf.erase(mine);
    if (s.readers == 0 && s.exclusive == 0 && s.fd.valid()) lockRange(s.fd.fd(), F_UNLCK, kSharedByte, 1);
    g_changed.notify_all();
    dropIfIdle(key);
}

void beginExclusive(dev_t dev, ino_t ino, int fd, const std::filesystem::path& file) {
    const Key key = keyOf(dev, ino);
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(g_mutex);
    Share* s = &g_shares[key];
    if (s->exclusive > 0 && s->exclusiveBy == me) {
        ++s->exclusive;
        return;
    }
    // The other threads of this process first: their reads end, and none
    // starts while the records change.
    ++s->wanting;
    try {
        waitInProcess(lock, file, kReadHere, LockWait::For::Reader, [&] {
            s = &g_shares[key];
            return !s->taking && s->exclusive == 0 && othersReading(*s, me) == 0;
        });
    } catch (...) {
        --g_shares[key].wanting;
        g_changed.notify_all();
        dropIfIdle(key);
        throw;
    }
    s = &g_shares[key];
    --s->wanting;
    int lf = -1;
    try {
        lf = lockDescriptor(*s, dev, ino, fd, file, true);
    } catch (...) {
        dropIfIdle(key);
        throw;
    }
    s->exclusive = 1;
    s->exclusiveBy = me;
    s->taking = true;
    lock.unlock();
    bool pending = false;
    try {
        waitForLock(lf, F_WRLCK, kPendingByte, 1, file, kBeingChanged);
        pending = true;
        waitForLock(lf, F_WRLCK, kSharedByte, 1, file, kBeingRead, LockWait::For::Reader);
    } catch (...) {
        if (pending) lockRange(lf, F_UNLCK, kPendingByte, 1);
        lock.lock();
        s = &g_shares[key];
        // A read of this thread keeps its shared lock.
        if (s->readers > 0) lockRange(lf, F_RDLCK, kSharedByte, 1);
        s->exclusive = 0;
        s->taking = false;
        g_changed.notify_all();
        dropIfIdle(key);
        throw;
    }
    lock.lock();
    g_shares[key].taking = false;
}

void endExclusive(dev_t dev, ino_t ino) {
    const Key key = keyOf(dev, ino);
    std::lock_guard lock(g_mutex);
    const auto it = g_shares.find(key);
    if (it == g_shares.end() || it->second.exclusive == 0) return;
    Share& s = it->second;
    if (--s.exclusive > 0) return;
    if (s.fd.valid()) {
        // Back to shared while this thread still reads the file.
        lockRange(s.fd.fd(), s.readers > 0 ? F_RDLCK : F_UNLCK, kSharedByte, 1);
        lockRange(s.fd.fd(), F_UNLCK, kPendingByte, 1);
    }
    g_changed.notify_all();
    dropIfIdle(key);
}

}  // namespace qm::dbf::detail
