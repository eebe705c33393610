// What the claim checks work in: the engine's state for one call of
// dbfCheckforErrors, the ports through which it asks the user, and the step
// result every step hands back to the walk.
//
// A check is a function
//
//     StepResult checkSomething(EngineContext& ctx, ...);
//
// that reads the current rule (ctx.rule), the current record (ctx.workingText,
// ctx.record()) and the value under test (ctx.row.valueUnderTest), changes the
// value under test when it fills or cleans it, and raises a violation with
//
//     ctx.shared.ErrorDescriptor[7] = ...;          // only where a code needs it
//     StepResult r = RaiseValidationError(ctx, "M-");
//     if (r != StepResult::Continue) return r;      // the reply took the walk elsewhere
//
// Every step returns Continue when the walk goes on with the caller's next
// step; any other result must be handed straight back up to the walk, which
// acts on it. Nothing here throws for control flow: exceptions are run-time
// errors only (a database error, a missing table or column), and the walk
// shows them in the common error box (Abort, Retry, Ignore).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/progress_port.h"
#include "common/shared_values.h"
#include "intake/outbox_row.h"
#include "platform/db/database.h"
#include "platform/db/recordset.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::finishing {
struct WorkRowsRead;
}

namespace qm::validation {

// ---------------------------------------------------------------------------
// Step results
// ---------------------------------------------------------------------------

enum class StepResult {
    // Go on with the caller's next step.
    Continue,
    // A corrected value is to be checked again: the element checks go back to
    // their re-entry point (right after the trim) with the value under test
    // as it now is. The element-check entry handles this itself and never
    // hands it on to the walk.
    RecheckValue,
    // Apply the current rule row again from its first step (the value is read
    // from the working text anew). Cancel on "Save Edits Thus Far?" ends here.
    RestartRow,
    // The record being checked was taken out by an exclusion: the walk goes
    // on at the record the work-table cursor now stands on (its text is
    // already in workingText), from the loop-change test on.
    ResumeWalk,
    // Leave this record: the walk moves to the next record.
    NextRecord,
    // The carrier's check has ended (stopped, or its last claim excluded);
    // the cursors are closed and the engine goes on with the next carrier.
    EndCarrier,
    // The call of dbfCheckforErrors ends (the last carrier's last claim was
    // excluded, or the user chose Abort in the error box).
    EndRun,
};

// ---------------------------------------------------------------------------
// The rows the checks and the dialogs read
// ---------------------------------------------------------------------------

// The current row of the carrier's rule matrix (<abbr>MATRIX or <abbr>UBMTRX).
// Null texts read as "" except where the difference matters (optional).
// The walk loads a row for every element it checks: the texts other than
// ELEMENT_ID are views into texts the engine keeps for its whole call (see
// RuleTexts), so that a row is loaded without copying them.
struct MatrixRow {
    long SEGINDEX = 0;
    long ELEMENT = 0;
    long SUBELEMENT = 0;
    bool addressNull = false;  // SEGINDEX, ELEMENT or SUBELEMENT is blank
    std::string ELEMENT_ID;
    std::string_view name;
    std::string_view Loop;
    std::optional<double> Min;    // nullopt when blank
    std::optional<double> Size;   // nullopt when blank
    std::optional<std::string_view> REQ;
    std::optional<std::string_view> Type;
    std::optional<std::string_view> Format;

    // The texts, "" when blank.
    std::string_view typeText() const { return Type ? *Type : std::string_view(); }
    std::string_view formatText() const { return Format ? *Format : std::string_view(); }
    std::string_view reqText() const { return REQ ? *REQ : std::string_view(); }
};

// One row of the element's conditional rule set (<abbr>CONDIT).
struct ConditionalRule {
    long SEQ = 0;
    std::optional<std::string> REQ_BY;  // nullopt: blank, never equals
    long SEGINDEX2 = 0;
    long ELEMENT2 = 0;
    long SUBEL2 = 0;
    std::optional<std::string> Valid;
    std::string msg;
    std::string REC_FLD1;
    std::string REC_FLD2;
};

// The conditional rules of the element under test, in SEQ order, and the row
// that is current when a "C-" error is raised (the first row for the
// filled-element form, the last for the value-list form). The raise step
// takes slots 14, 16, 18 and the REC_FLD texts from rows[current]; the
// conditional dialog lists msg and Valid of every row.
struct ConditionalRuleSet {
    std::vector<ConditionalRule> rows;
    std::size_t current = 0;

