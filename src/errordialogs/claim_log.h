// The run's tables the error dialogs read and write beside the claim file:
// the claim's row in HIST_TMP (who the error belongs to), the error and
// action log ERRORS (one row per answer the dialogs log), and the exclusion
// mark of a claim.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/value.h"

namespace qm::db {
class Database;
}

namespace qm::errordialogs {

// The claim number held in slot 9 of the error descriptor: its digits, with
// blanks around them allowed (" 0012" is 12). nullopt for the empty text and
// for anything that is not a whole number.
std::optional<std::int64_t> claimNumberOf(std::string_view slot9);

// The columns of a claim's HIST_TMP row that the dialogs show and log.
struct ClaimRow {
    std::int64_t ucn = 0;
    std::optional<std::string> lastName;   // LNAME
    std::optional<std::string> firstName;  // FNAME
    std::optional<std::string> chartNo;    // CHARTNO
    std::optional<std::string> provider;   // PROVIDER
    db::Value charge;                      // CHARGE
    db::Value dos1;                        // DOS1 ('YYYY-MM-DD')
    db::Value procMod;                     // PROCMOD

    // LNAME + ", " + FNAME, a Null part counting as empty.
    std::string patientName() const;
};

// The first HIST_TMP row of the claim numbered in slot 9; nullopt when the
// slot holds no claim number or no row has it.
std::optional<ClaimRow> findClaim(db::Database& dataDb, std::string_view slot9);

// One row of the ERRORS table. Columns left Null stay blank.
struct ErrorLogRow {
    db::Value chartNo;   // CHARTNO
    db::Value ptName;    // PTNAME
    db::Value dos1;      // DOS1
    db::Value procMod;   // PROCMOD
    db::Value charge;    // CHARGE
    db::Value provider;  // PROVIDER
    std::string rCode;   // R_CODE
    std::string reason;  // REASON
    std::string action;  // ACTION
};

// A log row with the claim's identity, the way the plain dialog fills it:
// with a claim, PTNAME, CHARTNO ("Not Applicable" when Null), CHARGE, DOS1,
// PROVIDER and PROCMOD from its row; without one, PTNAME empty and CHARGE 0.
ErrorLogRow plainDialogLogRow(const std::optional<ClaimRow>& claim);

// Appends the row to ERRORS. Texts longer than their field are cut to it, so
// that the log is never lost for a long value. A missing table is the table
// layer's error.
void appendErrorRow(db::Database& dataDb, const ErrorLogRow& row);

// Marks the claim's first HIST_TMP row EXCLUDED. Nothing happens when slot 9
// holds no claim number or no row has it; true when a row was marked.
bool markClaimExcluded(db::Database& dataDb, std::string_view slot9);

}  // namespace qm::errordialogs
