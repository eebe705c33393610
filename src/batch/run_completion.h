// The run completion: the tail of the batch run, after the last queued file
// or after the user chose not to go on. In this order:
//   1. the excluded claims leave HIST_TMP, and in AltaPoint mode so do the
//      claims whose carrier file was never finished (no ELEXFXD); with none
//      left HIST_TMP.dbf goes;
//   2. in AltaPoint mode (a practice chosen, or AltaPoint 7) the invoices of
//      the run's claims are marked billed: never, always, or after asking,
//      by the setting ApMarkClaims (0, 1, 2; default 2). The marks are made
//      only while the run still holds the practice (batch/practice_run.h);
//      the billing-history rows the run recorded as its files were finished
//      (batch/finished_claims.h) are its own, and go when the claims are
//      not to be marked;
//   3. the run reports (ShowReports);
//   4. the run's AltaPoint connection is closed;
//   5. HIST_TMP is appended to HISTORY (History.dbf made when missing; an
//      older HISTORY without BATCH is upgraded and the append made again)
//      and HIST_TMP.dbf is deleted;
//   6. Errors.dbf is deleted;
//   7. the out-box slides into view when it lists files, else it unloads;
//   8. the progress window unloads.
// Failures show the driver's error box ("tmrGo_Timer"); Abort ends the run
// there and the progress window stays.
//
// Where this differs from the program it replaces:
//  - the AltaPoint statements take the invoice number and the batch number as
//    bound values, each checked to be a whole number first (a CHARTNO or a
//    BATCH that is not one gets the error box and its row is passed over),
//    and the practice prefix, a table name, must be letters and digits;
//  - only a claim whose finished file was written (ELEXFXD stamped) is
//    marked billed;
//  - each invoice is marked and recorded once per batch number it was sent
//    with, even when several claim rows carry the pair; a pair whose marking
//    was not made is tried again at its next row;
//  - when an invoice's billing update was not made (Cancel in the "invoice
//    in use" box, Ignore in the error box) its billing-history row is passed
//    over too, so the history never says billed when it was not; on
//    AltaPoint 7 the row and the update are one transaction, and a mark whose
//    row is there already (its answer was lost) is not made twice;
//  - HISTORY's text columns are narrower than HIST_TMP's: the append cuts
//    each value to the width of its HISTORY column instead of failing;
//  - a failed append shows the error box; Ignore keeps HIST_TMP.dbf.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "batch/ports.h"
#include "common/error_guard.h"
#include "platform/dbf/dbf.h"

