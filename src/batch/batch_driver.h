// The batch driver: takes every claim file of ClaimFileQueue, in queue
// order, through intake, split by carrier and validation, then completes the
// run (run_completion.h). The progress window's timer calls tmrGo_Timer once;
// the whole run happens inside that call, on the caller's thread, with the
// steps' dialogs opened from inside it.
//
// Per queued row (columns 1 carrier name, 2 abbreviation, 4 path or "APDDL"):
//   caption "Processing Input File for <name>"; an "APDDL" row goes straight
//   to validation (its claims were generated from AltaPoint data); a file of
//   length 0 gets a message and is skipped; then MoveClaimsFile,
//   RecordParseFile, GetClaimCount, DBFMerge, DBFParsebyCarrier, and, when
//   the split made a carrier work table, dbfCheckforErrors.
// Stops: CurrentClaimFile "{STOP}" after moving, recognising or loading skips
// the rest of the file without a question; ErrorDecision "{Stop}" after
// validation shows "ERROR CHECK CANCELLED" and, when more files follow, asks
// whether to go on.
//
// Where this differs from the program it replaces:
//  - ErrorDecision is emptied before each validation, so a "{Stop}" left from
//    an earlier file or run no longer stops a file whose checking opened no
//    error dialog;
//  - answering No to "go on?" drops only the stopped file's unfinished
//    claims from HIST_TMP: the claims of its carriers finished before the
//    stop and of the files before it (already in the out-box) still reach
//    the history and the AltaPoint marks;
//  - a carrier whose file was refused at the finishing counts as not
//    processed (excluded, "Not made" in the error report, its out-box row
//    dropped) whether the file's check ran to its end or was stopped at
//    another carrier;
//  - a failure of the working-copy step that the user ignores in the error
//    box skips the file (CurrentClaimFile would still name the previous one);
//  - a HIST_TMP.dbf left by an earlier run is settled when a run of claim
//    files starts (SettleLeftOverRunClaims): its claims never mix with this
//    run's numbers, reports, marks or history;
//  - a claim file's working copy stays while its carriers are finished one
//    by one (each finished file listed beside it, intake/finished_carriers.h)
//    and goes at the claim file's end when this run finished one of its
//    carriers, unless the progress window's Stop (or a stop at a missing
//    segment) left carriers with neither a file nor saved edits: then it
//    stays for Last File, which passes over the listed carriers; the lists a
//    run that did not end left are settled before a run of claim files
//    starts (SettleInterruptedClaimFiles);
//  - a queued file that is no longer there (another workstation's run took
//    it since the list was made) gets a message saying so, not the error
//    box, and the next file goes on;
//  - the queue is read once when the run starts, and a second call while a
//    run is going on does nothing, so a new run request cannot change the
//    running one;
//  - the AltaPoint connection is opened from separate values (no connection
//    text is built), through platform/apdb.
// Failures outside the steps' own handling show the common error box naming
// "tmrGo_Timer"; Abort ends the run where it is, without completion.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "batch/ports.h"
#include "common/error_guard.h"

