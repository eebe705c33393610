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

#include "platform/db/database.h"
#include "platform/db/recordset.h"
#include "validation/engine_context.h"
#include "validation/rule_dispatch.h"

namespace qm::validation {

struct EngineContext::Internals {
    // ---- per carrier ----
    std::optional<db::Database> dataDB;
    std::optional<db::Database> carrierDB;
    std::optional<db::Recordset> workRS;    // <abbr>ANSI, stored order
    std::optional<db::Recordset> matrixRS;  // rule matrix, SEGINDEX, ELEMENT, SUBELEMENT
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
bool matrixAtEnd(const EngineContext& ctx);
// Moves the matrix to its next row and reloads ctx.rule (no move at the end).
void matrixNext(EngineContext& ctx);
// The work-table row's text: RAWDATA followed by RAWDATA2.
std::string readWorkingText(const db::Recordset& work);
// Re-dimensions the descriptor to 21 empty slots.
void emptyDescriptor(EngineContext& ctx);
// The carrier's out-box row ("BATCH" + column 9); nullptr when not listed.
intake::OutboxRow* carrierOutboxRow(EngineContext& ctx);
// "Checking Claim <i> of <n>" in lblCheckingXofY.
void showClaimCounter(EngineContext& ctx);
// A table name built from the carrier abbreviation, checked to be letters,
// digits and '_' only before it goes into a statement (NumberedError 3125
// otherwise).
std::string checkedTableName(const std::string& name);

}  // namespace qm::validation
