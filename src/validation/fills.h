// Automatic element fills: values the practice does not send but the rule
// matrix fills in, by the row's Type: a last or first name cut out of a full
// name ("LN", "FN"), a fixed value ("F"), a value of the carrier's CARRIER
// row ("C"), and program-filled values ("P": batch number, today's date or
// time, the submitter's attachment control number with its paperwork row,
// the transmission version, a percentage of a charge). A fill replaces the
// value under test silently; the write-back puts it into the segment.
//
// The functions at the top are plain; the paperwork row is written to a real
// table; the steps at the bottom apply the fills to the row being checked.
#pragma once

#include "common/x12_text.h"

#include <optional>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "platform/db/database.h"
#include "validation/engine_context.h"

namespace qm::validation {

// ---- plain fills ----

// The last name (part "LN", and any part other than "FN") or the first name
// (part "FN") of a full name, reduced to upper-case A-Z and 0-9:
//   with a blank:  words split at every blank; with three words or more the
//                  second name is word 2 when it is longer than 2
//                  characters, else word 3 ("FIRST Q LAST", "FIRST MIDDLE
//                  LAST" gives MIDDLE as the last name);
//   with a comma:  "LAST,FIRST";
//   otherwise:     the one word is both names.
// A first word ending in "," marks the "LAST, FIRST" order. Letters with
// marks are folded first, as the claim file's `encoding` reads them.
std::string GetNamePart(std::string_view fullName, std::string_view part,
                        common::TextEncoding encoding = common::TextEncoding::Undecided);

// Type "F": the fixed value, except that "EI" and "SY" are kept.
std::string FixedFill(std::string_view value, std::string_view fixed);

// Program fill "BATCH": the batch number's digits, zero-filled on the left
// to `min` digits when `min` is greater than 2 (a longer number keeps its
// last `min` digits).
std::string BatchFill(long long batchNumber, long long min);

// Program fills of the clock: "HHMM" (00-23 hours and minutes), "CCYYMMDD",
// "YYMMDD", "MMDDYY"; nullopt for any other code.
std::optional<std::string> ClockFill(std::string_view code, const common::DateTime& now);

// The transmission version of the header REF (SEGINDEX 300, REF02):
// "004010X098DA1" for a carrier whose TEST_PROD is exactly "TEST", else
// "004010X098A1".
std::string TransmissionVersion(std::string_view testProd);

// True when a program-fill Format is a percentage: blanks around, an
// optional sign, digits with at most one decimal point (80, 12.5, .5).
bool ReadsAsNumber(std::string_view format);

// `percent` percent of `base` as the claim file carries it: the amount in
// the plain number form; when more than two characters follow its decimal
// point it is cut after the second of them and 0.01 is added when the first
// character cut was 6 to 9; then every ".00" is removed.
//   80 of 125.5 "100.4"; 33 of 10.1 "3.33"; 10 of 12.37 "1.24";
//   10 of 12.35 "1.23"; 10 of 1000.01 "100"; 80 of 150 "120"
std::string PercentageText(double percent, double base);

// ---- paperwork rows ----

// One row of PWK.dbf, the run's paperwork attachments.
struct PaperworkRow {
    std::string npi;        // the billing provider's identifier (NM109 of SEGINDEX 1200)
    std::string submitter;  // SUB_FSNM, a blank, SUB_LSNM
    std::string subId;      // SUB_ID
    std::string contact;    // CONTACT_NM
    std::string phone;      // CONTACT_PH
    std::string payer;      // the payer name (NM103 of SEGINDEX 3400)
    std::string acn;        // the attachment control number: SUB_ID and the batch number
    std::string clm;        // the claim identifier (CLM01)
};

// Appends the row to PWK in `dataDb`'s folder, creating PWK.dbf first when
// it is not there. Values are bound, never joined into the statement; a
// value wider than its column is cut to the column.
void RecordPaperworkRow(db::Database& dataDb, const PaperworkRow& row);

// The separators no value of the run may come to hold: the standard ones,
// the claim file's and the carrier's own (the CARRIER row's ELEMENT, SUBEL
// and SEGMENT codes, which the finished file is written with).
std::string RunSeparators(const EngineContext& ctx);

// ---- the fills of the element checks (on ctx.row.valueUnderTest) ----

// Type "LN" / "FN": a value that is not blank becomes the name part.
void fillNamePart(EngineContext& ctx);
// Type "F": the rule's Format (a blank Format is an error of the rule row).
void fillFixedValue(EngineContext& ctx);
// Type "C": the CARRIER column the rule's Format names, when it holds a
// value; a column the table lacks is an error of the rule row.
void fillCarrierValue(EngineContext& ctx);
// Type "P", in this order: the program fill by Format (BATCH, the clock
// codes, AUTOPWK with its paperwork row), then for every such row: SV105
// equal to the claim's place of service becomes empty; the header REF02
// (SEGINDEX 300) becomes the transmission version; a numeric Format makes
// the value that percentage of the line charge (rows above SEGINDEX 16100)
// or the claim charge.
void fillByProgram(EngineContext& ctx, const common::DateTime& now);

}  // namespace qm::validation
