// The 835 remittance parser: walks the segments of an 835 text, collects the
// check, payer, payee, claim and service-line values, writes one ERADATA row
// per service line (or per claim without lines) and lists the adjustment and
// remark codes met in ERAFOOTE, then shows the EOB report.
//
// The walk is an explicit state machine: the collected values (EraRow), the
// two pending flags (ClaimPending, LinePending), the rows written so far and
// the codes listed so far. Rows are written when the next SVC, the next CLP,
// a PLB or the SE is met, and by finish() for what is pending where the text
// ends. Each provider adjustment (every pair of every PLB) is a row of its
// own that carries only its check's values and the adjustment; a check with
// neither claims nor adjustments gets one such row so that it is listed.
// finish() also checks the envelope: the rows of a transaction set that was
// not closed, or whose SE count does not match, are marked incomplete, and a
// remittance cut before the first claim of its check (or before any check)
// still gets a row that carries the warning. The segment a cut text ends
// inside is read only as far as its whole elements, and a value of it that
// does not convert is passed over: the warning stands for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/shared_values.h"
#include "finishing/report_request.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/prompter.h"
#include "responses/era_text.h"
#include "responses/x12_envelope.h"

namespace qm::responses {

// Dates as a D column holds them.
inline constexpr const char* kEraNoServiceDate = "19000101";  // DOS before any date is met
inline constexpr const char* kEraNoEobDate = "18991230";      // DATE_EOB without DTM*405

// An amount as the remittance gave it; nullopt when it was not read (the
// element is empty, cut off or no number): the EOB shows it empty, never
// another claim's or check's amount.
using EraAmount = std::optional<double>;

// One ERADATA row, or the values being collected for the next one.
struct EraRow {
    std::string PYR_ADD, PYR_CITY, PYR_STATE, PYR_ZIP, PYR_PHONE, PYR_CONT;
    std::string PRAC_ADD, PRAC_CITY, PRAC_STATE, PRAC_ZIP;
    std::string PAYER, PRACIDTYPE, PRAC_ID, PRAC_NAME, PRVINSID, CHECKNUM;
    EraAmount CHK_AMT = 0.0;
    std::string DATE_EOB = kEraNoEobDate;
    std::string PAT_NAME, SBR_NAME, SBR_ID, PAT_CHART, PAT_HIC, PAT_ICN, INS_TYPE;
    EraAmount CLM_BILLED = 0.0, CLM_PAID = 0.0, CLM_PTRESP = 0.0;
    std::string CLM_REM;
    EraAmount CLM_ALLOW = 0.0, CLM_DED = 0.0, CLM_COIN = 0.0, CLM_WO = 0.0, CLM_ADJ = 0.0, CLM_PTPD = 0.0;
    std::string CLMADJCD, RENDPRVID;
    std::string DOS = kEraNoServiceDate;
    std::string POS, CPT;
    EraAmount Billed = 0.0, Allowed = 0.0, Deduct = 0.0, Coins = 0.0, PTPAID = 0.0;
    std::optional<int> UNITS = 0;
    EraAmount Writeoff = 0.0, PRV_PAID = 0.0;
    std::string XOVER, DetailAdj, PLB;
    // "" for a row of a whole remittance; else the warning that the file was
    // cut short, with what is missing.
    std::string EOB_NOTE;
    // What tells two checks of one number apart besides the payer's name:
    // the payer's identifier (TRN03) and the check's date as BPR16 holds it.
    std::string PAYER_ID, CHK_DATE;

    // The values in ERADATA's column order.
    std::vector<dbf::Value> record() const;
};

// One ERAFOOTE row.
struct EraFooterCode {
    std::string REM_CODE;
    std::string REM_DEF;
};

// The support table ERA_REM (REM_CODE, REM_DESC): the text of a code. Codes
// are compared without regard to case, as the database compares text; the
// first row of a code wins.
class EraRemarkTable {
public:
    EraRemarkTable() = default;
    // Reads ERA_REM.dbf of the data folder; a missing table gives no texts.
    static EraRemarkTable load(const std::filesystem::path& dataFolder);
    void add(const std::string& code, const std::string& text);
    std::string describe(const std::string& code) const;

private:
    std::unordered_map<std::string, std::string> texts_;  // upper-case code -> text
};

// The walk over one 835 text. parse() runs every segment; tests and the
// handler's error guard may also run them one at a time.
class EraParser {
public:
    explicit EraParser(const EraRemarkTable& remarks);

