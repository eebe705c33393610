// The claims of a finished AltaPoint claim file are claimed in the practice
// as soon as the file is finished, not only when the run's marks come after
// its last carrier: every workstation's claim generator reads the practice's
// billing history before it takes a claim up, so a claim in a finished file
// is never sent again by another workstation without a question, whatever
// ends this run before its marks (a kill, a power cut, a server restart).
//
// The claim is this program's billing-history row of the invoice and batch
// (the row the marks write, batch/run_completion.h) with the run's key
// beside it (PracticeClaimKeys below); the invoice's bill keeps its pending
// state until the marks. The claims of a carrier are recorded before its
// finished file takes its name (RecordCarrierClaims). The pairs a run recorded this way
// are kept beside its claim table (.HIST_TMP.recorded: one "invoice<TAB>
// batch" a line), so that its marks know the rows as their own, and take
// them back when the user chooses not to mark the claims. The file goes
// with the run's practice file (ForgetRunPractice).
//
// Nothing is recorded outside AltaPoint mode, or for a practice without a
// prefix (AltaPoint 5 and 6). Under every marks setting the claims are
// recorded: claims never to be marked went out all the same, and, as after a
// No, their marks step takes back only the billing-history rows, so that
// the run's keys keep them claimed against every workstation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/shared_values.h"
#include "platform/apdb/connection.h"
#include "platform/registry/registry.h"

namespace qm::batch {

using RecordedClaims = std::set<std::pair<std::int32_t, std::int64_t>>;  // invoice and batch

// A run's claims are its own by a key unique to its data folder and run, not
// by invoice and batch: data folders number their batches alike. Each claim
// a run records in the practice gets a row of the practice's claim keys
// (AltaPoint 7: table quillmark_claims of the practice database; AltaPoint
// 5: <prefix>QC.dbf in the AltaPoint data folder; either is made on first
// use): invoice, batch, the run's key, the day it was claimed, and whether
// the run marked it. A claim stays claimed until its run marks it or takes
// it back, whatever the day. The billing-history row the claim shares with
// every run of the same invoice and batch goes only with the last key of the
// pair. A billing-history row without a key is an earlier build's: read as
// before, by its date.
//
// The data folder's key (.APFolder.key, made on first use) begins every key
// of its runs: "<folder>.<run>", each eight hexadecimal digits.
std::string DataFolderKey(const std::filesystem::path& dataFolder);
// A new key of a run of the data folder.
std::string NewRunKey(const std::filesystem::path& dataFolder);

struct ClaimKey {
    std::int64_t batch = 0;
    std::string run;
    bool marked = false;
    bool today = false;  // claimed today
};

class PracticeClaimKeys {
public:
    // Makes the table when it is missing. `apFolder`: the AltaPoint data
    // folder (AltaPoint 5). Throws when it cannot be made or read.
    PracticeClaimKeys(apdb::Connection& connection, std::string_view apTableType, std::string_view prefix,
                      const std::string& apFolder);
    PracticeClaimKeys(apdb::Connection& connection, const common::SharedValues& shared);