namespace qm::batch {

class PracticeClaimKeys;
struct UnmarkedClaim;

inline constexpr std::string_view kMarkSetting = "ApMarkClaims";
inline constexpr std::int32_t kMarkNever = 0;
inline constexpr std::int32_t kMarkAlways = 1;
inline constexpr std::int32_t kMarkAsk = 2;

// The box of an invoice in use in AltaPoint (the "always" path).
inline constexpr std::string_view kInUseTitle = "Error";
std::string InvoiceInUseText();
// The lines added to it naming the sessions of the practice database that
// hold the bills (AltaPoint 7), when the server tells them; empty otherwise.
std::string InvoiceHoldersText(const std::vector<std::string>& holders);

// The two statements that mark one invoice billed, with '?' for the invoice
// number and (in the history row) the batch number, for the AltaPoint
// version of apTableType ("ADS_CDX" 5, "postgres" 7, any other 6), spelled
// for the connection's dialect. The prefix must be letters, digits or '_'
// (NumberedError 5 otherwise; not needed for AltaPoint 7).
// billingTakeBack removes the history row billingHistory wrote today, when
// the invoice's mark could not follow it.
// billingRecorded counts the history rows of the invoice and batch this
// program wrote (a mark made already, whose answer was lost);
// billingBatchesToday gives the batches this program recorded for the
// invoice today. billingHold (AltaPoint 7) holds the invoice's bill until the
// mark's transaction ends, so two runs mark one invoice one after the other.
// billingMarked counts the invoice's bill when it is no longer pending.
// billingMarkedSince counts, for an invoice and batch (three values: the
// invoice, the batch, the invoice again and the batch again), the history
// rows this program wrote of the invoice in another batch on or after the
// day it recorded the batch: another run sent the claim since.
// billingRelease removes this program's history row of the invoice and
// batch whatever its date (a saved file's claim, finished or given back).
struct APMarkStatements {
    std::string billingUpdate;
    std::string billingHistory;
    std::string billingTakeBack;
    std::string billingRecorded;
    std::string billingBatchesToday;
    std::string billingHold;
    std::string billingMarked;
    std::string billingMarkedSince;
    std::string billingRelease;
};
APMarkStatements MarkStatements(apdb::Dialect dialect, std::string_view apTableType, std::string_view prefix);

// The invoice number of a claim row: the text of CHARTNO after its last
// "-" (account codes may hold "-"); nullopt when CHARTNO has no "-". Throws NumberedError (13 not a whole
// number, 6 beyond 32 bits) when that text is not one.
std::optional<std::int32_t> InvoiceOf(std::string_view chartNo);
// The batch number of a claim row's BATCH text (" 42" gives 42); throws
// NumberedError 13 when it is empty or not a whole number.
std::int64_t BatchNumberOf(std::string_view batch);

// The 22 history columns in the order the append copies them.
const std::vector<std::string>& HistoryColumns();
// INSERT INTO HISTORY (...) SELECT ... FROM HIST_TMP, each text column cut
// to the width it has in HISTORY (`historyFields`, the table's definition),
// followed by `where` (empty: every row).
std::string HistoryAppendSql(const std::vector<dbf::FieldDef>& historyFields, std::string_view where = {});

// Appends the HIST_TMP rows that `where` selects (empty: all) to HISTORY in
// `dataFolder`: History.dbf is made when missing, and an older HISTORY
// without BATCH is brought up to date and the append made again. The whole
// table is copied record by record (the same bytes HistoryAppendSql writes)
// when both tables hold the history columns as usual.
void AppendRunClaimsToHistory(const std::filesystem::path& dataFolder, std::string_view where = {});

// A HIST_TMP.dbf that an earlier run left in the data folder (it was
// aborted, the program ended in it, or its history append failed) is
// settled before anything adds to it, so that a new run starts a claim table
// of its own: the claims that went out in a finished file (ELEXFXD stamped,
// not excluded) are appended to HISTORY and listed as not marked billed
// (batch/unmarked_claims.h), and a finished file of theirs that the stored
// out-box does not list (the run ended before it was stored) is added to it
// as ready to send; the others were never sent and come
// back with their claim file, so they are dropped; then the file is deleted.
// Nothing happens when there is no such file. Throws when the append or the
// deletion fails; the file then stays. The batch driver settles before a run
// of claim files and start-up before anything else; a claim generator that
// fills HIST_TMP before its run starts settles before it writes.
// In AltaPoint mode the claim files the claim generator wrote for carriers
// the run never finished go too (their claims stay pending in the practice
// and are selected again); `removed` (when given) receives their paths.
// `marked`: the invoice and batch pairs whose marks were completed before
// (batch/finished_claims.h, CompleteLeftOverMarks); they are not listed.
// Claims the run's user chose not to mark (RunMarksAnswer) are listed too:
// they went out unmarked, as the run that took them back lists them.
void SettleLeftOverRunClaims(const std::filesystem::path& dataFolder,
                             std::vector<std::filesystem::path>* removed = nullptr,
                             const std::set<std::pair<std::int32_t, std::int64_t>>& marked = {});

// The user's answer to the marks of the run of the data folder's claim
// table, kept beside it (.HIST_TMP.marks: "yes" or "no", readable by the
// data folder's group) and on disk before the marks or their take-back
// start: a run killed in them is finished by the next settling as the user
// answered, never the other way. Forgotten with the table's practice
// (ForgetRunPractice) and when a new table's practice is kept. The answer is
// nullopt when none is kept, or the file holds neither word (it is then
// left as it is, and the question asked again). Keeping throws
// std::runtime_error when the file cannot be written.
void KeepRunMarksAnswer(const std::filesystem::path& dataFolder, bool mark);
std::optional<bool> RunMarksAnswer(const std::filesystem::path& dataFolder);
void ForgetRunMarksAnswer(const std::filesystem::path& dataFolder);

// The marks of a claim table an earlier run left (it ended before its marks
// were done), settled before the table is: as the run would have made them.
// Nothing outside AltaPoint mode, or when the table was not made for a
// practice these shared values reach (batch/finished_claims.h,
// LeftOverRunPractice). The answer the run kept decides: Yes completes the
// marks (CompleteLeftOverMarks), No finishes taking back the billing-history
// rows the run recorded as its files were finished. With no answer kept the
// setting decides as in the run: always marks; ask puts the run's question
// (`question`; none: nothing is done) when a claim went out in a finished
// file; never (or any other value) takes the recorded rows back. What the
// setting or the question decided is kept as the answer before it is acted
// on. Returns the invoice and batch pairs marked.
// A practice that cannot be reached leaves the marks, or the rows, as they
// are (the settling lists the claims not marked).
std::set<std::pair<std::int32_t, std::int64_t>> SettleLeftOverMarks(const common::SharedValues& shared,
                                                                    reg::Store* settings, APMarkQuestion* question,
                                                                    apdb::Connection* connection = nullptr);

// The question about the marks of a run that was interrupted (a kill, a
// power cut, a server restart) before its user answered: it says so and
// names the run's finished files and their claims, read from the data
// folder's claim table as it is asked, before the mark-as-billed question
// of the window (Yes "1", No "0").
std::string InterruptedRunMarksText(const std::filesystem::path& dataFolder);
// The finished claims (CHARTNO, batch) of a claim table an earlier run
// left in the data folder; none without one. Read before the settling
// removes the table, so that the marks it finished can be named.
std::vector<std::pair<std::string, std::int64_t>> LeftOverFinishedClaims(const std::filesystem::path& dataFolder);
// The marks the settling finished (`marked`, SettleLeftOverMarks), claim by
// claim: "\r\n<CHARTNO> (batch <n>)" for each claim of `leftOver` marked, then
// "\r\nInvoice <n> (batch <m>)" for any other pair marked. Empty when none.
std::string FinishedMarksNames(const std::vector<std::pair<std::string, std::int64_t>>& leftOver,
                               const std::set<std::pair<std::int32_t, std::int64_t>>& marked);
// The box telling them.
std::string InterruptedMarksFinishedText(const std::string& names);

class InterruptedRunMarkQuestion : public APMarkQuestion {
public:
    InterruptedRunMarkQuestion(dlg::Prompter& prompter, std::filesystem::path dataFolder)
        : prompter_(prompter), dataFolder_(std::move(dataFolder)) {}
    std::string ask() override;

private:
    dlg::Prompter& prompter_;
    std::filesystem::path dataFolder_;
};

// The highest claim number in HIST_TMP; 0 when it is missing or empty.
std::int32_t HighestRunClaimNumber(const std::filesystem::path& dataFolder);

// The box naming the claims that went out without their billing marks
// (`names`: one "\r\n<CHARTNO> (batch <n>)" each).
std::string UnmarkedClaimsText(const std::string& names);

// The box naming invoices another run had marked billed today (`names`:
// one "\r\n<CHARTNO> (batch <n>, already in batch <m>)" each).
std::string MarkedElsewhereText(const std::string& names);

class RunCompletion {
public:
    // `connection` is the run's AltaPoint connection (null outside AltaPoint
    // mode, or when it could not be opened). `reopen` (when given) opens it
    // again: a mark that finds no connection tries it first, so Retry in the
    // error box reaches a practice server that is back.
    using Reopen = std::function<std::unique_ptr<apdb::Connection>()>;
    RunCompletion(BatchRunPorts& ports, common::ErrorGuard& guard, std::unique_ptr<apdb::Connection> connection,
                  Reopen reopen = {})
        : ports_(ports), guard_(guard), connection_(std::move(connection)), reopen_(std::move(reopen)) {}