    const ConditionalRule* currentRow() const { return current < rows.size() ? &rows[current] : nullptr; }
};

// Keys of the current work-table row (<abbr>ANSI).
struct RecordKeys {
    long SEGINDEX = 0;
    long CLAIM = 0;
    bool claimNull = false;  // CLAIM is blank (the "Error 16110" case of an exclusion)
    long PRVHL = 0;
    long SBRHL = 0;
    long PATHL = 0;
    bool excluded = false;
};

// A work-table row's text: RAWDATA (the first 250 characters) and RAWDATA2
// (the rest, nullopt when blank).
struct SegmentText {
    std::string rawData;
    std::optional<std::string> rawData2;
    std::string whole() const { return rawData + rawData2.value_or(std::string()); }
};

// The values of one matrix row's checks (engine state that lives from the
// read of the element until the walk moves to the next matrix row).
struct RuleRowValues {
    std::string valueUnderTest;  // the element's text as the checks hold it
    std::string valueAsRead;     // as GetFieldValue gave it, before the trim
    std::string secondValue;     // "C-": the second element's text; "X-": the diagnosis code

    // Corrections of the second element of a rule pair (slot 19 "TWO"), put
    // into their own records when the row's checks end: one per element, in
    // the order given, a later reply for the same element replacing the
    // earlier one.
    struct PendingPut {
        std::string targetSEGINDEX;
        int targetElement = 0;
        int targetSubElement = 0;
        std::string value;
    };
    std::vector<PendingPut> pendingPuts;
    // The pending correction of the element at this address; nullptr when none.
    const PendingPut* pendingFor(long segIndex, long element, long subElement) const {
        const std::string seg = std::to_string(segIndex);
        for (auto it = pendingPuts.rbegin(); it != pendingPuts.rend(); ++it)
            if (it->targetSEGINDEX == seg && it->targetElement == element && it->targetSubElement == subElement)
                return &*it;
        return nullptr;
    }

    // The Value column of the element's valid-value rows, in SEQ order; the
    // valid-value check fills it before it raises "V-".
    std::vector<std::string> validValueRows;
    // The ICD9 column of the <abbr>CPT rows of the current procedure code; the
    // CPT cross-check fills it before it raises "X-" (the dialog lists them).
    std::vector<std::string> cptICD9;
    // The conditional rules of the element; filled by the conditional step.
    ConditionalRuleSet condit;