    // The run's key of the claim (unmarked), unless the run has it already.
    void claim(std::int32_t invoice, std::int64_t batch, const std::string& run);
    // The run marked the claim (its key is made when missing).
    void mark(std::int32_t invoice, std::int64_t batch, const std::string& run);
    // Removes the run's key of the claim; true when no other run keeps the
    // pair (its billing-history row may go).
    bool release(std::int32_t invoice, std::int64_t batch, const std::string& run);
    // Every key of the invoice.
    std::vector<ClaimKey> of(std::int32_t invoice);
    // True when a key of the pair is there (the billing-history row is not an
    // earlier build's).
    bool keyed(std::int32_t invoice, std::int64_t batch);
    // True when another run claimed the invoice on or after the day the run
    // of `runPattern` (a run's key, or a data folder's key followed by ".%"
    // for any run of the folder) claimed it in `batch`; nullopt when no key
    // of that claim is there.
    std::optional<bool> claimedSince(std::int32_t invoice, std::int64_t batch, const std::string& runPattern);

private:
    apdb::Connection& c_;
    std::string table_;
    bool pg_ = false;
};

// Lets a run's recorded claim go (the claim is not to be marked): the run's
// key, and the billing-history row of the pair when no other run keeps it;
// for a run of an earlier build (`run` ""), the row unless another run keys
// the pair. One transaction on AltaPoint 7. Throws when the practice cannot
// be written.
void ReleaseRecordedClaim(apdb::Connection& connection, PracticeClaimKeys& keys, std::string_view apTableType,
                          std::string_view prefix, std::int32_t invoice, std::int64_t batch, const std::string& run);

// A recorded claim that went out and is not to be marked (the marks question
// or the start's question answered No, or marks never made): its
// billing-history row goes unless another run marked the pair, and the run's
// key stays (made again when a take-back killed half-way took it), so the
// claim stays claimed against every workstation and data folder until it is
// marked or given back. One transaction on AltaPoint 7. Throws when the
// practice cannot be written.
void ForgoRecordedMark(apdb::Connection& connection, PracticeClaimKeys& keys, std::string_view apTableType,
                       std::string_view prefix, std::int32_t invoice, std::int64_t batch, const std::string& run);

// True when the run's claims are recorded as they finish: AltaPoint mode
// and a practice named, whatever the marks setting (`settings`, kept for
// the callers, is not read).
bool RunClaimsAreRecorded(const common::SharedValues& shared, reg::Store* settings);

// Records the claims of the finished file `finishedName` (the HIST_TMP rows
// stamped with it and not excluded) under `batch` in the practice, each
// invoice once; a row there already is left as it is. On AltaPoint 7 the
// rows of one file are one transaction. Throws (apdb::ApdbError, NumberedError
// or std::runtime_error) when the practice or the data folder cannot be
// written; what was kept beside the claim table is written before the
// practice, so the marks never take a row of this run for another run's.
// `connection` is opened from the shared values when null.
void RecordFinishedFileClaims(const common::SharedValues& shared, std::string_view finishedName, std::int64_t batch,
                              apdb::Connection* connection = nullptr);

// Records the not-excluded claims of carrier `carrierAbbr` in the run's
// claim table that have no finished file yet under `batch`, as the kept
// list and the practice do for a finished file's: called before the
// carrier's finished file takes its name, so that a run that ends at any
// moment after it leaves no file whose claims the practice does not know.
// The claims of a file that never took its name are let go when the run's
// marks are made (ReleaseUnfinishedRecordedClaims). Throws as
// RecordFinishedFileClaims.
void RecordCarrierClaims(const common::SharedValues& shared, std::string_view carrierAbbr, std::int64_t batch,
                         apdb::Connection* connection = nullptr);

// Lets go of the recorded claims (RunRecordedClaims) whose file never took
// its name (no finished claim of the claim table has the invoice and batch):
// they were not sent. `login` and `prefix`: the practice (a left-over
// table's); null `login` takes the shared values'. Returns them. Throws when
// the practice cannot be reached or written.
std::vector<std::pair<std::int32_t, std::int64_t>> ReleaseUnfinishedRecordedClaims(
    const common::SharedValues& shared, const apdb::ConnectionSettings* login, std::string_view prefix,
    apdb::Connection* connection = nullptr);

// The claims of a partially edited file the user saved (Stop Checking and
// Save Edits, or a carrier whose check could not be set up) stay pending in
// AltaPoint until a later run (Last File) finishes the file. They are claimed
// in the practice as the file is saved, with the same billing-history row
// under the carrier's batch, so that another workstation's generator meets
// them through the same question as a finished file's. The data folder keeps
// which claims those are (.APSaved.claims, one "practice<TAB>invoice<TAB>
// batch<TAB>saved file<TAB>chart number<TAB>run key<TAB>pending at the save" a line): the run that finishes them records them
// under its own batch and lets the saved file's row go in the same
// transaction, and a saved file that was replaced or removed gives its
// claims back when the carrier's next file is saved.
struct SavedClaim {
    std::string practice;  // PracticeKey
    std::int32_t invoice = 0;
    std::int64_t batch = 0;
    std::string file;   // the saved file's path
    std::string chart;  // its CHARTNO ("<account>-<invoice>"); may be empty
    std::string run;    // the key of the run that saved it ("" on a line of an earlier build)
    // The bill was pending when the file was saved ("Y"/"N"; "" on a line of
    // an earlier build): a bill that was not (a resubmission) is not read as
    // marked by another run.
    std::string pending;
};

// Records the not-excluded claims of carrier `carrierAbbr` in the run's
// claim table that have no finished file (the saved file's claims) under
// `batch`, and keeps them in the data folder's list. Nothing outside AltaPoint
// mode or for a practice without a prefix. Throws as RecordFinishedFileClaims.
void RecordSavedFileClaims(const common::SharedValues& shared, std::string_view carrierAbbr, std::int64_t batch,
                           const std::filesystem::path& savedFile, apdb::Connection* connection = nullptr);

// The data folder's saved-file claims, every practice's. Throws when the
// list is there and cannot be read.
std::vector<SavedClaim> SavedFileClaims(const std::filesystem::path& dataFolder);

// Before a carrier file is finished: the claims of a saved file among the
// carrier's unfinished claims that another run has sent since (another run's
// key of the invoice claimed on or after the saved claim's, an earlier
// build's billing-history row of today, or a bill that was pending when the
// file was saved and is no longer) leave the file
// (excluded in the carrier's work table <abbr>ANSI in `carrierFolder` and in
// the run's claim table) and give back the saved file's row. Returns their
// chart numbers. Throws when the practice or the tables cannot be read or
// written.
std::vector<std::string> LeaveOutSavedClaimsSentElsewhere(const common::SharedValues& shared,
                                                          std::string_view carrierAbbr,
                                                          const std::filesystem::path& carrierFolder);

// The box naming them.
std::string SavedClaimsSentElsewhereText(const std::vector<std::string>& claims);

// A saved file taken up again may find no account for a claim whose CLM01
// holds the invoice alone (another workstation's pull rewrote the practice
// folder's batch table): the carrier's unfinished claims whose chart number
// is a saved claim's bare invoice number take the chart number the claim
// was saved with, so that its marks find it.
void RestoreSavedChartNumbers(const common::SharedValues& shared, std::string_view carrierAbbr);

// The working copy's name of a run of generated AltaPoint claims, which have
// no claim file of their own: <data folder>/Mixed/APCLAIMS.wrk. No file is
// made under it; the finishing lists each carrier's finished file beside it
// (intake/finished_carriers.h), so that a run killed between putting a file
// in place and stamping its claims is settled as any claim file's, and it is
// never a carrier's saved edits (<abbr><yymmdd>.pef), which Last File takes
// up. The run forgets the list when its claim table is settled.
std::filesystem::path GeneratedRunWorkingCopy(const std::filesystem::path& dataFolder);

// The invoice and batch pairs the run of the data folder's claim table
// recorded as its files were finished. Throws when the list is there and
// cannot be read: the run's own rows would be taken for another's.
RecordedClaims RunRecordedClaims(const std::filesystem::path& dataFolder);
// Forgets them (the claim table is settled, dropped, or made anew).
void ForgetRunRecordedClaims(const std::filesystem::path& dataFolder);

// The practice a left-over claim table was made for (kept beside it,
// .HIST_TMP.practice), when these shared values reach it: the same server
// (or AltaPoint data folder) and table type. Its login (the database the
// table's) and table prefix; nullopt outside AltaPoint mode and for a table
// of no practice or of a practice these values do not reach.
struct LeftOverPractice {
    apdb::ConnectionSettings login;
    std::string prefix;
};
std::optional<LeftOverPractice> LeftOverRunPractice(const common::SharedValues& shared);
// The same for a practice key (PracticeKey) kept elsewhere.
std::optional<LeftOverPractice> PracticeOfKey(const common::SharedValues& shared, const std::string& key);

// The recorded claims (RunRecordedClaims) whose file never took its name:
// no finished claim of the data folder's claim table has the invoice and
// batch. None without a claim table.
RecordedClaims UnfinishedRecordedClaims(const std::filesystem::path& dataFolder);

// Take-backs of recorded claims that could not reach the practice (its
// server down, its folder out of reach): kept in the data folder
// (APTakeBacks.txt, a line each: practice key, run key, invoice, batch, and
// "unmarked" for a claim that went out unmarked) so that the next start
// tries them again. Until they are taken back, the rows keep the claims
// claimed against every run of the practice. A claim that went out unmarked
// keeps its key when it is taken back (ForgoRecordedMark); one that never
// went out is let go whole (a line of an earlier build too).
struct PendingTakeBack {
    std::string practice;
    std::string run;
    std::int32_t invoice = 0;
    std::int64_t batch = 0;
    bool wentOut = false;
};
// Adds the claims of run `run` of practice `practice` (`wentOut`: they went
// out unmarked); false (and `error`) when the list cannot be read or
// written.
bool KeepPendingTakeBacks(const std::filesystem::path& dataFolder, const std::string& practice,
                          const std::string& run, const RecordedClaims& claims, std::string* error = nullptr,
                          bool wentOut = false);
// The take-backs the list holds (lines that are not whole are left out).
// Throws when the list is there and cannot be read.
std::vector<PendingTakeBack> PendingTakeBacks(const std::filesystem::path& dataFolder);
// Tries the list's take-backs whose practice these shared values reach (a
// row already gone is taken back); the others, and those that fail again,
// stay listed. Returns those still listed; `why` says why the last failed.
std::vector<PendingTakeBack> RetryPendingTakeBacks(const common::SharedValues& shared, std::string* why = nullptr);
// The box naming the take-backs still pending and that the next start tries again.
std::string PendingTakeBacksText(const std::vector<PendingTakeBack>& pending, const std::string& why);

// A run that ended before its marks (a kill, a power cut) left its claim
// table: the claims of its finished files are in those files, and the
// settling keeps the files for sending. Their marks are completed here, in
// the practice the table was made for (kept beside it, .HIST_TMP.practice;
// the shared values give the server's login and the AltaPoint data folder):
// for each invoice and batch of a finished claim, the billing-history row
// when the run did not record it (it ended before the recording, or before
// its COMMIT), and the bill's mark, as one transaction on AltaPoint 7 (a
// mark made already is made again harmlessly). Nothing when the table was
// not made for a practice these shared values reach, or the marks setting
// says never to mark. Returns the pairs marked; a failure ends the marks
// there (the rest are listed as not marked by the settling).
RecordedClaims CompleteLeftOverMarks(const common::SharedValues& shared, reg::Store* settings,
                                     apdb::Connection* connection = nullptr);

// The claims of the out-box file of batch `batch` in the data folder (its
// HISTORY rows, and HIST_TMP's while a run is going on) that another run has
// marked since this one recorded them in the practice: "<CHARTNO> (batch
// <n>)" each. Empty outside AltaPoint mode, and when the practice cannot be
// reached (the caller cannot tell, and says nothing).
std::vector<std::string> ClaimsMarkedElsewhere(const common::SharedValues& shared, std::string_view batch,
                                               apdb::Connection* connection = nullptr);

// The box that flags such a file before it is sent.
std::string MarkedElsewhereOutboxText(std::string_view batch, const std::vector<std::string>& claims);

}  // namespace qm::batch
