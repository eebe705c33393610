#include "validation/cpt_icd9.h"

#include <string>

#include "common/routines.h"
#include "common/x12_codec.h"
#include "validation/carrier_rule_tables.h"
#include "validation/element_checks.h"

namespace qm::validation {

using namespace std::string_view_literals;

namespace {

constexpr long kDiagnosisSegment = 10000;

// The claim the diagnosis list was filled for. The engine context keeps the
// list itself; the claim it belongs to is kept here, beside the context it
// belongs to, so that the list starts empty for every claim of the call.
struct DiagnosisListOwner {
    const EngineContext* ctx = nullptr;
    long claim = 0;
};
DiagnosisListOwner& owner() {
    static DiagnosisListOwner o;
    return o;
}

// Makes the list the current claim's: a list left by another claim (or by
// an earlier call) is emptied first.
void takeListForCurrentClaim(EngineContext& ctx) {
    const long claim = ctx.record().CLAIM;
    DiagnosisListOwner& o = owner();
    if (o.ctx != &ctx || o.claim != claim) {
        ClearDiagnosisList(ctx);
        o.ctx = &ctx;
        o.claim = claim;
    }
}

std::string trimmedUpper(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return common::UCase(text);
}

}  // namespace

std::optional<int> DiagnosisPosition(long element, long subElement) {
    if (subElement == 2 && element >= 1 && element <= 5) return static_cast<int>(element);
    return std::nullopt;
}

std::vector<RejectedDiagnosis> RejectedDiagnoses(const std::array<std::string, 6>& diagnoses,
                                                 const std::vector<std::string>& accepted) {
    std::vector<RejectedDiagnosis> out;
    if (accepted.empty()) return out;
    for (int position = 1; position <= 5; ++position) {
        const std::string& code = diagnoses[static_cast<std::size_t>(position)];
        if (IsBlankValue(code)) continue;
        bool listed = false;
        for (const auto& a : accepted) listed = listed || a == code;
        if (!listed) out.push_back({position, code});
    }
    return out;
}

void ClearDiagnosisList(EngineContext& ctx) {
    for (auto& code : ctx.remembered.diagnosis) code.clear();
}

StepResult checkICD9List(EngineContext& ctx) {
    const MatrixRow& rule = ctx.rule;
    if (rule.SEGINDEX != kDiagnosisSegment || rule.ELEMENT == 0) return StepResult::Continue;
    const auto position = DiagnosisPosition(rule.ELEMENT, rule.SUBELEMENT);
    if (!position) return StepResult::Continue;

    takeListForCurrentClaim(ctx);
    const std::string& value = ctx.row.valueUnderTest;
    ctx.remembered.diagnosis[static_cast<std::size_t>(*position)] = value;
    if (IsBlankValue(value) || !ctx.icd9ListAvailable) return StepResult::Continue;
    if (ctx.icd9Listed(value)) return StepResult::Continue;
    return RaiseValidationError(ctx, check_codes::kICD9);
}

StepResult checkCPTCrossCheck(EngineContext& ctx) {
    const MatrixRow& rule = ctx.rule;
    if (rule.ELEMENT_ID != "SV101-2"sv || ctx.shared.CarrierFileFormat != "ANSI"sv) return StepResult::Continue;
    db::Database& carrierDb = ctx.carrierDB();
    const std::string table = ctx.cptTableName();
    CarrierRuleTables& tables = ctx.ruleTables();
    if (!tables.cptTableExists(carrierDb, table)) return StepResult::Continue;

    takeListForCurrentClaim(ctx);
    for (;;) {
        // The line's procedure code: the element this row checks, as the
        // checks hold it (a correction given in this row included).
        const std::string procedure = IsBlankValue(ctx.row.valueUnderTest) ? std::string() : ctx.row.valueUnderTest;
        const std::vector<std::string> accepted = tables.cptICD9(carrierDb, table, procedure);
        bool corrected = false;
        for (const RejectedDiagnosis& rejected : RejectedDiagnoses(ctx.remembered.diagnosis, accepted)) {
            const auto position = static_cast<std::size_t>(rejected.position);
            // The code may have been corrected by an earlier error of this line.
            if (ctx.remembered.diagnosis[position] != rejected.code) continue;
            auto& slots = ctx.shared.ErrorDescriptor;
            slots[16] = std::to_string(rejected.position);
            slots[18] = "2";
            slots[7] = "Diagnosis Code " + std::to_string(rejected.position);
            ctx.row.secondValue = rejected.code;
            ctx.row.valueUnderTest = procedure;
            ctx.row.cptICD9 = accepted;
            const StepResult r = RaiseValidationError(ctx, check_codes::kCrossCheck);
            // A diagnosis code corrected in the dialog (entry two) is put into
            // the claim's diagnosis segment when the row's checks end; the list
            // takes it now, so the claim's later lines and a re-check compare
            // the new code.
            if (const auto* put = ctx.row.pendingFor(kDiagnosisSegment, rejected.position, 2))
                ctx.remembered.diagnosis[position] = trimmedUpper(put->value);
            if (r != StepResult::Continue) return r;
            // A corrected procedure code (entry one) is compared from the start.
            if (ctx.row.valueUnderTest != procedure) {
                corrected = true;
                break;
            }
        }
        if (!corrected) break;
    }
    return StepResult::Continue;
}

}  // namespace qm::validation
