#include "batch/claim_run_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "common/date_time.h"
#include "common/vbformat.h"
#include "platform/fs/file_lock.h"
#include "platform/numbered_error.h"

namespace qm::batch {

namespace {

constexpr const char* kLockName = ".ClaimRun.lock";
constexpr auto kWaitLimit = std::chrono::seconds(3);

// The program's holds, by data folder: the open lock file, how many holds
// share it, and whether a finished generator handed it over to the batch run
// that follows.
struct Entry {
    int fd = -1;
    int holds = 0;
    bool handedOver = false;
    std::vector<std::shared_ptr<void>> kept;  // what lives as long as the run
};

// Never destroyed: what a run keeps may hold a lock of the registry's own,
// and the system lets every lock go when the program ends.
std::mutex& registryMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<std::string, Entry>& registry() {
    static auto* holds = new std::map<std::string, Entry>;
    return *holds;
}

std::string keyOf(const std::filesystem::path& folder) {
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(folder, ec);
    return (ec ? folder : canonical).string();
}

std::string holderText(int fd) {
    char text[256] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    std::string holder = got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r'))
        holder.pop_back();
    return holder;
}

void release(const std::string& key) {
    std::vector<std::shared_ptr<void>> kept;  // let go after the registry
    std::lock_guard lock(registryMutex());
    auto it = registry().find(key);
    if (it == registry().end())
        return;
    if (--it->second.holds > 0)
        return;
    if (it->second.handedOver)
        return;  // the batch run that follows takes it over
    kept.swap(it->second.kept);
    ::ftruncate(it->second.fd, 0);
    ::close(it->second.fd);  // lets the lock go
    registry().erase(it);
}

}  // namespace

ClaimRunHold::~ClaimRunHold() {
    if (!key_.empty())
        release(key_);
}

ClaimRunHold::ClaimRunHold(ClaimRunHold&& other) noexcept : key_(std::move(other.key_)) { other.key_.clear(); }

ClaimRunHold& ClaimRunHold::operator=(ClaimRunHold&& other) noexcept {
    if (this != &other) {
        if (!key_.empty())
            release(key_);
        key_ = std::move(other.key_);
        other.key_.clear();
    }
    return *this;
}

void ClaimRunHold::handOverToBatchRun() {
    if (key_.empty())
        return;
    std::lock_guard lock(registryMutex());
    if (auto it = registry().find(key_); it != registry().end())
        it->second.handedOver = true;
}

void ClaimRunHold::keepWithRun(std::shared_ptr<void> kept) {
    if (key_.empty() || !kept)
        return;
    std::lock_guard lock(registryMutex());
    if (auto it = registry().find(key_); it != registry().end())
        it->second.kept.push_back(std::move(kept));
}

void ClaimRunHold::letGoOfKept() {
    std::vector<std::shared_ptr<void>> kept;  // let go after the registry
    if (key_.empty())
        return;
    std::lock_guard lock(registryMutex());
    if (auto it = registry().find(key_); it != registry().end())
        kept.swap(it->second.kept);
}

// Takes the lock file `name` in `folder` (see TakeClaimRun). A practice's
// lock file is opened by every user of the practice's group and is never
// followed through a link.
struct ClaimRunLocks {
    static ClaimRunHold take(const std::filesystem::path& folder, const std::string& name, bool practice,
                             std::string* holder, int* failure = nullptr);
};

ClaimRunHold ClaimRunLocks::take(const std::filesystem::path& folder, const std::string& name, bool practice,
                      std::string* holder, int* failure) {
    const std::string key = (std::filesystem::path(keyOf(folder)) / name).string();
    {
        std::lock_guard lock(registryMutex());
        if (auto it = registry().find(key); it != registry().end()) {
            // This program holds it already: a batch run takes over the
            // generator's hold.
            ++it->second.holds;
            it->second.handedOver = false;
            return ClaimRunHold(key);
        }
    }
    // Every workstation of the folder (or of the practice) takes it: it is
    // of the folder's group, open to the group, never followed through a
    // link. A data folder's run that cannot take it stops.
    const int fd = fs::openFolderSharedFile(key);
    if (fd < 0 && !practice) {
        const int err = errno;
        throw NumberedError(75, "Path/File access error: the claim-run lock of the data folder (" + key +
                                    ") cannot be opened: " + std::strerror(err) +
                                    ". The claims were not got or checked: two runs at once would write the "
                                    "same files." + fs::sharedFileRefusalNote(key));
    }
    if (fd < 0) {
        if (failure)
            *failure = errno;
        if (holder)
            *holder = "";
        return ClaimRunHold();  // the caller says why nothing is held
    }
    const fs::FileLockWait wait = fs::lockFileWithin(fd, kWaitLimit, std::chrono::milliseconds(50));
    if (wait == fs::FileLockWait::Failed && !practice) {
        const int err = errno;
        ::close(fd);
        throw NumberedError(75, "Path/File access error: the claim-run lock of the data folder (" + key +
                                    ") cannot be locked: " + std::strerror(err) +
                                    ". The claims were not got or checked: two runs at once would write the "
                                    "same files.");
    }
    if (wait == fs::FileLockWait::Failed) {
        // A lock that cannot be tried is no one's hold: the caller says why.
        if (failure)
            *failure = errno;
        if (holder)
            *holder = "";
        ::close(fd);
        return ClaimRunHold();
    }
    if (wait != fs::FileLockWait::Taken) {
        if (holder)
            *holder = holderText(fd);
        if (holder && holder->empty())
            *holder = "another workstation";
        ::close(fd);
        return ClaimRunHold();
    }
    const std::string who = RunHolderText() + "\r\n";
    if (::ftruncate(fd, 0) == 0)
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, who.data(), who.size(), 0);
    std::lock_guard lock(registryMutex());
    registry()[key] = Entry{fd, 1, false, {}};
    return ClaimRunHold(key);
}

std::string RunHolderText() {
    char host[128] = {};
    ::gethostname(host, sizeof host - 1);
    return std::string(host) + " (program " + std::to_string(::getpid()) + ", since " +
           common::GeneralDate(common::DateTime::now()) + ")";
}

ClaimRunHold TakeClaimRun(const std::filesystem::path& dataFolder, std::string* holder) {
    return ClaimRunLocks::take(dataFolder, kLockName, false, holder);
}

ClaimRunHold TakePracticeLock(const std::filesystem::path& folder, const std::string& name, std::string* holder,
                              int* failure) {
    return ClaimRunLocks::take(folder, name, true, holder, failure);
}

void OpenClaimRunLockToGroup(const std::filesystem::path& dataFolder) {
    fs::openToFolderGroup(dataFolder / kLockName);
}

std::string ClaimRunTakenText(const std::string& holder) {
    return "Claims are being got or checked in this data folder by " + holder +
           ". Two runs at once would write the same files; wait until that run has finished, then try again.";
}

}  // namespace qm::batch
