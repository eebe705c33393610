// The engine's own state behind EngineContext: the open databases, the
// work-table and matrix cursors, and the walk values that live for a whole
// call (current loop, previous claim, segment log). Only the engine's files
// include this; the checks go through EngineContext.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "carriers/rule_tables.h"
#include "platform/db/database.h"
#include "platform/db/recordset.h"
#include "validation/carrier_rule_tables.h"
#include "validation/engine_context.h"
#include "validation/rule_dispatch.h"
#include "validation/rule_matrix.h"
#include "validation/work_table_rows.h"

namespace qm::validation {

struct EngineContext::Internals {
    // The texts of every rule matrix of the call (ctx.rule's texts are views
    // into them); made before and gone after the matrices.
    RuleTexts ruleTexts;

    // ---- per carrier ----
    std::optional<db::Database> dataDB;
    std::optional<db::Database> carrierDB;
    std::optional<db::Recordset> workRS;    // <abbr>ANSI, stored order
    std::optional<RuleMatrix> matrixRS;     // rule matrix, SEGINDEX, ELEMENT, SUBELEMENT
    std::optional<db::RowSet> carrierRow;   // the CARRIER row (empty RowSet rows when none)
    int carrierClaimCount = 0;
    bool cursorsOpen = false;
    std::int64_t barValue = 0;
    std::int64_t barMax = 0;

    // Where the ICD9 list is; kept across carriers (only searched while
    // icd9ListAvailable).
    enum class Icd9Place { None, CarrierFolder, DataFolder };
    Icd9Place icd9Place = Icd9Place::None;
    std::string icd9Table;

    // The carrier's rule tables and its work table's rows, read once per
    // carrier (emptied by the carrier's set-up).
    CarrierRuleTables ruleTables;
    WorkTableRows workRows;

    // A work table the rows above could not hold: the keys of the cursor's
    // current row, read once per row and kept while the cursor stays on the
    // row and nothing is written to any table.
    struct CurrentRecord {
        bool valid = false;
        db::Bookmark mark{};
        std::uint64_t changes = 0;
        RecordKeys keys;
    };
    CurrentRecord currentRecord;

    // HIST_TMP's rows by UCN, read at the first lookup of a carrier's check.
    // The check writes only EXCLUDED there, which HistoryClaim does not hold.
    enum class HistoryHeld { NotRead, InMemory, ByStatement };
    HistoryHeld historyHeld = HistoryHeld::NotRead;
    std::unordered_map<std::int64_t, HistoryClaim> historyByUcn;

    // Forgets what was read of the previous carrier's tables.
    void forgetCarrierTables() {
        ruleTables.clear();
        workRows.clear();
        currentRecord = CurrentRecord{};
        historyHeld = HistoryHeld::NotRead;
        historyByUcn.clear();
        ruleLookups.clear();
    }

    // The valid-value rows and conditional rules of each matrix row's
    // address (by the row's place in the matrix), kept from their first
    // lookup with what they were read under: the address, the table names'
    // making and the table's read count. nullptr: not kept.
    struct RuleLookups {
        long seg = 0, el = 0, sub = 0;
        std::uint64_t names = 0;
        const ValidValueRows* valid = nullptr;
        std::uint64_t validGeneration = 0;
        const ConditionalRows* condit = nullptr;
        std::uint64_t conditGeneration = 0;
    };
    std::vector<RuleLookups> ruleLookups;

    // The carrier's table names, made (and checked) again only when the
    // carrier abbreviation or the claim type changes.
    struct TableNames {
        bool made = false;
        std::uint64_t making = 0;  // changes each time the names are made
        std::string abbr, claimType;
        std::string work, matrix, valid, condit, cpt;
    };
    TableNames tableNames;

    // ---- per call ----
    RuleApplier applier;
    std::string currentLoop;
    std::int64_t previousClaim = 0;
    std::string lastLogLine;  // empty while no segment log was opened
    std::ofstream segmentLog;
};

// ---- small shared helpers of the engine's files ----

// ctx.rule from the matrix cursor's current row (an empty rule past the end).
void loadRule(EngineContext& ctx);
// The matrix cursor is past its last row (or not open).
inline bool matrixAtEnd(const EngineContext& ctx) {
    const auto& matrix = ctx.internals().matrixRS;
    return !matrix || matrix->atEnd();
}
// Moves the matrix to its next row and reloads ctx.rule (no move at the end).
void matrixNext(EngineContext& ctx);
// The work-table row's text: RAWDATA followed by RAWDATA2. A text longer
// than 250 characters fills RAWDATA, so with a second part the first is the
// whole field as stored: blanks and NULs at its end are the text's own.
std::string readWorkingText(const db::Recordset& work);
// RAWDATA of the row as it belongs to the text (as readWorkingText takes it).
std::string readFirstPart(const db::Recordset& work);
// Writes `text` into the row the work-table cursor is on: the first 250
// characters into RAWDATA, the rest into RAWDATA2 (blank when none).
void writeWorkText(db::Recordset& work, const std::string& text);
// The same for the row the work-table cursor is on (from the rows held in
// memory when they are).
std::string readCurrentText(EngineContext& ctx);
// The position of the work-table cursor's current row; -1 when there is none.
long currentPosition(const EngineContext& ctx);
// Writes the working text back into the current row unless the row holds it
// already.
void writeBackCurrentText(EngineContext& ctx);
// Re-dimensions the descriptor to 21 empty slots.
void emptyDescriptor(EngineContext& ctx);
// The carrier's out-box row ("BATCH" + column 9); nullptr when not listed.
intake::OutboxRow* carrierOutboxRow(EngineContext& ctx);
// "Checking Claim <i> of <n>" in lblCheckingXofY.
void showClaimCounter(EngineContext& ctx);
// Table names built from the carrier abbreviation are checked by the rule
// tables' own helper.
using carriers::checkedTableName;

}  // namespace qm::validation
