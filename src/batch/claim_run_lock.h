// One claim run at a time in a data folder, whatever workstation runs it.
// A run (the AltaPoint claim generator and the batch run that checks,
// finishes and marks what it made, or a batch run of claim files) works on
// files every workstation of the folder shares: the run's claim table
// HIST_TMP, the carriers' work tables and claim files. Two at once would
// write one file twice over; the second is told and waits for its turn.
//
// The lock is an advisory lock on .ClaimRun.lock in the data folder, which
// the system lets go when the program ends however it ends. Within the
// program the generator hands its hold over to the batch run that follows.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace qm::batch {

// A hold on the data folder's claim run, let go when it ends (or handed
// over). Holds of one program on one folder share the one lock.
class ClaimRunHold {
public:
    ClaimRunHold() = default;
    ~ClaimRunHold();
    ClaimRunHold(ClaimRunHold&& other) noexcept;
    ClaimRunHold& operator=(ClaimRunHold&& other) noexcept;
    ClaimRunHold(const ClaimRunHold&) = delete;
    ClaimRunHold& operator=(const ClaimRunHold&) = delete;

    bool held() const { return !key_.empty(); }
    // Keeps the lock past this hold's end for the batch run that follows;
    // that run's own hold takes it over and lets it go when the run ends.
    void handOverToBatchRun();
    // Keeps `kept` alive for as long as the run lasts (through the hand-over
    // to the batch run); a hold that holds nothing keeps nothing.
    void keepWithRun(std::shared_ptr<void> kept);
    // Lets go of what earlier runs of this program kept and no batch run
    // took over: a generator starts a run of its own.
    void letGoOfKept();

private:
    friend struct ClaimRunLocks;
    explicit ClaimRunHold(std::string key) : key_(std::move(key)) {}
    std::string key_;
};

// Takes the claim run of the data folder. When another program holds it,
// waits no longer than a few seconds and then returns a hold that holds
// nothing, with `holder` (when given) naming the workstation and program
// that has it. The lock file is every workstation's of the folder (see
// fs::openFolderSharedFile); one that cannot be opened or locked throws
// NumberedError with a message for the user: no run goes on unlocked.
ClaimRunHold TakeClaimRun(const std::filesystem::path& dataFolder, std::string* holder = nullptr);

// Takes the lock file `name` in `folder` the same way, for a lock every
// workstation of a practice shares: the file is of the folder's group, open
// to the group, and never followed through a link. A lock file that cannot
// be opened or locked gives a hold that holds nothing and an empty
// `holder`, and `failure` (when given) the system's error number: the caller
// stops and says why.
ClaimRunHold TakePracticeLock(const std::filesystem::path& folder, const std::string& name,
                              std::string* holder = nullptr, int* failure = nullptr);

// Opens the data folder's claim-run lock to the folder's group when this
// user's earlier version made it for its owner only (at the start, so a
// second user of the folder is not refused).
void OpenClaimRunLockToGroup(const std::filesystem::path& dataFolder);

// This workstation and program, as a holder is named to others.
std::string RunHolderText();

// The message for a run that found the folder's claim run taken.
std::string ClaimRunTakenText(const std::string& holder);

}  // namespace qm::batch