    // Empties every value (the texts and lists keep their storage).
    void clear() {
        valueUnderTest.clear();
        valueAsRead.clear();
        secondValue.clear();
        pendingPuts.clear();
        validValueRows.clear();
        cptICD9.clear();
        condit.rows.clear();
        condit.current = 0;
    }
};

// Claim values the checks remember for the whole call (never reset between
// claims or carriers, except where a check says so).
struct RememberedValues {
    double claimCharge = 0;         // CLM02
    std::string claimIdentifier;    // CLM01
    double lineCharge = 0;          // SV102
    std::string providerIdentifier; // NM109 at SEGINDEX 1200
    std::string payerName;          // NM103 at SEGINDEX 3400
    std::string placeOfServiceCode; // CLM05-1, at the end of that row's checks
    // Diagnosis codes, positions 1 to 5 (index 0 unused).
    std::array<std::string, 6> diagnosis{};
};

// A claim's row of HIST_TMP as the log rows and the dialogs use it.
struct HistoryClaim {
    std::optional<std::string> CHARTNO;
    std::string LNAME, FNAME;
    db::Value DOS1;     // Null when blank
    db::Value CHARGE;   // Null when blank
    std::string PROVIDER;
    std::string PROCMOD;
    std::string CARRIER;
    std::string CAR_ABBR;
};

// ---------------------------------------------------------------------------
// Ports
// ---------------------------------------------------------------------------

class EngineContext;
class CarrierRuleTables;
struct ValidValueRows;
struct ConditionalRows;

// How an error dialog ended.
enum class DialogClose {
    Answered,  // a button was pressed: shared.ErrorDecision holds the reply
    CloseBox,  // closed by its close box: the engine takes it as "{Ignore}"
};

// What a dialog gets to show one error. The descriptor, ValidValueList and
// RenderingProviderID are in ctx.shared; the rule, the conditional rule set
// and the CPT rows in ctx.rule and ctx.row.
struct ErrorDialogRequest {
    EngineContext& ctx;
};

// The two modal error dialogs. Each returns when the dialog has closed. On
// Answered, shared.ErrorDecision holds "{Stop}", "{Ignore}", "{Exclude}" or
// the corrected value (any other text, the empty text included); the
// conditional dialog also sets slot 19 ("ONE"/"TWO"). The dialogs write their
// own ERRORS rows.
class ErrorDialogPort {
public:
    virtual ~ErrorDialogPort() = default;
    // frmFoundError: every code but "C-" and "X-".
    virtual DialogClose showFoundError(ErrorDialogRequest& request) = 0;
    // frmFoundConditionalError: "C-" and "X-".
    virtual DialogClose showFoundConditionalError(ErrorDialogRequest& request) = 0;
};

// The out-box window (frmStatus) as the engine uses it.
class OutboxWindowPort {
public:
    virtual ~OutboxWindowPort() = default;
    // Its list lsvReadyFiles (a reference loads the window when needed).
    virtual intake::OutboxList& list() = 0;
    // Repaints the list after a change.
    virtual void refresh() {}
    // frmStatus.Hide: the window goes out of sight, the list stays.
    virtual void hide() = 0;
    // Unload: stores the list into STATUS and closes the window.
    virtual void unload() = 0;
};

// The finishing step of a checked carrier work table.
class CarrierFinishingPort {
public:
    virtual ~CarrierFinishingPort() = default;
    // Finishes the carrier of CarriersToCheck row `carrierIndex` (from 1).
    virtual void AnsiPostFormats(int carrierIndex) = 0;
    // The same, with the carrier's work table rows as the check leaves them,
    // for the finishing to take instead of reading the table again. A
    // finishing without use for them finishes as AnsiPostFormats does.
    virtual void AnsiPostFormatsOfRows(int carrierIndex, finishing::WorkRowsRead& rows) {
        (void)rows;
        AnsiPostFormats(carrierIndex);
    }
};

// Everything one call of the engine works with.
struct EnginePorts {
    common::SharedValues& shared;
    reg::Store& settings;
    dlg::Prompter& prompter;
    ErrorDialogPort& dialogs;
    batch::ProgressPort& progress;
    OutboxWindowPort& outbox;
    CarrierFinishingPort& finishing;
};

// ---------------------------------------------------------------------------
// The context
// ---------------------------------------------------------------------------

// Engine state the checks read and write. One object per call of
// dbfCheckforErrors; the per-carrier parts are replaced by each carrier's
// set-up.
class EngineContext {
public:
    explicit EngineContext(const EnginePorts& ports);
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;
    ~EngineContext();

    // ---- ports ----
    common::SharedValues& shared;
    reg::Store& settings;
    dlg::Prompter& prompter;
    ErrorDialogPort& dialogs;
    batch::ProgressPort& progress;
    OutboxWindowPort& outbox;
    CarrierFinishingPort& finishing;