    // Line breaks (the parser's rule), separators, segment list.
    void load(std::string_view text);
    std::size_t segmentCount() const { return segments_.size(); }
    // Handles the segment at `i`; throws NumberedError for a value that does
    // not convert (13 Type mismatch, 6 Overflow), except in the segment a cut
    // text ends inside.
    void handleSegment(std::size_t i);
    // Writes the row still pending and marks the rows of an incomplete
    // remittance; called once after the last segment.
    void finish();
    // load(), every segment and finish(); the first conversion error propagates.
    void parse(std::string_view text);
    // Why the text is not a whole remittance ("" when it is); set by finish().
    const std::string& incomplete() const { return incomplete_; }
    // The values of the remittance that were not read (a number or date the
    // payer misformed, an element missing), each naming its element, its
    // claim or check and the text found; their rows show them empty and
    // their check's EOB names them (set by finish()).
    const std::vector<std::string>& unread() const { return unread_; }

    const std::vector<EraRow>& rows() const { return rows_; }
    const std::vector<EraFooterCode>& footer() const { return footer_; }
    const EraSeparators& separators() const { return separators_; }

    // The state machine, visible for tests.
    bool ClaimPending = false;
    bool LinePending = false;
    EraRow values;          // collected values

    void WriteERARow();
    void AddERAFooterCode(const std::string& code);

private:
    std::string value(std::size_t i, int element, int component = 0) const;
    bool startsWith(std::size_t i, std::string_view prefix) const;
    bool startsWithE(std::size_t i, std::string_view id, std::string_view qualifier) const;
    void takeAddress(std::size_t i, bool payee);
    void applyCasPair(const std::string& group, const std::string& reason, std::size_t i, int amountElement);
    void pushRow(EraRow row);
    void writeCheckRow(const std::string& plb);
    void handle(std::size_t i);
    // Element `element` of segment `at` as an amount, a whole number or a
    // date; nullopt (and a note of it) when it is not one. `what` names the
    // element for the note.
    EraAmount amountOf(std::size_t at, int element, const char* what);
    std::optional<int> unitsOf(std::size_t at, int element, const char* what);
    std::optional<std::string> dateOf(std::size_t at, int element, const char* what);
    // Whether element `element` of segment `at` was cut off by a cut of the
    // file (element 0: whether the segment was cut at all).
    bool cutOff(std::size_t at, int element) const;
    void noteUnread(std::size_t at, const std::string& what, const std::string& found, const char* kind);
    // A new check begins (ST or BPR): the row pending is written, then
    // nothing of the previous check carries over.
    void beginCheck();

    const EraRemarkTable& remarks_;
    EraSeparators separators_;
    std::vector<std::string> segments_;
    std::vector<EraRow> rows_;
    std::size_t checkFirstRow_ = 0;  // first row written for the current check
    std::vector<std::size_t> rowSets_;  // for each row: the transaction set (counted from 0) it was read in
    std::size_t setCount_ = 0;          // transaction sets begun so far
    bool checkOpen_ = false;            // a TRN was read and its SE not yet
    EnvelopeCheck envelope_;            // of the loaded text
    std::vector<std::size_t> cutSegments_;  // the segments a cut of the file ends inside
    std::string incomplete_;
    std::vector<std::string> unread_;
    // For each transaction set (counted from 0): the notes of what was not read in it.
    std::vector<std::vector<std::string>> unreadOfSet_;
    std::vector<EraFooterCode> footer_;
    std::unordered_set<std::string> footerCodes_;
};

// Amount and date conversions of the parser ("." as the decimal point in any
// locale); NumberedError 13 "Type mismatch" for a text that is no number or
// date, 6 "Overflow" for SVC05 beyond 16 bits.
double eraAmount(std::string_view text);
std::string eraDate(std::string_view ccyymmdd);
int eraUnits(std::string_view text);

// What the handler works with.
struct EraHandlerContext {
    common::SharedValues& shared;  // DataFolder; the report request
    dlg::Prompter& prompter;
    finishing::ReportWindow& reportWindow;
};

// The note on a check's EOB that names the values of it that were not read.
std::string unreadValuesWarning(const std::vector<std::string>& unread);

// The whole run: makes ERADATA and ERAFOOTE in a work folder of this run
// alone (see ReportWorkFolder), parses `text`
// (each segment under the error box "in ERAHandler": Ignore goes on with the
// next segment, Abort stops the run before the report; a value the payer
// misformed is no error: its row shows it empty and the EOB names it), writes the tables
// and shows "ERAS.rpt" (multiple) or "ERA.rpt" over them; the folder is
// removed once the report window has closed. Returns false when aborted.
// The EOB of a remittance cut short names it incomplete on its checks.
bool ERAHandler(const std::string& text, bool multiple, EraHandlerContext& context);

}  // namespace qm::responses
