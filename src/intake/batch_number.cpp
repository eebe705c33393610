#include "intake/batch_number.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/vbformat.h"
#include "platform/fs/file_lock.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "platform/text/blanks.h"

namespace qm::intake {

std::int32_t NextBatchNumber(std::int64_t stored) {
    const std::int64_t next = stored + 1;
    return next < 1 || next > kLastBatchNumber ? 1 : static_cast<std::int32_t>(next);
}

bool BatchNumberHeld(std::int32_t batch, const OutboxList& outbox, const std::filesystem::path& dataFolder) {
    const std::string digits = std::to_string(batch);
    // A claim-file run's key has a blank before the digits ("BATCH 7"), an
    // eligibility request's none ("BATCH7").
    const std::string key = outboxKey(common::Str(batch));
    const std::string requestKey = outboxKey(digits);
    for (const OutboxRow& row : outbox.rows())
        if (row.key == key || row.key == requestKey || text::trimBlanks(row.text()) == digits)
            return true;  // saved rows carry no key: their number tells
    if (const auto folder = fs::findCaseBlind(dataFolder, "ClaimFiles"))
        if (fs::findCaseBlind(*folder, digits + ".txt")) return true;
    return false;
}

namespace {

// The data folder's last batch number, shared by every workstation of the
// folder; its file is also the lock under which a number is taken.
constexpr const char* kLastNumberFile = ".BatchNumber";
// How long a workstation waits for another that is taking a number.
constexpr auto kLockLimit = std::chrono::seconds(15);

class FolderNumber {
public:
    explicit FolderNumber(const std::filesystem::path& dataFolder)
        : folder_(dataFolder), path_(dataFolder / kLastNumberFile) {
        // Every workstation of the folder numbers its batches here.
        fd_ = fs::openFolderSharedFile(path_);
        if (fd_ < 0) {
            const int err = errno;
            throw NumberedError(75, "Path/File access error: the batch number of the data folder (" +
                                        path_.string() + ") cannot be opened: " + std::strerror(err) + "." +
                                        fs::sharedFileRefusalNote(path_));
        }
        switch (fs::lockFileWithin(fd_, kLockLimit, std::chrono::milliseconds(20))) {
        case fs::FileLockWait::Taken: {
            // An empty file may be one just made: its name is not on the disk
            // until the folder is flushed.
            struct stat st {};
            fresh_ = ::fstat(fd_, &st) != 0 || st.st_size == 0;
            break;
        }
        case fs::FileLockWait::Failed:
            ::close(fd_);
            throw NumberedError(75, "Path/File access error: the batch number of the data folder (" +
                                        path_.string() + ") cannot be locked: " + std::strerror(errno));
        case fs::FileLockWait::HeldElsewhere:
            ::close(fd_);
            throw NumberedError(70, "Permission denied: another workstation has been taking a batch number in "
                                    "this data folder for " +
                                        std::to_string(kLockLimit.count()) +
                                        " seconds. Try again when it has finished.");
        }
    }
    ~FolderNumber() { ::close(fd_); }  // lets the lock go
    FolderNumber(const FolderNumber&) = delete;
    FolderNumber& operator=(const FolderNumber&) = delete;

    // The number last given in the folder; nullopt when none was (or the
    // file holds no number).
    std::optional<std::int32_t> last() const {
        char text[16] = {};
        const ssize_t got = ::pread(fd_, text, sizeof text - 1, 0);
        if (got <= 0)
            return std::nullopt;
        std::int32_t value = 0;
        int digits = 0;
        for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9' && digits < 5; ++i, ++digits)
            value = value * 10 + (text[i] - '0');
        if (digits == 0 || value < 1 || value > kLastBatchNumber)
            return std::nullopt;
        return value;
    }
    void give(std::int32_t batch) {
        const std::string text = std::to_string(batch) + "\r\n";
        if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
            ::fsync(fd_) != 0)
            throw NumberedError(57, "Device I/O error: the batch number of the data folder (" + path_.string() +
                                        ") cannot be written: " + std::strerror(errno));
        // The number is taken only once the file holding it is named on the
        // disk: a file written with it may be on the disk before it is used.
        if (fresh_) {
            if (const int err = fs::syncFolder(folder_))
                throw NumberedError(57, "Device I/O error: the batch number of the data folder (" + path_.string() +
                                            ") cannot be written: " + std::strerror(err));
            fresh_ = false;
        }
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool fresh_ = false;  // the file was empty when locked: perhaps made now
};

}  // namespace

void OpenBatchNumberToGroup(const std::filesystem::path& dataFolder) {
    fs::openToFolderGroup(dataFolder / kLastNumberFile);
}

std::int32_t FreeBatchNumber(std::int64_t stored, const OutboxList& outbox, const std::filesystem::path& dataFolder) {
    FolderNumber folder(dataFolder);
    // The later of this workstation's number and the folder's: a number
    // another workstation gave is not given again.
    std::int64_t base = stored;
    if (const auto last = folder.last(); last && *last > base) base = *last;
    std::int32_t batch = NextBatchNumber(base);
    for (int tries = 0; tries < kLastBatchNumber; ++tries) {
        if (!BatchNumberHeld(batch, outbox, dataFolder)) {
            folder.give(batch);
            return batch;
        }
        batch = NextBatchNumber(batch);
    }
    throw NumberedError(common::kGenericErrorNumber,
                        "Every batch number is held by a file in the out-box or in ClaimFiles.");
}

void StoreBatchNumber(reg::Store& settings, std::int32_t batch) {
    auto app = common::RegistryRoutines::at(settings, common::kApplicationSettings);
    std::string why = "the settings have no key " + app.keyPath();
    try {
        if (settings.set(app.keyPath(), "BATCHID", reg::Value::dword(static_cast<std::uint32_t>(batch)))) return;
    } catch (const reg::Error& failure) {
        if (failure.kind() != reg::ErrorKind::Io) throw;
        why = failure.what();
    }
    throw NumberedError(common::kGenericErrorNumber, "The batch number could not be written to the settings: " + why);
}

}  // namespace qm::intake