    // ---- the carrier being checked ----
    int carrierIndex = 0;  // its CarriersToCheck row (from 1)
    const common::CarrierCheckRow& carrierRow() const;
    // The data folder and the carrier folder as databases (open from the
    // carrier's set-up on).
    db::Database& dataDB();
    db::Database& carrierDB();
    // Effective dates DATE1, DATE2, Date3, Date4, Date5 reached; index 1..5.
    std::array<bool, 6> DateReached{};
    // True while the carrier has a CARRIER row.
    bool hasCarrierRow() const;
    // A column of the carrier's CARRIER row; db::DbError ColumnMissing (3265)
    // for a column the table lacks; Null when the carrier has no row.
    db::Value carrierField(std::string_view column) const;
    bool carrierHasColumn(std::string_view column) const;
    // <abbr>ANSI, <abbr>MATRIX/<abbr>UBMTRX, <abbr>VALID/<abbr>UBVALD, <abbr>CONDIT, <abbr>CPT.
    std::string workTableName() const;
    std::string matrixTableName() const;
    std::string validTableName() const;
    std::string conditTableName() const;
    std::string cptTableName() const;
    // The carrier's rule tables as read for this carrier's check.
    CarrierRuleTables& ruleTables();
    // The valid-value rows and the conditional rules of the current rule's
    // address, as ruleTables() answers them from validTableName() and
    // conditTableName() in the carrier folder. An answer read from a table
    // held in memory is kept with the matrix row and given again while the
    // table, its name and the rule's address stay the same.
    const ValidValueRows& ruleValidValues();
    const ConditionalRows& ruleConditionalRules();

    // ---- the ICD9 list ----
    bool icd9ListAvailable = false;
    // Whether the carrier's ICD9 table lists the code (bound parameter;
    // false while no table is available).
    bool icd9Listed(std::string_view code);

    // ---- the current rule and record ----
    MatrixRow rule;              // the current matrix row
    std::string workingText;     // the current record's segment text; checks may replace it
    bool isaFlag = false;        // the current record is the ISA (SEGINDEX 10)
    RecordKeys record() const;   // keys of the current work-table row
    // A column of the current matrix row by name (db::DbError ColumnMissing
    // when the matrix has no such column).
    db::Value matrixField(std::string_view column) const;
    // The first row of the work table (from its first row, excluded rows
    // included) with this SEGINDEX and CLAIM; the cursor stays where it was.
    std::optional<SegmentText> findClaimSegment(long segIndex, long claim);

    // ---- values of the current rule row ----
    RuleRowValues row;
    // Starts a new rule row: empties row (the pending second values too).
    void beginRuleRow() { row.clear(); }

    // ---- call-wide values ----
    RememberedValues remembered;
    bool neverBundle = false;    // registry NeverBundle is "Y"

    // ---- HIST_TMP and ERRORS ----
    // The first HIST_TMP row whose UCN is the number; nullopt when none.
    std::optional<HistoryClaim> historyClaim(long ucn);

    // ---- engine internals (the walk's own files use these) ----
    struct Internals;
    Internals& internals() { return *in_; }
    const Internals& internals() const { return *in_; }

private:
    std::unique_ptr<Internals> in_;
};

// ---------------------------------------------------------------------------
// Raising an error
// ---------------------------------------------------------------------------

// Raises a violation of the current rule: slot 1 = code (two characters),
// then completes the descriptor, shows the matching dialog, lets waiting
// window messages run once and dispatches the reply (Ignore, Exclude,
// Stop, corrected value).
//
// Before the call the check has filled, by code:
//   "V-"  ctx.row.validValueRows
//   "C-"  ctx.row.condit (current row) and ctx.row.secondValue
//   "X-"  slots 7, 16, 18, ctx.row.secondValue and ctx.row.cptICD9
// The value under test is ctx.row.valueUnderTest.
//
// Returns Continue when the check goes on with its next step (Ignore, a
// correction, an exclusion that left the record, Cancel on a stop), with a
// correction already in ctx.row.valueUnderTest; RecheckValue when the
// corrected value is to be checked again (RecheckValues 1); RestartRow,
// ResumeWalk, EndCarrier or EndRun when the walk must take over.
StepResult RaiseValidationError(EngineContext& ctx, std::string_view code);

// The usage of a rule ("R", "O", "N" or its REQ text) with the carrier's
// effective dates: Type "R1".."N5" gives its letter once the date of that
// number is reached, else the REQ text. Defined with the context (the walk's
// alignment needs it as much as the element checks); the element checks use
// this one and do not define their own.
std::string ResolveDatedUsage(const EngineContext& ctx, std::string_view req, std::string_view type,
                              std::string_view format = {});
// The same as a view into `req` or `type`.
std::string_view DatedUsage(const EngineContext& ctx, std::string_view req, std::string_view type);

}  // namespace qm::validation
