// Small POSIX file helpers for the table codec: an owned descriptor, whole
// reads and writes at an offset, and the write lock a table's writers share.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/dbf/dbf.h"
#include "platform/ascii.h"

namespace qm::dbf::detail {

// Throws a DbfError naming `file`; the kind follows errno (ENOENT NotFound,
// EACCES/EPERM/EROFS/EAGAIN Locked, EEXIST Exists, else Io).
[[noreturn]] void throwErrno(int err, const std::filesystem::path& file, const std::string& what);
[[noreturn]] void fail(ErrorKind kind, const std::filesystem::path& file, const std::string& what);
// The system's word for `err` on `file`, with the why it leaves out (another
// user's file of a shared folder, a sticky folder), as throwErrno tells it.
std::string errnoText(int err, const std::filesystem::path& file);

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    FileHandle& operator=(FileHandle&& o) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Reads up to `size` bytes at `offset`, stopping early only at end of file;
// returns the number read.
std::size_t readAt(int fd, void* buf, std::size_t size, std::uint64_t offset,
                   const std::filesystem::path& file);
void writeAt(int fd, const void* buf, std::size_t size, std::uint64_t offset,
             const std::filesystem::path& file);
// Flushes a file's data to the disk; throws Io naming `file`.
void syncData(int fd, const std::filesystem::path& file);
// Flushes the entries of the folder holding `file` (after a create, rename
// or removal); failures are ignored.
void syncFolderOf(const std::filesystem::path& file);
// For tests: how many flushes (of files and folders) this process asked for.
std::uint64_t flushCount();

// For tests of what a failed write leaves behind: once `bytes` more bytes
// have been written through writeAt, every write fails as on a failing disk
// ("Input/output error") until stopFailingWrites().
void failWritesAfter(std::uint64_t bytes);
void stopFailingWrites();
std::uint64_t sizeOf(int fd, const std::filesystem::path& file);

// Takes a whole-file write lock (an open-file-description lock, so two
// handles in one process exclude each other too). While another writer holds
// it, waits as long as that writer makes progress: the file at `file`
// changes (its writes, the touches of keepAlive(), a new file renamed over
// it). Throws Locked once the holder has shown no progress for the stall
// limit (the holder is stuck; a holder that is gone drops its lock). Tells
// the lock-wait observer when a wait starts, goes on and ends.
void lockFile(int fd, const std::filesystem::path& file);
// The bytes the locks of a table lie on, far past the end of any table:
// writers hold the writer byte one at a time; a reader holds the shared
// byte (shared) while it reads a statement's rows; a writer takes the
// shared byte exclusively while it changes records that readers may be
// reading (records written in place, a file renamed over the table), and
// the pending byte first, so that no new reader comes in meanwhile.
constexpr off_t kWriterByte = off_t(1) << 62;
constexpr off_t kPendingByte = kWriterByte + 1;
constexpr off_t kSharedByte = kWriterByte + 2;

// Takes the lock `type` (F_RDLCK, F_WRLCK) on `length` bytes from `start`,
// waiting as lockFile() does while the holder makes progress; throws Locked
// with the message `stalled` once it has shown none for the stall limit.
// `waitingFor` tells the lock-wait observer what holds it.
void waitForLock(int fd, short type, off_t start, off_t length, const std::filesystem::path& file,
                 const char* stalled, LockWait::For waitingFor = LockWait::For::Writer);

// Tells the lock-wait observer of a wait as waitForLock() does: tick() as
// the wait goes on (Started once it has lasted a moment, Waiting about ten
// times a second after that), Ended when the object goes, if it told any.
class WaitNotes {
public:
    WaitNotes(const std::filesystem::path& file, LockWait::For waitingFor, bool thisProgram);
    ~WaitNotes();
    WaitNotes(const WaitNotes&) = delete;
    WaitNotes& operator=(const WaitNotes&) = delete;
    void tick();

private:
    std::filesystem::path file_;
    LockWait::For for_;
    bool thisProgram_;
    std::chrono::steady_clock::time_point begin_, next_;
    bool told_ = false;
};
// Sets or clears (F_UNLCK) a lock on a range only when it can be had now.
bool lockRange(int fd, short type, off_t start, off_t length);

// Takes the lock only when it is free now; false when another writer holds it.
bool tryLockFile(int fd);
void unlockFile(int fd);

// The table files this process holds the write lock of: their holders touch
// them (at most about once a second) while they read and write, so writers
// waiting in other processes see them making progress.
void noteLockHeld(int fd);
void noteLockDropped(int fd);
void keepAlive();

// For tests: how long a waiting writer gives a holder that shows no
// progress (ten seconds unless set; zero restores that).
void setLockStallLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds lockStallLimit();

using ascii::equalsCaseBlind;

inline std::uint16_t getU16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t getU32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline void putU16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void putU32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace qm::dbf::detail
