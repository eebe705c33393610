/*
 * Answers what the element checks and the walk ask about the carrier, the current matrix row, the
 * current record and the claim history, and writes a changed segment text back. The matrix cursor
 * decides ctx.rule through loadRule, and the rule's address then selects its valid-value and
 * conditional rows. Work-table questions go to the rows held in memory while those are open,
 * otherwise to the cursor. Table names, rule rows and record keys are kept together with what
 * shows them stale: carrier and claim type, address and generation, bookmark and change count. The
 * folders must be open before a database is asked for.
 */
#include "validation/engine_context.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/vbformat.h"
#include "intake/outbox_row.h"
#include "platform/db/field_values.h"
#include "platform/numbered_error.h"
#include "validation/engine_internals.h"
#include "validation/lookup_keys.h"
#include "validation/stop_and_save.h"
#include "validation/value_text.h"

namespace qm::validation {

// The ports are bound as references, so the objects behind them must outlive the context; the
// EnginePorts struct itself need not.
EngineContext::EngineContext(const EnginePorts& ports)
    : shared(ports.shared),
      settings(ports.settings),
      prompter(ports.prompter),
      dialogs(ports.dialogs),
      progress(ports.progress),
      outbox(ports.outbox),
      finishing(ports.finishing),
      in_(std::make_unique<Internals>()) {}

// Defaulted here and not in the header because unique_ptr can only destroy Internals where its
// full definition is known.
EngineContext::~EngineContext() = default;

const common::CarrierCheckRow& EngineContext::carrierRow() const { return shared.CarriersToCheck.row(carrierIndex); }

db::Database& EngineContext::dataDB() {
    if (!in_->dataDB) throw NumberedError(91, "The data folder is not open.");
    return *in_->dataDB;
}

db::Database& EngineContext::carrierDB() {
    if (!in_->carrierDB) throw NumberedError(91, "The carrier folder is not open.");
    return *in_->carrierDB;
}

bool EngineContext::hasCarrierRow() const { return in_->carrierRow && !in_->carrierRow->rows.empty(); }

// Holds for a CARRIER result without rows too, since only the column list is asked; hasCarrierRow
// is the test for a row.
bool EngineContext::carrierHasColumn(std::string_view column) const {
    return in_->carrierRow && in_->carrierRow->columnIndex(column) >= 0;
}

db::Value EngineContext::carrierField(std::string_view column) const {
    // The column is tested before the row, so an unknown column raises its error even for a
    // carrier without a row, and Null is left to mean a blank or absent value of a column that
    // exists.
    if (!carrierHasColumn(column))
        throw db::DbError(db::ErrorKind::ColumnMissing, "Item not found in this collection: " + std::string(column),
                          "CARRIER");
    if (!hasCarrierRow()) return db::Value{};
    return in_->carrierRow->at(0, column);
}

namespace {

// The carrier's table names when they are all valid names; nullptr when one
// is not (each accessor then makes its own and raises its own error).
const EngineContext::Internals::TableNames* tableNames(EngineContext::Internals& in,
                                                      const common::SharedValues& shared) {
    auto& names = in.tableNames;
    // The names depend on the abbreviation and the claim type alone, so the set is reused until
    // one of the two changes. Abbreviation "ABC" gives ABCUBMTRX and ABCUBVALD for UB92 claims,
    // ABCMATRIX and ABCVALID for others.
    if (names.made && names.abbr == shared.CurrentCarrierAbbr && names.claimType == shared.ClaimType) return &names;
    // Cleared before the names are replaced: if a later name is refused, the half-made set must
    // not pass for a finished one on the next call.
    names.made = false;
    const bool ub92 = shared.ClaimType == "UB92";
    const std::string& abbr = shared.CurrentCarrierAbbr;
    try {
        names.work = checkedTableName(abbr + "ANSI");
        names.matrix = checkedTableName(abbr + (ub92 ? "UBMTRX" : "MATRIX"));
        names.valid = checkedTableName(abbr + (ub92 ? "UBVALD" : "VALID"));
        names.condit = checkedTableName(abbr + "CONDIT");
        names.cpt = checkedTableName(abbr + "CPT");
    } catch (const std::exception&) {
        return nullptr;
    }
    names.abbr = abbr;
    names.claimType = shared.ClaimType;
    names.made = true;
    // Gives this set of names its own number. Lookups kept under an earlier number no longer match
    // in keptLookups, which spares comparing the names themselves.
    ++names.making;
    return &names;
}

}  // namespace

std::string EngineContext::workTableName() const {
    const auto* names = tableNames(*in_, shared);
    // When the set could not be made, only this accessor's own name is checked again, so a refused
    // CPT name, for instance, does not stop the work table from being named.
    return names ? names->work : checkedTableName(shared.CurrentCarrierAbbr + "ANSI");
}
std::string EngineContext::matrixTableName() const {
    const auto* names = tableNames(*in_, shared);
    return names ? names->matrix
                 : checkedTableName(shared.CurrentCarrierAbbr + (shared.ClaimType == "UB92" ? "UBMTRX" : "MATRIX"));
}
std::string EngineContext::validTableName() const {
    const auto* names = tableNames(*in_, shared);
    return names ? names->valid
                 : checkedTableName(shared.CurrentCarrierAbbr + (shared.ClaimType == "UB92" ? "UBVALD" : "VALID"));
}
std::string EngineContext::conditTableName() const {
    const auto* names = tableNames(*in_, shared);
    return names ? names->condit : checkedTableName(shared.CurrentCarrierAbbr + "CONDIT");
}
std::string EngineContext::cptTableName() const {
    const auto* names = tableNames(*in_, shared);
    return names ? names->cpt : checkedTableName(shared.CurrentCarrierAbbr + "CPT");
}

CarrierRuleTables& EngineContext::ruleTables() { return in_->ruleTables; }

namespace {

// What is kept for the matrix row the cursor is on, made over for the current
// rule's address and table names when it was kept for others; nullptr past
// the matrix's end.
EngineContext::Internals::RuleLookups* keptLookups(EngineContext::Internals& in, const MatrixRow& rule,
                                                   std::uint64_t names) {
    if (!in.matrixRS || in.matrixRS->atEnd()) return nullptr;
    // One slot per matrix row, indexed by the cursor's position. A matrix of another size drops
    // all slots; one of the same size is caught by the address and name comparison below.
    if (in.ruleLookups.size() != in.matrixRS->size()) in.ruleLookups.assign(in.matrixRS->size(), {});
    auto& kept = in.ruleLookups[in.matrixRS->position()];
    // The slot is emptied as a whole when address or names differ, so valid-value and conditional
    // answers never survive from another rule.
    if (kept.seg != rule.SEGINDEX || kept.el != rule.ELEMENT || kept.sub != rule.SUBELEMENT || kept.names != names) {
        kept = {};
        kept.seg = rule.SEGINDEX;
        kept.el = rule.ELEMENT;
        kept.sub = rule.SUBELEMENT;
        kept.names = names;
    }
    return &kept;
}

}  // namespace

const ValidValueRows& EngineContext::ruleValidValues() {
    auto& in = *in_;
    auto& tables = in.ruleTables;
    const auto* names = tableNames(in, shared);
    if (!names) return tables.validValues(carrierDB(), validTableName(), rule.SEGINDEX, rule.ELEMENT, rule.SUBELEMENT);
    // Asked for before the kept answer is tried, so a carrier folder that is not open raises its
    // error even when an answer is at hand.
    db::Database& db = carrierDB();
    auto* kept = keptLookups(in, rule, names->making);
    // The generation is compared before the kept pointer is followed. It points into rows owned by
    // the rule tables, so it may be used only while their generation is the one it was stored
    // under.
    if (kept && kept->valid && kept->validGeneration == tables.validValuesGeneration()) return *kept->valid;
    const ValidValueRows& rows = tables.validValues(db, names->valid, rule.SEGINDEX, rule.ELEMENT, rule.SUBELEMENT);
    // Only rows of a table held in memory are remembered by address; other answers are looked up
    // again on the next call.
    if (kept && tables.validValuesHeld()) {
        kept->valid = &rows;
        kept->validGeneration = tables.validValuesGeneration();
    }
    return rows;
}

const ConditionalRows& EngineContext::ruleConditionalRules() {
    auto& in = *in_;
    auto& tables = in.ruleTables;
    const auto* names = tableNames(in, shared);
    if (!names)
        return tables.conditionalRules(carrierDB(), conditTableName(), rule.SEGINDEX, rule.ELEMENT, rule.SUBELEMENT);
    db::Database& db = carrierDB();
    auto* kept = keptLookups(in, rule, names->making);
    // Works as in ruleValidValues, but with a generation of its own, so a change of one table
    // leaves the kept answer of the other usable.
    if (kept && kept->condit && kept->conditGeneration == tables.conditionalRulesGeneration()) return *kept->condit;
    const ConditionalRows& rows =
        tables.conditionalRules(db, names->condit, rule.SEGINDEX, rule.ELEMENT, rule.SUBELEMENT);
    if (kept && tables.conditionalRulesHeld()) {
        kept->condit = &rows;
        kept->conditGeneration = tables.conditionalRulesGeneration();
    }
    return rows;
}

bool EngineContext::icd9Listed(std::string_view code) {
    // Without an available list no code counts as listed, so a caller that must tell "not listed"
    // from "no list" has to look at icd9ListAvailable first.
    if (!icd9ListAvailable || in_->icd9Place == Internals::Icd9Place::None) return false;
    db::Database& db = in_->icd9Place == Internals::Icd9Place::CarrierFolder ? carrierDB() : dataDB();
    return in_->ruleTables.icd9Listed(db, checkedTableName(in_->icd9Table), code);
}

RecordKeys EngineContext::record() const {
    const auto& work = in_->workRS;
    // With no current row the keys are all 0 and not excluded, which callers must not take for a
    // real address.
    if (!work || work->eof() || work->bof()) return RecordKeys{};
    if (in_->workRows.isOpen()) {
        const long position = work->absolutePosition();
        // A negative position means the cursor cannot say where it stands; the keys are then read
        // from the cursor below.
        if (position >= 0) return in_->workRows.keys(position);
    }
    auto& cached = in_->currentRecord;
    const db::Bookmark mark = work->bookmark();
    const std::uint64_t changes = dbf::changeCount();
    // The keys are reused only on the same row and with no table change counted since they were
    // read. The change count matters because an edit, such as setting EXCLUDED, leaves the
    // bookmark as it was.
    if (cached.valid && cached.mark == mark && cached.changes == changes) return cached.keys;
    RecordKeys keys;
    keys.SEGINDEX = static_cast<long>(wholeNumber(work->get("SEGINDEX")));
    db::Value claim = work->get("CLAIM");
    keys.claimNull = dbf::isNull(claim);
    keys.CLAIM = static_cast<long>(wholeNumber(claim));
    keys.PRVHL = static_cast<long>(wholeNumber(work->get("PRVHL")));
    keys.SBRHL = static_cast<long>(wholeNumber(work->get("SBRHL")));
    keys.PATHL = static_cast<long>(wholeNumber(work->get("PATHL")));
    keys.excluded = truthOf(work->get("EXCLUDED"));
    cached = Internals::CurrentRecord{true, mark, changes, keys};
    return keys;
}

db::Value EngineContext::matrixField(std::string_view column) const {
    const auto& matrix = in_->matrixRS;
    if (!matrix)
        throw db::DbError(db::ErrorKind::ColumnMissing, "Item not found in this collection: " + std::string(column));
    return matrix->field(column);
}

std::optional<SegmentText> EngineContext::findClaimSegment(long segIndex, long claim) {
    auto& work = in_->workRS;
    if (!work || work->recordCount() == 0) return std::nullopt;
    if (in_->workRows.isOpen()) {
        const auto position = in_->workRows.firstOf(segIndex, claim);
        if (!position) return std::nullopt;
        return in_->workRows.segmentText(*position);
    }

    // A work table of another layout: searched with the walk's own cursor.
    const bool atEnd = work->eof();
    const bool atStart = work->bof();
    db::Bookmark mark{};
    // A bookmark is taken only on a real row; before the first or past the last row the two flags
    // remember the place instead.
    if (!atEnd && !atStart) mark = work->bookmark();
    std::optional<SegmentText> found;
    // findFirst leaves the position alone when nothing matches.
    if (work->findFirst("SEGINDEX = ? AND CLAIM = ?", {static_cast<std::int64_t>(segIndex),
                                                        static_cast<std::int64_t>(claim)})) {
        SegmentText text;
        text.rawData = readFirstPart(*work);
        // A blank RAWDATA2 stays nullopt, so the caller can tell a segment without a second part
        // from one whose second part is read.
        if (!work->isNull("RAWDATA2")) text.rawData2 = work->text("RAWDATA2");
        found = std::move(text);
    }
    // Puts the cursor back where the walk had it. The place past the end is reached again by
    // stepping off the last row, the place before the start by stepping back from the first;
    // without this the walk would go on from the row found.
    if (atEnd) {
        work->moveLast();
        work->moveNext();
    } else if (atStart) {
        work->moveFirst();
        work->movePrevious();
    } else {
        work->setBookmark(mark);
    }
    return found;
}

namespace {

// Builds a claim from the row the result stands on. Columns the result lacks leave their fields
// empty, so the same code serves the narrow SELECT and the SELECT *.
HistoryClaim historyClaimOf(const db::Rows& rows) {
    HistoryClaim claim;
    auto textOf = [&](const char* name) {
        return rows.columnIndex(name) >= 0 ? rows.text(name) : std::string();
    };
    if (rows.columnIndex("CHARTNO") >= 0 && !rows.isNull("CHARTNO")) claim.CHARTNO = rows.text("CHARTNO");
    claim.LNAME = textOf("LNAME");
    claim.FNAME = textOf("FNAME");
    if (rows.columnIndex("DOS1") >= 0) claim.DOS1 = rows.get("DOS1");
    if (rows.columnIndex("CHARGE") >= 0) claim.CHARGE = rows.get("CHARGE");
    claim.PROVIDER = textOf("PROVIDER");
    claim.PROCMOD = textOf("PROCMOD");
    claim.CARRIER = textOf("CARRIER");
    claim.CAR_ABBR = textOf("CAR_ABBR");
    return claim;
}

}  // namespace

std::optional<HistoryClaim> EngineContext::historyClaim(long ucn) {
    using Held = Internals::HistoryHeld;
    if (in_->historyHeld == Held::NotRead) {
        // Read whole once when UCN is a number column; any other layout (or a
        // table that is not there) is asked row by row, as its errors say.
        try {
            db::Database& db = dataDB();
            bool numbered = false;
            // Only the columns a claim's record takes are read.
            std::string columns;
            // Without the table, numbered stays false and the lookup settles on single statements,
            // whose own error then reaches the caller.
            if (db.tableExists("HIST_TMP"))
                for (const auto& f : db.fields("HIST_TMP")) {
                    if (db::equalsCaseBlind(f.name, "UCN"))
                        numbered = f.type == dbf::FieldType::Numeric || f.type == dbf::FieldType::Float;
                    // Collects the wanted columns the table really has, in the table's order, so
                    // the SELECT never names a missing one: a table with UCN, LNAME and NOTE gives
                    // "UCN, LNAME".
                    for (const char* taken : {"UCN", "CHARTNO", "LNAME", "FNAME", "DOS1", "CHARGE", "PROVIDER",
                                              "PROCMOD", "CARRIER", "CAR_ABBR"})
                        if (db::equalsCaseBlind(f.name, taken)) columns += (columns.empty() ? "" : ", ") + std::string(taken);
                }
            if (numbered) {
                std::unordered_map<std::int64_t, HistoryClaim> byUcn;
                auto rows = db.query("SELECT " + columns + " FROM HIST_TMP");
                const int ucnColumn = rows.columnIndex("UCN");
                while (rows.next()) {
                    std::int64_t key = 0;
                    // The first row of a repeated UCN wins, as it does in the single statement
                    // below, which takes just the first row. Rows whose UCN gives no whole-number
                    // key are passed over.
                    if (wholeNumberKey(rows.get(ucnColumn), false, key) && !byUcn.count(key))
                        byUcn.emplace(key, historyClaimOf(rows));
                }
                // The map is moved in only after the whole table was read, so a read that breaks
                // off leaves no partial history that would answer "none" for claims it had not
                // reached.
                in_->historyByUcn = std::move(byUcn);
                in_->historyHeld = Held::InMemory;
            } else {
                in_->historyHeld = Held::ByStatement;
            }
        } catch (const std::exception&) {
            // The state stays NotRead: this call falls through to the single statement, and the
            // next call tries the whole read again.
            in_->historyByUcn.clear();
        }
    }
    if (in_->historyHeld == Held::InMemory) {
        auto it = in_->historyByUcn.find(static_cast<std::int64_t>(ucn));
        if (it == in_->historyByUcn.end()) return std::nullopt;
        return it->second;
    }
    auto rows = dataDB().query("SELECT * FROM HIST_TMP WHERE UCN = ?", {static_cast<std::int64_t>(ucn)});
    if (!rows.next()) return std::nullopt;
    return historyClaimOf(rows);
}

std::string_view DatedUsage(const EngineContext& ctx, std::string_view req, std::string_view type) {
    // Type "R3" with REQ "O" gives k = 3: "R" once DateReached[3] is true, "O" until then. Types
    // such as "R", "R6" or "AN" fail the test and leave REQ in force. The digit limits also keep k
    // within the array's slots 1 to 5. The result is a view, so the texts passed in must outlive
    // it.
    if (type.size() == 2 && (type[0] == 'R' || type[0] == 'O' || type[0] == 'N') && type[1] >= '1' &&
        type[1] <= '5') {
        int k = type[1] - '0';
        if (ctx.DateReached[static_cast<std::size_t>(k)]) return type.substr(0, 1);
    }
    return req;
}

std::string ResolveDatedUsage(const EngineContext& ctx, std::string_view req, std::string_view type,
                              std::string_view /*format*/) {
    return std::string(DatedUsage(ctx, req, type));
}

// ---- helpers shared by the engine's files ----

void loadRule(EngineContext& ctx) {
    const auto& matrix = ctx.internals().matrixRS;
    // Past the last row the rule becomes a default one with address 0 and blank texts, so no check
    // sees the values of the row just left.
    if (!matrix || matrix->atEnd()) {
        ctx.rule = MatrixRow{};
        return;
    }
    ctx.rule = matrix->rule();
}

void matrixNext(EngineContext& ctx) {
    auto& matrix = ctx.internals().matrixRS;
    if (matrix) matrix->moveNext();
    // The rule is reloaded with each move; moving the cursor alone would leave ctx.rule on the
    // previous row while keptLookups already uses the new position.
    loadRule(ctx);
}

std::string readFirstPart(const db::Recordset& work) {
    // The two parts are joined without a separator, so a first part that is followed by a second
    // is taken in its stored form; a text of one part is read the ordinary way.
    return work.isNull("RAWDATA2") ? work.text("RAWDATA") : work.storedText("RAWDATA");
}

std::string readWorkingText(const db::Recordset& work) {
    std::string text = readFirstPart(work);
    if (!work.isNull("RAWDATA2")) text += work.text("RAWDATA2");
    return text;
}

void writeWorkText(db::Recordset& work, const std::string& text) {
    constexpr std::size_t kRawWidth = 250;
    work.edit();
    work.set("RAWDATA", text.substr(0, std::min(text.size(), kRawWidth)));
    // RAWDATA2 is written even when nothing is left over, which clears the rest of a longer
    // earlier text. A text of 300 characters is split 250 and 50; one of exactly 250 leaves the
    // second part empty.
    work.set("RAWDATA2", text.size() > kRawWidth ? text.substr(kRawWidth) : std::string());
    work.update();
}

std::string readCurrentText(EngineContext& ctx) {
    auto& in = ctx.internals();
    // The work table must be open here; unlike currentPosition, this does not test for it.
    const db::Recordset& work = *in.workRS;
    if (in.workRows.isOpen()) {
        const long position = work.absolutePosition();
        if (position >= 0) return in.workRows.text(position);
    }
    return readWorkingText(work);
}

long currentPosition(const EngineContext& ctx) {
    const auto& work = ctx.internals().workRS;
    return work ? work->absolutePosition() : -1;
}

void writeBackCurrentText(EngineContext& ctx) {
    auto& in = ctx.internals();
    const long position = currentPosition(ctx);
    // RAWDATA holds the first 250 characters, RAWDATA2 the rest.
    constexpr std::size_t kRawWidth = 250;
    // A text the held rows already have, split at the same width, is not written again, so an
    // unchanged record costs no table write.
    if (in.workRows.isOpen() && position >= 0 && in.workRows.holds(position, ctx.workingText, kRawWidth)) return;
    // Lives until the function returns and so spans the write. It is given the row about to
    // change, or kAnyRow when the cursor cannot tell its position.
    WorkRowsWrite write(in.workRows, position >= 0 ? position : WorkRowsWrite::kAnyRow);
    writeBackWorkingText(ctx);
}

void emptyDescriptor(EngineContext& ctx) { ctx.shared.ErrorDescriptor.clear(); }

intake::OutboxRow* carrierOutboxRow(EngineContext& ctx) {
    return ctx.outbox.list().find(intake::outboxKey(ctx.carrierRow().batch));
}

void showClaimCounter(EngineContext& ctx) {
    ctx.progress.setCheckingXofY("Checking Claim " + std::to_string(ctx.shared.ClaimsCheckedCount) + " of " +
                                 std::to_string(ctx.shared.TotalClaimCount));
}

}  // namespace qm::validation