    void run();

private:
    void markInvoices();
    void markEach(bool inUseHandling);
    // Marks the invoices of HIST_TMP's finished claims (read into `rows`);
    // `done` receives each invoice and batch marked and recorded.
    void markRows(bool inUseHandling, db::RowSet& rows, std::set<std::pair<std::int32_t, std::string>>& done);
    // Runs the billing update; false when the user chose Cancel in the in-use box.
    bool executeUpdate(const apdb::Command& command, bool inUseHandling);
    // AltaPoint 7: the invoice's history row and billing update as one
    // transaction (skipped when the row is there already); false when the
    // user chose Cancel in the in-use box.
    bool markAtOnce(const APMarkStatements& statements, std::int32_t invoice, std::int64_t batch,
                    bool inUseHandling, const std::string& chartNo);
    // Names the invoices another run (another workstation or data folder)
    // had marked billed today before this run marked them.
    void nameMarkedElsewhere();
    // Takes back the billing-history rows the run recorded as its files were
    // finished (the claims are not to be marked).
    void takeBackRecorded();
    // The run lost the practice (`why`): the finished claims are listed as
    // not marked billed and named with the reason.
    void marksNotMade(const std::string& why);
    // Checks the run's hold on the practice (practice_run.h). When it was
    // lost and taken again, the run's connection to the practice, lost with
    // it, is opened again and the user is told; true then. `lost` receives
    // why the run cannot go on ("" when it can).
    bool holdTakenAgain(std::string& lost);
    // A mark made on AltaPoint 7 (markAtOnce) whose connection failed because
    // the server ended the run's sessions is made again once the hold is
    // taken again; `lost` receives why the marks cannot go on.
    bool markHeld(const APMarkStatements& statements, std::int32_t invoice, std::int64_t batch, bool inUseHandling,
                  const std::string& chartNo, std::string& lost);
    static std::vector<UnmarkedClaim> finishedClaims(const common::SharedValues& s);
    void rollBack();
    std::vector<std::string> billHolders();
    // Lists the claims of `rows` whose invoice and batch are not in `done`
    // (batch/unmarked_claims.h) and names them in one box.
    void listUnmarked(const db::RowSet& rows, const std::set<std::pair<std::int32_t, std::string>>& done);
    // Removes a billing history row whose invoice's mark was not made.
    void takeBack(const apdb::Command& command);
    void execute(const apdb::Command& command);
    void appendToHistory();

    BatchRunPorts& ports_;
    common::ErrorGuard& guard_;
    std::unique_ptr<apdb::Connection> connection_;
    Reopen reopen_;
    std::set<std::pair<std::int32_t, std::int64_t>> recordedHere_;  // invoice and batch this run recorded
    std::vector<std::string> markedElsewhere_;  // "<CHARTNO> (batch <n>, already in batch <m>)"
    std::set<std::pair<std::int32_t, std::int64_t>> triedMarks_;  // invoice and batch
    // The practice's claim keys on the run's connection (made on first use).
    PracticeClaimKeys& keys();
    std::shared_ptr<PracticeClaimKeys> keys_;
    apdb::Connection* keysConnection_ = nullptr;
    std::string runKey_;              // this run's ("" for an earlier build's claim table)
    std::set<std::string> ownRuns_;   // this run's and this data folder's saved files' runs
};

}  // namespace qm::batch
