// The 997 detail report: each error that a 997 reports (AK3, with the AK4
// after it) becomes one 997RPT row naming the claim, the patient, the payer,
// the sent segment with its catalogue name, the field name of the carrier's
// rule table and the value that was sent. The sent claim file is the copy
// kept in the data folder's ClaimFiles folder under the batch number of the
// 997's AK1; it is reloaded into RAW997D, one row per segment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "responses/claim_file_match.h"
#include "common/date_time.h"
#include "common/shared_values.h"
#include "common/tables/table_def.h"
#include "platform/dialogs/prompter.h"
#include "responses/report_work_folder.h"

namespace qm::responses {

// The step label and the progress bar of the detail report's window.
class AckReportProgress {
public:
    virtual ~AckReportProgress() = default;
    virtual void setCurrentAction(std::string_view text) = 0;  // lblCurrentAction
    virtual void setBarMax(std::int64_t max) = 0;              // prb997Progress.Max
    virtual void setBarValue(std::int64_t value) = 0;          // prb997Progress.Value
};

class NullAckReportProgress : public AckReportProgress {
public:
    void setCurrentAction(std::string_view) override {}
    void setBarMax(std::int64_t) override {}
    void setBarValue(std::int64_t) override {}
};

// The work tables, made by every run in a work folder of its own (see
// ReportWorkFolder).
const common::tables::TableDef& RAW997D();
const common::tables::TableDef& RPT997();

// Creates the empty table in `folder`.
void Create997RawDataTable(const std::filesystem::path& folder);
void Create997RPTTable(const std::filesystem::path& folder);

// One segment of the sent claim file as RAW997D holds it.
struct SentSegment {
    std::string carAbbr;
    std::string carPath;
    std::string payer;
    std::string loop;
    std::string ptName;
    std::string claimInfo;
    std::string segName;
    std::int32_t segIndex = 0;
    std::string rawData;  // the segment line, terminator included
};

struct SentClaimFile {
    std::vector<SentSegment> segments;  // in file order: the ISA first
    bool aborted = false;               // the user chose Abort in an error box
};

// Reloads the sent claim file into RAW997D of `workFolder`: rewrites it one segment per line,
// sets the shared separators to its own (characters 104-106), keys every
// segment with the ANSI_SEG catalogue and the claim, patient and payer in
// force, and gives every row the carrier of the file's (last) receiver
// segment. A line the catalogue has no row for shows a message and still
// gets its row. Errors show the error box ("in DBFMergeFor997").
SentClaimFile DBFMergeFor997(common::SharedValues& shared, dlg::Prompter& prompter, AckReportProgress& progress,
                             const std::filesystem::path& claimFile, const std::filesystem::path& workFolder);

// One 997RPT row.
struct AckErrorRow {
    common::DateTime fileDate;  // the zero date when ISA09 is empty
    std::string testProd;       // "TEST" or "PROD"
    std::string senderId;
    std::string receiverId;  // ISA08 of the 997's interchange (not a column)
    // The ids of the 997's interchange the error stands in (not a column):
    // it is related to a claim file only when that file went the other way.
    std::optional<InterchangeIds> interchange;
    std::string carrier;
    std::string batch;
    std::string ptName;
    std::string billNo;
    std::int32_t segPos = 0;
    std::string segIndex;
    std::string segName;
    std::string segValue;
    std::string elementId;
    std::string elementNum;
    std::string subElNum = "0";
    std::string fldName;
    std::string fldValue;
    std::string errDesc;
    std::string fldDesc;
    // The ST02 of the transaction set the error is in (from the AK2 before
    // it); "" when the 997 named none: the first set of the sent file.
    std::string setControl;
    // The warning of an acknowledgment that is not whole (ACK_NOTE); "" when it is.
    std::string ackNote;
};

enum class AckReportOutcome {
    Ready,             // 997RPT is complete: show "997.rpt"
    ClaimFileMissing,  // the message was shown; 997RPT holds the first-pass rows
    Mismatch,          // a position lies beyond the sent file; the message was shown
    Aborted,           // the user chose Abort in an error box
    Incomplete,        // the 997 ends before any error was read whole; the warning was shown
};

struct AckReport {
    AckReportOutcome outcome = AckReportOutcome::Aborted;
    std::vector<AckErrorRow> rows;  // as written to 997RPT
    std::string batch;              // the AK102 of the last AK1
    // The run's work folder, holding 997RPT.dbf (and RAW997D.dbf); removed
    // when the last copy of the report goes. Null when it could not be made.
    std::shared_ptr<ReportWorkFolder> tables;
    std::filesystem::path table() const { return tables ? tables->path() / RPT997().fileName : std::filesystem::path(); }
};

// The whole run of the detail report for the 997 at `ackFile` (rewritten one
// segment per line). Each error's position counts from the ST of its own
// transaction set, the one its AK2 names by control number. The batch names ClaimFiles/<batch>.txt only when it is
// all digits; any other batch is "not found". `today` places two-digit years
// in their nearest century. A 997 that is not whole names it on every row
// (ACK_NOTE); the segment it ends inside gives nothing, and when no error
// was read whole the warning is shown instead of a report.
AckReport Build997Report(common::SharedValues& shared, dlg::Prompter& prompter, AckReportProgress& progress,
                         const std::filesystem::path& ackFile, const common::DateTime& today = common::DateTime::now());

// The claim-file copy a batch names: <data>/ClaimFiles/<batch>.txt for a batch
// of digits only, else nothing.
std::optional<std::filesystem::path> claimFileOfBatch(const std::filesystem::path& dataFolder, std::string_view batch);

}  // namespace qm::responses
