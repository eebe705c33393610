// Writing a corrected value back into the AltaPoint practice data. The claim
// template named the table kind and the column the field came from; the
// claim's chart number carries the AltaPoint invoice; the bill (table P11 of
// the practice, P being its table prefix) gives the key of the patient,
// guarantor, insurance or employee row the value belongs to.
//
// One UPDATE changes exactly one row: the row of the named key, found once
// and only once, or the practice row of a practice table holding one row. It
// is refused (nothing written) when the error belongs to no claim, the bill
// or the key is not found, the key is found more than once, the column is
// not one of the table's own, or the table prefix is not a plain name. The
// value and the key are bound; the column's name is the table's own spelling.
//
//   kind (any case)  key read from the bill  table  row
//   PRACTICE         -                       P01    the practice row
//   BILL             -                       P11    INVOICE = invoice
//   GUARANTOR1       INS1_GUAR               P04    CODE = key
//   PRIMARY          INS1_CODE               P16    CODE = key
//   CLIENT           CLIENT                  P04    CODE = key
//   PATIENT          PATIENT                 P04    CODE = key
//   EMPLOYEE         EMPLOYEE                P02    EMPLOYEE = key
//   REFERRAL         REF_CODE                P16    CODE = key
//   FACILITY         FACILITY (trimmed)      P16    CODE = key; P01 when blank
//   GUARANTOR2       INS2_GUAR               P04    CODE = key
//   SECONDARY        INS2_CODE               P16    CODE = key
//   any other kind (INSURANCEID, DETAIL, FEE, ANSI, ...): nothing is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/apdb/connection.h"
#include "platform/dialogs/prompter.h"

namespace qm::errordialogs {

class AltaPointData;

// The invoice number a chart number carries: without "-" the number the text
// begins with, rounded to a whole number (0 when it begins with none); with
// "-" the text after the first "-", which must be a whole number. nullopt for
// a Null chart number or a part after "-" that is no whole number.
std::optional<std::int64_t> invoiceNumberOf(const std::optional<std::string>& chartNo);

// Whether the kind names a table that can be written back to.
bool isWritableKind(std::string_view fixTable);

struct WriteBackRequest {
    std::string practicePrefix;          // APPracticePrefix
    std::string fixTable;                // the template's table kind
    std::string fixField;                // the template's column
    std::string value;                   // the accepted value
    bool claimFound = false;             // the error's claim has its HIST_TMP row
    std::optional<std::string> chartNo;  // that row's CHARTNO
};

// The statement that would write the value back, after the look-ups it
// needs; `refusal` says why there is none. Look-ups that fail throw
// apdb::ApdbError.
struct WriteBackPlan {
    std::optional<apdb::Command> update;
    std::int64_t invoice = 0;
    std::string refusal;
};
WriteBackPlan planWriteBack(AltaPointData& data, const WriteBackRequest& request);

enum class WriteBackResult {
    Written,     // the statement ran
    NotWritten,  // no statement (refused, or its error was ignored)
    Cancelled,   // the bill was in use and the user chose Cancel
    Aborted,     // Abort in the error box: the OK action ends, the dialog stays
};

struct WriteBackOutcome {
    WriteBackResult result = WriteBackResult::NotWritten;
    WriteBackPlan plan;
};

// The OK action's step number that the error box names for a failed statement.
inline constexpr int kWriteBackStep = 40;
inline constexpr const char* kOkProcedure = "cmdOK_Click";

// The description of a refused write-back in the OK action's error box.
std::string writeBackRefusedText(const std::string& refusal);

// The box shown while the bill is in use (Retry, Cancel).
std::string recordInUseText(std::int64_t invoice);

// Plans and runs the write-back. While the bill is in use the user is asked
// to close it (Retry runs the statement again, Cancel gives up); any other
// failure of the statement shows the common error box naming cmdOK_Click
// (Retry runs it again, Ignore gives up, Abort ends the OK action). Failures
// of the look-ups are thrown to the caller.
WriteBackOutcome writeBackCorrection(AltaPointData& data, dlg::Prompter& prompter, const WriteBackRequest& request);

}  // namespace qm::errordialogs
