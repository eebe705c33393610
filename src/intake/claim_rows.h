// The run's claim rows: while a claim file is loaded, the few values the run
// keeps about each claim (patient, chart number, first date of service and
// procedure, charge, diagnoses, providers, carrier) are gathered and written
// as one row of HIST_TMP in the data folder. A claim whose receiver carries
// no receiver/payer ID (carrier "XC") is excluded at once and logged in
// ERRORS.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "common/shared_values.h"
#include "common/x12_codec.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/prompter.h"

namespace qm::intake {

// ERRORS texts of a claim without a receiver/payer ID.
inline constexpr std::string_view kNoReceiverCode = "XC";
inline constexpr std::string_view kNoReceiverReason = "There was no Receiver\\Payer ID in the claim";
inline constexpr std::string_view kNoReceiverAction = "The claim was excluded by the system";

// HIST_TMP.PROCMOD holds 10 characters.
inline constexpr std::size_t kProcedureWidth = 10;

// The values of the claim being loaded. Texts as read from the file; the
// row writer upper-cases what it must.
struct ClaimValues {
    std::string providerName;  // billing provider: last or organisation name, ", ", first name
    std::string providerId;
    std::string lastName, firstName, middleInitial;  // subscriber, or the patient when one follows
    std::string chartNo;       // the patient control number (CLM01), maybe extended by an invoice
    double charge = 0;         // the claim's total charge, rounded to cents
    std::string diagnosis[4];
    std::string referringName;
    std::string procedure;     // first service line: procedure code, blank, first modifier
    common::DateTime serviceDate;        // first service line's date; the zero date when none
    common::DateTime lastServiceDate;    // written only when not the zero date
    std::int32_t serviceLines = 0;       // service lines of the claim seen so far

    // After a row: the claim's own values are emptied; the provider, the
    // names and the service-line count stay. The names belong to the
    // subscriber or patient loop, whose later claims bring no name segment of
    // their own: they hold for the claims of that loop only.
    void resetAfterRow();
    // A new subscriber or patient level (and each NSF claim, which brings
    // its own names) starts without a name: a level without a name segment
    // never takes the previous person's.
    void clearNames();
};

// X12 segment numbers of the segment catalogue that carry claim values.
namespace claimseg {
inline constexpr std::int32_t kBillingProviderName = 1200;
inline constexpr std::int32_t kSubscriberName = 2700;
inline constexpr std::int32_t kPatientName = 4800;
inline constexpr std::int32_t kClaim = 5500;
inline constexpr std::int32_t kDiagnosis = 10000;
inline constexpr std::int32_t kReferringProviderName = 10600;
inline constexpr std::int32_t kServiceLine = 16200;
inline constexpr std::int32_t kServiceDate = 17200;
inline constexpr std::int32_t kLineControlNumber = 19300;
}  // namespace claimseg

// Takes the claim values a segment carries, by its catalogue number
// (elements read with empty elements kept empty):
//   1200  provider name (elements 3, ", ", 4) and ID (element 9)
//   2700, 4800  last, first name and middle initial (elements 3, 4, 5)
//   5500  chart number (element 1), charge (element 2 as a number, rounded
//         to cents), service lines seen = 0
//   10000 diagnoses: component 2 of elements 1 to 4
//   10600 referring provider name (elements 3, ", ", 4)
//   16200 service lines seen + 1; on the first line the procedure and
//         modifier (components 2 and 3 of element 1 joined by a blank, cut
//         to 10 characters)
//   17200 on the first line, the service date (element 3)
//   19300 on the first line, the chart number is extended by "-" and
//         element 2 without its last 4 characters, when neither holds a "-"
//         and element 2 is longer than 4 characters
// Returns true when the claim's history row falls due with this segment: at
// 19300 of the first service line, where the chart number has taken its
// invoice, for professional and institutional claims alike (a claim without
// it gets its row when it ends).
bool CollectClaimValues(ClaimValues& values, std::int32_t segIndex, std::string_view segment,
                        const X12Separators& separators);

// Writes the rows of HIST_TMP (and ERRORS) of one load. HIST_TMP.dbf is
// created in the data folder when missing and never emptied: the rows of
// every file of a run collect there. Rows are buffered and written in
// blocks; flush() (and the destructor) writes what waits.
class HistoryRowWriter {
public:
    HistoryRowWriter(const common::SharedValues& shared, dlg::Prompter& prompter);
    ~HistoryRowWriter();
    HistoryRowWriter(const HistoryRowWriter&) = delete;
    HistoryRowWriter& operator=(const HistoryRowWriter&) = delete;

    // One HIST_TMP row for claim number `ucn` routed to `carrierAbbr`:
    // texts upper-cased (the procedure as read), CARRIER the carrier's name
    // from CARRIER, EXCLUDED true for "XC". A value too wide for its column
    // throws (dbf::DbfError) and writes nothing.
    // In AltaPoint mode a chart number that is a bare invoice number (a file
    // the claim generator wrote, taken up again) gets the chart number
    // "<account>-<invoice>" the generator gave it: the account from the last
    // pull's batch table (ECLAIMS), else the latest HISTORY row of the
    // invoice; so that the billing marks find the invoice. Without either it
    // stays as it is (the marks then name the claim).
    void write(const ClaimValues& values, std::string_view carrierAbbr, std::int32_t ucn);
    // The ERRORS row of a claim without a receiver/payer ID ("XC"); Errors.dbf
    // is created when missing.
    void writeNoReceiverError(const ClaimValues& values);
    void flush();

private:
    std::string carrierName(std::string_view abbr);
    std::string generatedChartNo(const std::string& chartNo);

    const common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    dbf::Table history_;
    std::vector<int> historyFields_;  // where each written column is in HIST_TMP (-1: not there)
    std::vector<dbf::Value> row_;
    std::optional<dbf::Table::Appender> appender_;
    std::optional<dbf::Table> errors_;
    std::map<std::string, std::string, std::less<>> carrierNames_;
    std::map<std::string, std::string, std::less<>> generatedCharts_;  // invoice -> chart number
};

// The date as a dBase date value (YYYYMMDD).
std::string dbfDate(const common::DateTime& date);

}  // namespace qm::intake
