#include "batch/batch_driver.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <variant>

#include "batch/claim_run_lock.h"
#include "batch/finished_claims.h"
#include "batch/interrupted_claim_files.h"
#include "batch/run_completion.h"
#include "batch/unmarked_claims.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/tables/run_tables.h"
#include "intake/outbox_row.h"
#include "intake/finished_carriers.h"
#include "intake/working_copy.h"
#include "platform/ascii.h"
#include "platform/numbered_error.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"

namespace qm::batch {

namespace {

// The run's claim table, HIST_TMP.dbf in the data folder.
constexpr std::string_view kRunClaims = "HIST_TMP";

// Clears a flag when the run leaves, however it leaves.
struct RunningFlag {
    explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningFlag() { flag_ = false; }
    bool& flag_;
};

// Removes a file the run is done with; Error 75 when it stays. A working
// copy goes after the run table's stamps of its claims are on the disk: the
// settling finds their finished files by those stamps once it is gone.
void removeOrFail(const std::string& path) {
    dbf::flushWrittenTables();
    std::string error;
    if (!fs::removeFile(path, &error))
        throw NumberedError(75, "Path/File access error: " + path + " " + error);
}

}  // namespace

std::string EmptyClaimFileText(std::string_view carrierName) {
    return "The file for " + std::string(carrierName) +
           " is a file with no claims in it. This can occur if when you printed claims you got a message that "
           "there was nothing to print. You cannot process a file with no claims in it.";
}

std::string CheckingXofYText(std::int32_t checked, std::int32_t total) {
    return "Checking Claim " + std::to_string(checked) + " of " + std::to_string(total);
}

RunEnd BatchDriver::tmrGo_Timer() {
    if (running_)
        return RunEnd::AlreadyRunning;
    RunningFlag flag(running_);
    common::SharedValues& s = ports_.shared;
    common::ErrorGuard guard(ports_.prompter, std::string(kDriverProcedure));

    // One claim run at a time in the data folder (another workstation's run
    // writes the same run table and work tables); a run that follows the
    // claim generator takes over its hold.
    std::string holder;
    ClaimRunHold hold;
    try {
        hold = TakeClaimRun(s.DataFolder, &holder);
    } catch (const std::exception& e) {
        // A lock file this workstation cannot take: the run does not go on unlocked.
        ports_.prompter.messageBox(e.what(), std::string(kApplicationTitle), dlg::Buttons::OKOnly,
                                   dlg::Icon::Critical);
        return RunEnd::Aborted;
    }
    if (!hold.held() && !holder.empty()) {
        ports_.prompter.messageBox(ClaimRunTakenText(holder), std::string(kApplicationTitle), dlg::Buttons::OKOnly,
                                   dlg::Icon::Exclamation);
        return RunEnd::Aborted;
    }

    // A. Set-up. (The window has switched its timer off before calling.)
    std::unique_ptr<apdb::Connection> connection;
    common::ClaimFileList queue;
    guard.step(10, [&] { s.ClaimsCheckedCount = 0; });
    if (s.IsAltaPoint)
        guard.step(20, [&] { connection = openRunConnection(); });
    guard.step(30, [&] { s.ClaimUCNCounter = 0; });
    // The queue is read once: a run request made while this run is going on
    // cannot change it.
    guard.step(40, [&] { queue = s.ClaimFileQueue; });
    if (guard.aborted())
        return RunEnd::Aborted;
    // A claim table left by an earlier run is settled before this run's loads
    // add to it. Generated AltaPoint claims come with the run's own table.
    bool generated = false;
    for (int i = 1; i <= queue.count(); ++i)
        generated = generated || queue.row(i).fullPath == kAltaPointEntry;
    if (!generated) {
        const std::filesystem::path data = s.DataFolder;
        std::string finishedMarks;
        guard.step(50, [&] {
            SettleInterruptedClaimFiles(data);
            // An AltaPoint run that ended before its user answered the marks
            // question: the question says so and names its finished files.
            InterruptedRunMarkQuestion question(ports_.prompter, data);
            // Its finished claims, read before the table goes: the marks the
            // settling finishes are told claim by claim.
            const auto leftOver = LeftOverFinishedClaims(data);
            const auto marked = SettleLeftOverMarks(s, &ports_.settings, &question);
            SettleLeftOverRunClaims(data, nullptr, marked);
            finishedMarks = FinishedMarksNames(leftOver, marked);
        });
        if (!finishedMarks.empty())
            guard.step(55, [&] {
                ports_.prompter.messageBox(InterruptedMarksFinishedText(finishedMarks),
                                           std::string(kApplicationTitle), dlg::Buttons::OKOnly,
                                           dlg::Icon::Information);
            });
        // Should a left-over table still be there, this run's claims are
        // numbered after its own.
        guard.step(60, [&] { s.ClaimUCNCounter = HighestRunClaimNumber(data); });
        // The run's claim table is this practice's (or no practice's): what
        // a crash leaves of it is listed under the right one.
        guard.step(65, [&] { KeepRunPractice(data, s.IsAltaPoint ? PracticeKey(s) : std::string(kNoPractice)); });
        if (guard.aborted())
            return RunEnd::Aborted;
    }

    // B. Every queued file.
    const int last = queue.count();
    for (int i = 1; i <= last; ++i) {
        const FileEnd end = processFile(queue.row(i), i, last, guard);
        if (guard.aborted())
            return RunEnd::Aborted;
        if (end == FileEnd::LeaveLoop)
            break;
    }

    RunCompletion completion(ports_, guard, std::move(connection), [this] { return openRunConnection(); });
    completion.run();
    return guard.aborted() ? RunEnd::Aborted : RunEnd::Completed;
}

BatchDriver::FileEnd BatchDriver::processFile(const common::ClaimFileRow& row, int number, int last,
                                              common::ErrorGuard& guard) {
    common::SharedValues& s = ports_.shared;
    ProgressPort& progress = ports_.progress;
    IntakeSteps& intake = ports_.intake;
    const auto stopped = [&] { return s.CurrentClaimFile == kStopPath; };

    guard.step(100, [&] { progress.setCaption(std::string(kCaptionLead) + row.carrierName); });
    const std::int32_t ucnBeforeFile = s.ClaimUCNCounter;
    std::string workingCopy;
    std::set<std::string> finishedBefore;
    std::string checkedCopy;  // the working copy as the check began
    std::string apartBefore;  // its moved-apart name's file as the check began
    std::map<std::string, SavedEdits> savedBefore;  // the carriers' saved edits as the check began
    s.CarriersRefused.clear();
    s.CarriersFinishingEnded.clear();
    keepUnfinished_ = false;
    // The file's loading or parsing was ended (a failure answered Abort or
    // Ignore, a record too long) before its check: the working copy stays,
    // and Last File takes its claims up again, so that none of them is
    // recorded by this run.
    const auto unchecked = [&] {
        guard.step(205, [&] { dropUncheckedClaims(workingCopy, ucnBeforeFile); });
        return FileEnd::Next;
    };

    if (row.fullPath != kAltaPointEntry) {
        bool empty = false;
        bool taken = false;
        guard.step(110, [&] {
            const auto size = fs::fileSize(row.fullPath);
            if (!size) {
                // Gone since the list was made: another workstation's run
                // took it (the user is told; the next file goes on).
                std::error_code ec;
                const auto status = std::filesystem::symlink_status(row.fullPath, ec);
                if (status.type() == std::filesystem::file_type::not_found) {
                    taken = true;
                    return;
                }
                throw NumberedError(53, "File not found: " + row.fullPath);
            }
            empty = *size == 0;
        });
        if (guard.aborted())
            return FileEnd::LeaveLoop;
        if (taken) {
            guard.step(115, [&] {
                ports_.prompter.messageBox(intake::ClaimFileTakenText(row.fullPath),
                                           std::string(intake::kClaimFileTakenTitle), dlg::Buttons::OKOnly,
                                           dlg::Icon::Exclamation);
            });
            return FileEnd::Next;
        }
        if (empty) {
            guard.step(120, [&] {
                ports_.prompter.messageBox(EmptyClaimFileText(row.carrierName), std::string(kApplicationTitle),
                                           dlg::Buttons::OKOnly, dlg::Icon::None);
            });
            return FileEnd::Next;
        }

        // Without a working copy CurrentClaimFile would still name the previous
        // file: a failure here that the user ignores skips this file.
        if (!guard.step(130, [&] { intake.MoveClaimsFile(row.fullPath, row.carrierAbbr); }) || stopped())
            return FileEnd::Next;
        workingCopy = s.CurrentClaimFile;
        guard.step(135, [&] { finishedBefore = FinishedFilesOf(workingCopy); });
        if (guard.aborted())
            return FileEnd::LeaveLoop;

        guard.step(140, [&] { progress.setCurrentAction(kExaminingAction); });
        guard.step(150, [&] { intake.RecordParseFile(s.CurrentClaimFile); });
        if (guard.aborted() || stopped())
            return unchecked();

        guard.step(160, [&] { progress.setCurrentAction(kCountingAction); });
        guard.step(170, [&] {
            s.TotalClaimCount = intake.GetClaimCount(s.CurrentClaimFile);
            s.ClaimsCheckedCount = 0;
            progress.setCheckingXofY(CheckingXofYText(s.ClaimsCheckedCount, s.TotalClaimCount));
        });

        guard.step(180, [&] { progress.setCurrentAction(kLoadingAction); });
        guard.step(190, [&] { intake.DBFMerge(s.CurrentClaimFile); });
        if (guard.aborted() || stopped())
            return unchecked();

        guard.step(200, [&] {
            progress.setCurrentAction(kParsingAction);
            intake.DBFParsebyCarrier();
        });
        if (guard.aborted())
            return unchecked();
    }

    if (!s.ClaimsReadyToCheck)
        return row.fullPath != kAltaPointEntry ? unchecked() : FileEnd::Next;
    guard.step(210, [&] {
        progress.setCurrentAction(kCheckingAction);
        // The stop test below must see what this validation decided, not a
        // decision left from an earlier file.
        s.ErrorDecision.clear();
        s.CarrierStoppedUnsaved = false;
        checkedCopy = FileIdentity(workingCopy);
        apartBefore = FileIdentity(ApartCopyOf(workingCopy));
        if (!workingCopy.empty())
            savedBefore = SavedEditsOf();
        ports_.validation.dbfCheckforErrors();
    });
    if (guard.aborted())
        return FileEnd::Next;
    if (s.ErrorDecision != kStopDecision) {
        guard.step(220, [&] { settleUnmadeFiles(ucnBeforeFile, finishedBefore); });
        guard.step(230, [&] { endWorkingCopy(workingCopy, finishedBefore, checkedCopy, apartBefore, savedBefore); });
        return FileEnd::Next;
    }
    // A stop ended a carrier's check: its unfinished claims are excluded
    // (and its edits saved, when asked); after a stop in the error dialog
    // the carriers after it were checked and finished as usual, after the
    // progress window's Stop each of them was stopped the same way. A
    // carrier whose file was refused at the finishing, before or after the
    // stopped one, is settled as at the end of a whole check; the working
    // copy the settling removes is the one that holds the claim file's other
    // claims, never the saved edits (those took the working copy's name only
    // after the claim file moved on under a name of its own), and after the
    // progress window's Stop none: the stopped carriers' claims wait in it,
    // also when a carrier before them was finished.
    guard.step(220, [&] { settleUnmadeFiles(ucnBeforeFile, finishedBefore); });
    guard.step(230, [&] { endWorkingCopy(workingCopy, finishedBefore, checkedCopy, apartBefore, savedBefore); });
    return stoppedInValidation(number, last, ucnBeforeFile, guard);
}

// C. The user stopped checking.
BatchDriver::FileEnd BatchDriver::stoppedInValidation(int number, int last, std::int32_t ucnBeforeFile,
                                                      common::ErrorGuard& guard) {
    guard.step(300, [&] { ports_.progress.setCurrentAction(kCancelledAction); });
    if (number < last) {
        dlg::UserReply reply = dlg::UserReply::Yes;
        guard.step(310, [&] {
            reply = ports_.prompter.messageBox(std::string(kContinueText), std::string(kContinueTitle),
                                               dlg::Buttons::YesNo, dlg::Icon::None);
        });
        if (guard.aborted() || reply == dlg::UserReply::Yes)
            return FileEnd::Next;
        dropClaimsFrom(ucnBeforeFile);
        return FileEnd::LeaveLoop;
    }
    guard.step(320, [&] { dropHistTmpWhenNothingLeft(); });
    return FileEnd::Next;
}

std::string UnmadeFileReason(std::string_view carrierName, std::string_view batch) {
    return "The claim file for " + std::string(carrierName) + " (batch " + std::string(batch) +
           ") was not made: a value was refused or the finishing was ended (see the message shown during the run).";
}

std::string UnmadeFileAction(std::int64_t claims) {
    return std::to_string(claims) + (claims == 1 ? " claim was" : " claims were") +
           " not sent and not kept in the history. Correct the value and process the claim file again.";
}

std::string UnfinishedFileReason(std::string_view carrierName, std::string_view batch) {
    return "The claim file for " + std::string(carrierName) + " (batch " + std::string(batch) +
           ") was not made: its finishing was ended by the error shown during the run.";
}

std::string UnfinishedGeneratedFileAction(std::int64_t claims) {
    return std::to_string(claims) + (claims == 1 ? " claim was" : " claims were") +
           " not sent and not kept in the history; they stay pending in AltaPoint. Mend the cause of the error (free "
           "some disk space, or check the folder's rights), then get the claims again with Get Claims.";
}

std::string UnfinishedFileAction(std::int64_t claims) {
    return std::to_string(claims) + (claims == 1 ? " claim waits" : " claims wait") +
           " in the claim file, not sent and not kept in the history. Mend the cause of the error (free some disk "
           "space, or check the folder's rights), then process the claim file again with Last File.";
}

// The claim file was checked to its end (or a carrier's check was stopped
// in the error dialog, that carrier's claims excluded): an X12 carrier of
// it whose file was not made (a value refused at the finishing, an Abort
// there or at the checking) counts as not processed. Its claims, still without a finished
// name, leave the run's summary and history (they are excluded, and the run
// deletes excluded claims at its end), the error report says the file was
// not made, its out-box row leaves the list, and the working copy that
// still holds them goes, so that no later run takes it up again as an
// interrupted file.
void BatchDriver::settleUnmadeFiles(std::int32_t ucnBeforeFile, const std::set<std::string>& finishedBefore) {
    common::SharedValues& s = ports_.shared;
    const std::filesystem::path data = s.DataFolder;
    db::Database db(data);
    bool unmade = false;
    // The working copy still holds the claim file's claims (its name was not
    // taken by a carrier's saved edits, no stop moved it on).
    const std::string& copy = s.CurrentClaimFile;
    const bool copyHolds = !copy.empty() && copy != kStopPath && copy != kAltaPointEntry && fs::exists(copy);
    // Generated AltaPoint claims have no claim file to wait in: they stay
    // pending in the practice, and the next Get Claims takes them up again.
    const bool generated = !copy.empty() && std::filesystem::path(copy) == GeneratedRunWorkingCopy(data);
    if (db.tableExists(kRunClaims)) {
        constexpr const char* kUnstamped = "UCN > ? AND CAR_ABBR = ? AND Coalesce(EXCLUDED, 0) = 0 AND "
                                           "Trim(Coalesce(ELEXFXD, '')) = ''";
        // A carrier whose finishing a failure ended may have stamped some of
        // its claims, or all, before the failure: none of them went into a
        // file the run made.
        constexpr const char* kOfTheCheck = "UCN > ? AND CAR_ABBR = ? AND Coalesce(EXCLUDED, 0) = 0";
        for (int i = 1; i <= s.CarriersToCheck.count(); ++i) {
            const common::CarrierCheckRow& carrier = s.CarriersToCheck.row(i);
            if (!carrier.isX12())
                continue;
            const bool ended = common::CarrierNoted(s.CarriersFinishingEnded, carrier.carrierAbbr);
            const char* whereUnmade = ended ? kOfTheCheck : kUnstamped;
            const db::Params params{std::int64_t{ucnBeforeFile}, carrier.carrierAbbr};
            const db::RowSet found = db.queryAll(
                std::string("SELECT Count(*), Sum(Coalesce(CHARGE, 0)) FROM HIST_TMP WHERE ") + whereUnmade, params);
            const db::Value& counted = found.rows.at(0).at(0);
            const std::int64_t claims = std::holds_alternative<std::int64_t>(counted) ? std::get<std::int64_t>(counted) : 0;
            if (claims == 0)
                continue;
            // A carrier whose finishing a failure ended (no value refused)
            // is not made by this run: whatever it had made of its file goes,
            // and its claims wait in the working copy for Last File.
            const bool waits = copyHolds && !common::CarrierNoted(s.CarriersRefused, carrier.carrierAbbr);
            // A generated carrier whose finishing a failure ended: what it
            // had put in place of its file goes, so that no file holds claims
            // the practice still offers.
            const bool undone = generated && !common::CarrierNoted(s.CarriersRefused, carrier.carrierAbbr);
            if (waits) {
                undoUnfinishedFile(copy, carrier.carrierAbbr, finishedBefore);
                keepUnfinished_ = true;
            } else {
                if (undone)
                    undoUnfinishedFile(copy, carrier.carrierAbbr, finishedBefore);
                unmade = true;
            }
            db::Value charge = found.rows.at(0).at(1);
            if (!db.tableExists("ERRORS"))
                common::tables::CreateErrorTable(data);
            std::string batch = carrier.batch;
            while (!batch.empty() && batch.front() == ' ')
                batch.erase(0, 1);
            std::string reason = waits ? UnfinishedFileReason(carrier.carrierName, batch)
                                       : UnmadeFileReason(carrier.carrierName, batch);
            std::string action = waits    ? UnfinishedFileAction(claims)
                                 : undone ? UnfinishedGeneratedFileAction(claims)
                                          : UnmadeFileAction(claims);
            reason.resize(std::min<std::size_t>(reason.size(), 254));
            action.resize(std::min<std::size_t>(action.size(), 254));
            db.exec("INSERT INTO ERRORS (PTNAME, CHARGE, R_CODE, REASON, ACTION) VALUES (?, ?, ?, ?, ?)",
                    {std::string(carrier.carrierName).substr(0, 100), charge, std::string(kUnmadeFileCode), reason,
                     action});
            // A waiting carrier's claims stamped before its file was undone
            // leave the run too: they come back with the claim file.
            db.exec(std::string("UPDATE HIST_TMP SET EXCLUDED = 1 WHERE ") +
                        (waits || undone ? "UCN > ? AND CAR_ABBR = ?" : whereUnmade),
                    params);
            // Its out-box row leaves the list, as it is not in the stored one.
            ports_.outbox.dropRow(intake::outboxKey(carrier.batch));
            // A finishing that went on past a failure (Ignore) stored its
            // row: it goes too, or the out-box would offer a file that is
            // gone. The batch number is this check's own.
            if ((waits || undone) && db.tableExists("STATUS"))
                db.exec("DELETE FROM STATUS WHERE ABBR = ? AND Trim(BATCH) = ? AND (SENT IS NULL OR SENT = '')",
                        {carrier.carrierAbbr, batch});
        }
    }
    // The working copy is moved away under its finished name when the file
    // of the claim file's last carrier is made; still here, it holds claims
    // that were not sent. A carrier stopped with its edits not saved waits
    // in it for Last File (generated claims wait in the practice).
    const std::string& workingCopy = s.CurrentClaimFile;
    const bool stoppedWaits = s.CarrierStoppedUnsaved && !generated;
    if (unmade && !keepUnfinished_ && !stoppedWaits && !workingCopy.empty() && workingCopy != kStopPath &&
        workingCopy != kAltaPointEntry && fs::exists(workingCopy)) {
        removeOrFail(workingCopy);
    }
}

// A carrier's finished file that this check listed and put in place, but
// whose claims were not all stamped: it goes, so that no file holds claims
// the run does not record, and the list's entry then counts for nothing
// (Last File finishes the carrier again, under a name of its own).
void BatchDriver::undoUnfinishedFile(const std::string& workingCopy, const std::string& carrierAbbr,
                                     const std::set<std::string>& finishedBefore) {
    const std::vector<intake::FinishedCarrier> entries = intake::ReadFinishedCarriers(workingCopy);
    std::vector<intake::FinishedCarrier> kept;
    bool undone = false;
    for (const intake::FinishedCarrier& entry : entries) {
        if (!ascii::equalsCaseBlind(entry.carrierAbbr, carrierAbbr) || finishedBefore.count(entry.file.string())) {
            kept.push_back(entry);
            continue;
        }
        undone = true;
        if (!fs::exists(entry.file))
            continue;
        // The file goes first: a run that ends before its entry does leaves
        // an entry naming no file, which counts for nothing.
        removeOrFail(entry.file.string());
        if (const int e = fs::syncFolder(entry.file.parent_path()); e != 0)
            throw NumberedError(75, "Path/File access error: " + entry.file.parent_path().string() + " " +
                                        std::strerror(e));
    }
    if (!undone)
        return;
    // The carriers finished before stay listed whatever happens to the
    // rewrite: their files are kept, and Last File must pass over them.
    intake::KeepFinishedCarriers(workingCopy, kept);
}

// The claims of the file being processed that went into no finished file
// leave the run's claim table while its working copy stays: they come back
// with it when Last File takes it up.
void BatchDriver::dropUncheckedClaims(const std::string& workingCopy, std::int32_t ucnBeforeFile) {
    if (workingCopy.empty() || !fs::exists(workingCopy))
        return;
    const std::filesystem::path data = ports_.shared.DataFolder;
    db::Database db(data);
    if (!db.tableExists(kRunClaims))
        return;
    db.exec("DELETE FROM HIST_TMP WHERE UCN > ? AND Trim(Coalesce(ELEXFXD, '')) = ''", {std::int64_t{ucnBeforeFile}});
}

// Which file a path names now (device, inode, size and time of its last
// change); "" when there is none.
std::string BatchDriver::FileIdentity(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// The finished files the working copy's list names with the file in place.
std::set<std::string> BatchDriver::FinishedFilesOf(const std::string& workingCopy) {
    std::set<std::string> out;
    if (workingCopy.empty() || workingCopy == kStopPath || workingCopy == kAltaPointEntry)
        return out;
    for (const auto& c : intake::MadeCarriers(workingCopy))
        out.insert(c.file.string());
    return out;
}

std::map<std::string, BatchDriver::SavedEdits> BatchDriver::SavedEditsOf() const {
    std::map<std::string, SavedEdits> out;
    const common::CarrierCheckList& carriers = ports_.shared.CarriersToCheck;
    for (int i = 1; i <= carriers.count(); ++i) {
        const common::CarrierCheckRow& carrier = carriers.row(i);
        if (carrier.folder.empty() || carrier.carrierAbbr.empty())
            continue;
        const std::filesystem::path folder = carrier.folder;
        for (const fs::Entry& e : fs::list(folder, carrier.carrierAbbr + "??????.pef", fs::ListKind::Files)) {
            const std::string path = (folder / e.name).string();
            out[path] = {carrier.carrierAbbr, FileIdentity(path)};
        }
    }
    return out;
}

// After the progress window's Stop (or a stop at a missing segment) every
// carrier after the stopped one ended with neither a finished file nor
// saved edits, as does a carrier stopped with its edits not saved: its
// claims are in the working copy alone. True when the claim file has such
// a carrier: the working copy stays for Last File, which passes over the
// carriers its list names. A carrier whose edits were saved in a file of
// their own during this check is listed there too (with no batch: saved
// edits, not a finished file), so that its claims are taken up from its
// saved edits alone.
bool BatchDriver::keepForStoppedCarriers(const std::string& workingCopy,
                                         const std::map<std::string, SavedEdits>& savedBefore) {
    const common::CarrierCheckList& carriers = ports_.shared.CarriersToCheck;
    const std::vector<intake::FinishedCarrier> made = intake::MadeCarriers(workingCopy);
    const std::map<std::string, SavedEdits> savedNow = SavedEditsOf();
    std::error_code ec;
    std::vector<intake::FinishedCarrier> saved;
    bool waiting = false;
    for (int i = 1; i <= carriers.count(); ++i) {
        const std::string& abbr = carriers.row(i).carrierAbbr;
        if (std::any_of(made.begin(), made.end(),
                        [&](const intake::FinishedCarrier& c) { return ascii::equalsCaseBlind(c.carrierAbbr, abbr); }))
            continue;
        std::string fresh;
        for (const auto& [path, edits] : savedNow) {
            const auto before = savedBefore.find(path);
            if (edits.carrierAbbr == abbr && (before == savedBefore.end() || before->second.identity != edits.identity) &&
                !std::filesystem::equivalent(path, workingCopy, ec))
                fresh = path;
        }
        if (fresh.empty())
            waiting = true;
        else
            saved.push_back({abbr, "", fresh});
    }
    if (!waiting)
        return false;
    for (const intake::FinishedCarrier& entry : saved)
        intake::AddFinishedCarrier(workingCopy, entry);
    return true;
}

// The claim file's end. The working copy stayed while its carriers were
// finished one by one; when this run finished one of them it has served
// (the claims of the others are in their files, excluded, or in a carrier's
// saved edits) and goes, with its list of finished carriers. A working copy
// none of whose carriers this run finished stays, as it was (a stop before
// the first carrier was finished: Last File takes it up again); so does one
// that still holds the claims of carriers the progress window's Stop ended,
// or of a carrier stopped with its edits not saved.
// When a carrier's saved edits took the working copy's name, the claim file
// went on under a name of its own: the saved edits stay, and only that
// name's list goes.
std::string BatchDriver::ApartCopyOf(const std::string& workingCopy) {
    if (workingCopy.empty() || workingCopy == kStopPath || workingCopy == kAltaPointEntry)
        return {};
    return std::filesystem::path(workingCopy).replace_extension(".wrk").string();
}

void BatchDriver::endWorkingCopy(const std::string& workingCopy, const std::set<std::string>& finishedBefore,
                                 const std::string& checkedCopy, const std::string& apartBefore,
                                 const std::map<std::string, SavedEdits>& savedBefore) {
    if (workingCopy.empty() || workingCopy == kStopPath || workingCopy == kAltaPointEntry)
        return;
    // The rest of the claim file, moved apart when a carrier's saved edits
    // took the working copy's name, has served: its carriers are finished,
    // saved, excluded or not made.
    // A carrier whose finishing a failure ended waits in it for Last File
    // (the carriers with saved edits listed beside it, so that Last File
    // takes their claims from the saved edits alone).
    const std::string& now = ports_.shared.CurrentClaimFile;
    const bool stoppedUnsaved = ports_.shared.CarrierStoppedUnsaved;
    if (!now.empty() && now != workingCopy && now != kStopPath && now != kAltaPointEntry) {
        if ((keepUnfinished_ || stoppedUnsaved) && fs::exists(now) && keepForStoppedCarriers(now, savedBefore))
            return;
        if (fs::exists(now)) {
            removeOrFail(now);
        }
        intake::ForgetFinishedCarriers(now);
    }
    // After a stop at a missing segment (or the progress window's Stop after
    // a carrier's saved edits took the working copy's name) the rest of the
    // claim file moved apart during this check: it stays while it holds
    // claims of carriers with neither a file nor saved edits, and goes with
    // its list once it has served.
    const std::string apart = ApartCopyOf(workingCopy);
    if (now == kStopPath && fs::exists(apart) && FileIdentity(apart) != apartBefore &&
        !keepForStoppedCarriers(apart, savedBefore)) {
        removeOrFail(apart);
        intake::ForgetFinishedCarriers(apart);
    }
    // Written anew during the check: a carrier's saved edits took its name.
    if (fs::exists(workingCopy) && FileIdentity(workingCopy) != checkedCopy)
        return;
    // A carrier whose finishing a failure ended waits in it for Last File.
    if (keepUnfinished_ && fs::exists(workingCopy))
        return;
    bool finishedNow = false;
    for (const auto& file : FinishedFilesOf(workingCopy))
        finishedNow = finishedNow || !finishedBefore.count(file);
    if (finishedNow && fs::exists(workingCopy) && (now == kStopPath || stoppedUnsaved) &&
        keepForStoppedCarriers(workingCopy, savedBefore))
        return;
    if (finishedNow && fs::exists(workingCopy)) {
        removeOrFail(workingCopy);
    }
    if (!fs::exists(workingCopy))
        intake::ForgetFinishedCarriers(workingCopy);
}

// The stopped file's unfinished claims leave HIST_TMP (they come back with
// the file); the claims of its carriers finished before the stop, whose
// files are in the out-box, and those of the files before it stay. A failure
// falls back to deleting HIST_TMP.dbf, and a failure of that is ignored.
void BatchDriver::dropClaimsFrom(std::int32_t ucnBeforeFile) {
    const std::filesystem::path data = ports_.shared.DataFolder;
    try {
        db::Database db(data);
        if (!db.tableExists(kRunClaims))
            return;
        db.exec("DELETE FROM HIST_TMP WHERE UCN > ? AND (ELEXFXD IS NULL OR Trim(ELEXFXD) = '')",
                {std::int64_t{ucnBeforeFile}});
        const auto left = db.queryAll("SELECT Count(*) FROM HIST_TMP");
        if (std::get<std::int64_t>(left.rows.at(0).at(0)) > 0)
            return;
    } catch (const std::exception&) {
    }
    try {
        db::Database db(data);
        if (db.tableExists(kRunClaims))
            db.dropTable(kRunClaims);
    } catch (const std::exception&) {
    }
}

// The last file was stopped: HIST_TMP.dbf goes only when it holds no claim
// that is not excluded (a blank EXCLUDED counts as not excluded).
void BatchDriver::dropHistTmpWhenNothingLeft() {
    db::Database db(std::filesystem::path(ports_.shared.DataFolder));
    if (!db.tableExists(kRunClaims))
        return;
    bool any = false;
    {
        auto rows = db.query("SELECT HIST_TMP.UCN FROM HIST_TMP WHERE Coalesce(HIST_TMP.EXCLUDED, 0) = 0");
        any = rows.next();
    }  // the selection is closed before the file goes
    if (any)
        return;
    try {
        db.dropTable(kRunClaims);
    } catch (const std::exception&) {
    }
}

std::unique_ptr<apdb::Connection> BatchDriver::openRunConnection() {
    const common::SharedValues& s = ports_.shared;
    const auto app = common::RegistryRoutines::at(ports_.settings, common::kApplicationSettings);
    apdb::ConnectionSettings settings;
    settings.tableType = app.getText("ADSTableType", "ADS_CDX");
    settings.dataFolder = common::EndingSlash(s.APDataFolder);
    settings.server = s.PGServer;
    settings.port = s.PGPort;
    settings.database = s.PGLastDatabase;
    settings.user = s.PGUser;
    settings.password = s.PGPassword;
    // A mark waits this long for an invoice open elsewhere before the run's
    // in-use box offers Retry.
    settings.lockTimeoutSeconds = 5;
    return ports_.openAPConnection(settings);
}

}  // namespace qm::batch
