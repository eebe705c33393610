#include "validation/engine_context.h"

#include <cmath>
#include <stdexcept>

#include "common/vbformat.h"
#include "intake/outbox_row.h"
#include "platform/numbered_error.h"
#include "validation/engine_internals.h"
#include "validation/value_text.h"

namespace qm::validation {

EngineContext::EngineContext(const EnginePorts& ports)
    : shared(ports.shared),
      settings(ports.settings),
      prompter(ports.prompter),
      dialogs(ports.dialogs),
      progress(ports.progress),
      outbox(ports.outbox),
      finishing(ports.finishing),
      in_(std::make_unique<Internals>()) {}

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

bool EngineContext::carrierHasColumn(std::string_view column) const {
    return in_->carrierRow && in_->carrierRow->columnIndex(column) >= 0;
}

db::Value EngineContext::carrierField(std::string_view column) const {
    if (!carrierHasColumn(column))
        throw db::DbError(db::ErrorKind::ColumnMissing, "Item not found in this collection: " + std::string(column),
                          "CARRIER");
    if (!hasCarrierRow()) return db::Value{};
    return in_->carrierRow->at(0, column);
}

std::string EngineContext::workTableName() const { return checkedTableName(shared.CurrentCarrierAbbr + "ANSI"); }
std::string EngineContext::matrixTableName() const {
    return checkedTableName(shared.CurrentCarrierAbbr + (shared.ClaimType == "UB92" ? "UBMTRX" : "MATRIX"));
}
std::string EngineContext::validTableName() const {
    return checkedTableName(shared.CurrentCarrierAbbr + (shared.ClaimType == "UB92" ? "UBVALD" : "VALID"));
}
std::string EngineContext::conditTableName() const { return checkedTableName(shared.CurrentCarrierAbbr + "CONDIT"); }
std::string EngineContext::cptTableName() const { return checkedTableName(shared.CurrentCarrierAbbr + "CPT"); }

bool EngineContext::icd9Listed(std::string_view code) {
    if (!icd9ListAvailable || in_->icd9Place == Internals::Icd9Place::None) return false;
    db::Database& db = in_->icd9Place == Internals::Icd9Place::CarrierFolder ? carrierDB() : dataDB();
    std::string table = checkedTableName(in_->icd9Table);
    auto rows = db.query("SELECT ICD9 FROM " + table + " WHERE ICD9 = ? LIMIT 1", {std::string(code)});
    return rows.next();
}

RecordKeys EngineContext::record() const {
    RecordKeys keys;
    const auto& work = in_->workRS;
    if (!work || work->eof() || work->bof()) return keys;
    keys.SEGINDEX = static_cast<long>(wholeNumber(work->get("SEGINDEX")));
    db::Value claim = work->get("CLAIM");
    keys.claimNull = dbf::isNull(claim);
    keys.CLAIM = static_cast<long>(wholeNumber(claim));
    keys.PRVHL = static_cast<long>(wholeNumber(work->get("PRVHL")));
    keys.SBRHL = static_cast<long>(wholeNumber(work->get("SBRHL")));
    keys.PATHL = static_cast<long>(wholeNumber(work->get("PATHL")));
    keys.excluded = truthOf(work->get("EXCLUDED"));
    return keys;
}

db::Value EngineContext::matrixField(std::string_view column) const {
    const auto& matrix = in_->matrixRS;
    if (!matrix || matrix->fieldIndex(column) < 0)
        throw db::DbError(db::ErrorKind::ColumnMissing, "Item not found in this collection: " + std::string(column));
    return matrix->get(column);
}

std::optional<SegmentText> EngineContext::findClaimSegment(long segIndex, long claim) {
    auto& work = in_->workRS;
    if (!work || work->recordCount() == 0) return std::nullopt;
    const bool atEnd = work->eof();
    const bool atStart = work->bof();
    db::Bookmark mark{};
    if (!atEnd && !atStart) mark = work->bookmark();
    std::optional<SegmentText> found;
    // findFirst leaves the position alone when nothing matches.
    if (work->findFirst("SEGINDEX = ? AND CLAIM = ?", {static_cast<std::int64_t>(segIndex),
                                                        static_cast<std::int64_t>(claim)})) {
        SegmentText text;
        text.rawData = work->text("RAWDATA");
        if (!work->isNull("RAWDATA2")) text.rawData2 = work->text("RAWDATA2");
        found = std::move(text);
    }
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

std::optional<HistoryClaim> EngineContext::historyClaim(long ucn) {
    auto rows = dataDB().query("SELECT * FROM HIST_TMP WHERE UCN = ?", {static_cast<std::int64_t>(ucn)});
    if (!rows.next()) return std::nullopt;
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

std::string ResolveDatedUsage(const EngineContext& ctx, std::string_view req, std::string_view type,
                              std::string_view /*format*/) {
    if (type.size() == 2 && (type[0] == 'R' || type[0] == 'O' || type[0] == 'N') && type[1] >= '1' &&
        type[1] <= '5') {
        int k = type[1] - '0';
        if (ctx.DateReached[static_cast<std::size_t>(k)]) return std::string(1, type[0]);
    }
    return std::string(req);
}

// ---- helpers shared by the engine's files ----

void loadRule(EngineContext& ctx) {
    auto& matrix = ctx.internals().matrixRS;
    ctx.rule = MatrixRow{};
    if (!matrix || matrix->eof() || matrix->bof()) return;
    auto field = [&](const char* name) -> db::Value {
        return matrix->fieldIndex(name) >= 0 ? matrix->get(name) : db::Value{};
    };
    db::Value seg = field("SEGINDEX"), el = field("ELEMENT"), sub = field("SUBELEMENT");
    ctx.rule.addressNull = dbf::isNull(seg) || dbf::isNull(el) || dbf::isNull(sub);
    ctx.rule.SEGINDEX = static_cast<long>(wholeNumber(seg));
    ctx.rule.ELEMENT = static_cast<long>(wholeNumber(el));
    ctx.rule.SUBELEMENT = static_cast<long>(wholeNumber(sub));
    ctx.rule.ELEMENT_ID = textOf(field("ELEMENT_ID"));
    ctx.rule.name = textOf(field("name"));
    ctx.rule.Loop = textOf(field("Loop"));
    ctx.rule.Min = optionalNumber(field("Min"));
    ctx.rule.Size = optionalNumber(field("Size"));
    ctx.rule.REQ = optionalText(field("REQ"));
    ctx.rule.Type = optionalText(field("Type"));
    ctx.rule.Format = optionalText(field("Format"));
}

bool matrixAtEnd(const EngineContext& ctx) {
    const auto& matrix = ctx.internals().matrixRS;
    return !matrix || matrix->eof() || matrix->bof();
}

void matrixNext(EngineContext& ctx) {
    auto& matrix = ctx.internals().matrixRS;
    if (matrix && !matrix->eof()) matrix->moveNext();
    loadRule(ctx);
}

std::string readWorkingText(const db::Recordset& work) {
    std::string text = work.text("RAWDATA");
    if (!work.isNull("RAWDATA2")) text += work.text("RAWDATA2");
    return text;
}

void emptyDescriptor(EngineContext& ctx) { ctx.shared.ErrorDescriptor.clear(); }

intake::OutboxRow* carrierOutboxRow(EngineContext& ctx) {
    return ctx.outbox.list().find(intake::outboxKey(ctx.carrierRow().batch));
}

void showClaimCounter(EngineContext& ctx) {
    ctx.progress.setCheckingXofY("Checking Claim " + std::to_string(ctx.shared.ClaimsCheckedCount) + " of " +
                                 std::to_string(ctx.shared.TotalClaimCount));
}

std::string checkedTableName(const std::string& name) {
    if (name.empty()) throw std::invalid_argument("A table name is missing.");
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) throw NumberedError(3125, "'" + name + "' is not a valid table name.");
    }
    return name;
}

}  // namespace qm::validation