namespace qm::batch {

inline constexpr std::string_view kStopPath = "{STOP}";        // CurrentClaimFile after a stop
inline constexpr std::string_view kStopDecision = "{Stop}";    // ErrorDecision after a stop
inline constexpr std::string_view kAltaPointEntry = "APDDL";   // queue path of generated claims
inline constexpr std::string_view kUnmadeFileCode = "Not made";  // R_CODE of a carrier file not made

// The error report's row for a carrier file of a checked claim file that was
// not made: the reason names the carrier and batch, the action the claims
// not sent.
std::string UnmadeFileReason(std::string_view carrierName, std::string_view batch);
std::string UnmadeFileAction(std::int64_t claims);
// The same for a carrier file whose finishing was ended by a failure (a
// full disk, a failing disk, a folder that cannot be written): its claims
// wait in the claim file, which Last File takes up again.
std::string UnfinishedFileReason(std::string_view carrierName, std::string_view batch);
std::string UnfinishedFileAction(std::int64_t claims);
// The same for generated AltaPoint claims, which stay pending in the
// practice for the next Get Claims.
std::string UnfinishedGeneratedFileAction(std::int64_t claims);
inline constexpr std::string_view kDriverProcedure = "tmrGo_Timer";
inline constexpr std::string_view kApplicationTitle = "Quillmark";

inline constexpr std::string_view kCaptionLead = "Processing Input File for ";
inline constexpr std::string_view kExaminingAction = "Examining Claims Batch";
inline constexpr std::string_view kCountingAction = "Getting Claim and Record Count";
inline constexpr std::string_view kLoadingAction = "Loading Claims for Checking";
inline constexpr std::string_view kParsingAction = "Parsing Claims files by Destination Payer";
inline constexpr std::string_view kCheckingAction = "Checking your claims for errors!";
inline constexpr std::string_view kCancelledAction = "ERROR CHECK CANCELLED";

inline constexpr std::string_view kContinueTitle = "Continue with remaining claim files?";
inline constexpr std::string_view kContinueText =
    "You have selected multiple files to process and have chosen to stop checking claims. Would you like to "
    "continue processing your remaining claim files at this time?";

// The message for a queued file of length 0.
std::string EmptyClaimFileText(std::string_view carrierName);
// "Checking Claim 0 of 12".
std::string CheckingXofYText(std::int32_t checked, std::int32_t total);

enum class RunEnd {
    Completed,       // every file, then the completion, ran
    Aborted,         // Abort in the error box ended the run where it was
    AlreadyRunning,  // a run was going on; nothing was done
};

class BatchDriver {
public:
    explicit BatchDriver(BatchRunPorts ports) : ports_(std::move(ports)) {}

    // The run: set-up, every queued file, then the completion.
    RunEnd tmrGo_Timer();
    bool running() const { return running_; }

private:
    enum class FileEnd { Next, LeaveLoop };
    FileEnd processFile(const common::ClaimFileRow& row, int number, int last, common::ErrorGuard& guard);
    FileEnd stoppedInValidation(int number, int last, std::int32_t ucnBeforeFile, common::ErrorGuard& guard);
    std::unique_ptr<apdb::Connection> openRunConnection();
    void dropClaimsFrom(std::int32_t ucnBeforeFile);
    void settleUnmadeFiles(std::int32_t ucnBeforeFile, const std::set<std::string>& finishedBefore);
    void dropUncheckedClaims(const std::string& workingCopy, std::int32_t ucnBeforeFile);
    static void undoUnfinishedFile(const std::string& workingCopy, const std::string& carrierAbbr,
                                   const std::set<std::string>& finishedBefore);
    void dropHistTmpWhenNothingLeft();
    static std::set<std::string> FinishedFilesOf(const std::string& workingCopy);
    static std::string FileIdentity(const std::string& path);
    // A carrier's saved edits (<abbr> + six characters + ".pef" in its folder).
    struct SavedEdits {
        std::string carrierAbbr;
        std::string identity;  // FileIdentity
    };
    // The saved edits of the carriers of CarriersToCheck, by full path.
    std::map<std::string, SavedEdits> SavedEditsOf() const;
    bool keepForStoppedCarriers(const std::string& workingCopy, const std::map<std::string, SavedEdits>& savedBefore);
    // The name the rest of a claim file moves to when a carrier's saved
    // edits take its working copy's name: the same with ".wrk".
    static std::string ApartCopyOf(const std::string& workingCopy);
    void endWorkingCopy(const std::string& workingCopy, const std::set<std::string>& finishedBefore,
                        const std::string& checkedCopy, const std::string& apartBefore,
                        const std::map<std::string, SavedEdits>& savedBefore);

    BatchRunPorts ports_;
    bool running_ = false;
    // The current claim file's working copy holds claims of a carrier whose
    // finishing a failure ended: it stays for Last File.
    bool keepUnfinished_ = false;
};

}  // namespace qm::batch
