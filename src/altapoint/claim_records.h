// What the claim generator reads while it walks a template: the current rows
// of the claim's practice records, the run's own values, and the three small
// look-ups the field references make. The run implements it over the
// practice tables; tests implement it with fixed rows.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/value.h"

namespace qm::altapoint {

// The column layout of one record kind: names, and which columns are dates
// (the table layer reads a date field as 'YYYY-MM-DD').
struct RecordLayout {
    std::vector<std::string> columns;
    std::vector<bool> isDate;

    // -1 when absent (case-blind).
    int indexOf(std::string_view name) const;
};

// One current row.
struct RecordRow {
    std::shared_ptr<const RecordLayout> layout;
    std::vector<db::Value> values;
    // The columns whose text held a character with no Windows-1252 form (it
    // reads as '?'): such a value never reaches a claim file.
    std::vector<int> unreadable;
    // The characters of those columns that read as '?', where the
    // connection tells them.
    std::vector<std::pair<int, std::u32string>> unreadableCharacters;

    // nullptr when the layout has no such column.
    const db::Value* find(std::string_view column) const;
    bool isDate(std::string_view column) const;
    bool isUnreadable(std::string_view column) const;
    std::u32string unreadableCharactersOf(std::string_view column) const;
    // The column as text; "" for null or a missing column.
    std::string text(std::string_view column) const;
};

class ClaimRecords {
public:
    virtual ~ClaimRecords() = default;

    // The current row under a record alias (PRACTICE, BILL, GUARANTOR1,
    // PRIMARY, INSURANCEID, CLIENT, PATIENT, DETAIL, EMPLOYEE, REFERRAL,
    // FACILITY, GUARANTOR2, SECONDARY); nullptr when the alias is not one of
    // them. An alias the run knows but that stands on no row answers a row
    // with no values (every column null).
    virtual const RecordRow* record(std::string_view alias) const = 0;

    // The first provider-ID row (table 03, FILE_ID 'A') of a provider code
    // and insurance code; nullopt when there is none.
    virtual std::optional<RecordRow> providerIdRow(const std::string& providerCode,
                                                   const std::string& insuranceCode) = 0;
    // The first fee row (table 06) of a bill code and fee code.
    virtual std::optional<RecordRow> feeRow(const std::string& billCode, const std::string& feeCode) = 0;

    virtual int lineNumber() const = 0;       // the current service line within its claim, from 1
    virtual std::string feeCode() const = 0;  // the claim's fee code
};

}  // namespace qm::altapoint
