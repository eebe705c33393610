/*
 * Carries out an exclusion by setting EXCLUDED in the work table and HIST_TMP, logging each claim
 * and lowering the claim total. The record's CLAIM picks the route: null changes nothing, 0
 * excludes a whole loop chosen by SEGINDEX, and a number excludes that claim. A loop exclusion
 * climbs from patient to subscriber to provider while the loop has no open sibling; a claim
 * exclusion marks its rows first and then the loops left without open claims. Claims must be
 * listed before their rows are marked, because the list takes in open rows only.
 */
#include "validation/exclusion_cascade.h"

#include <vector>

#include "common/registry_routines.h"
#include "common/vbformat.h"
#include "validation/engine_internals.h"
#include "validation/error_log_rows.h"
#include "validation/stop_and_save.h"
#include "validation/value_text.h"

namespace qm::validation {
namespace {

// "Not excluded": the work tables are made with EXCLUDED blank.
constexpr const char* kNotExcluded = "Coalesce(EXCLUDED, 0) = 0";

using Id = std::int64_t;

// A missing setting counts as off. Going through text and Val lets a stored number 1 and a stored
// text "1" both switch it on.
bool autoExcludeOn(EngineContext& ctx) {
    auto app = common::RegistryRoutines::at(ctx.settings, common::kApplicationSettings);
    return common::Val(common::toText(app.GetRegistryValue("AutoExclude", std::int32_t{0}))) == 1;
}

void tell(EngineContext& ctx, const std::string& text, const std::string& title) {
    ctx.prompter.messageBox(text, title, dlg::Buttons::OKOnly, dlg::Icon::None);
}

// The values in `params` are bound in the order of the question marks in `where`, here and in the
// two helpers below.
bool anyRow(EngineContext& ctx, const std::string& where, const db::Params& params) {
    auto rows = ctx.carrierDB().query("SELECT 1 FROM " + ctx.workTableName() + " WHERE " + where + " LIMIT 1", params);
    return rows.next();
}

// DISTINCT because a claim can span several rows; claims already excluded are left out, so they
// are not logged or subtracted twice. `where` is joined without parentheses and must therefore
// hold only conditions linked by AND.
std::vector<Id> claimsWhere(EngineContext& ctx, const std::string& where, const db::Params& params) {
    std::vector<Id> claims;
    auto rows = ctx.carrierDB().query("SELECT DISTINCT CLAIM FROM " + ctx.workTableName() + " WHERE CLAIM > 0 AND " +
                                          where + " AND " + kNotExcluded + " ORDER BY CLAIM",
                                      params);
    while (rows.next()) claims.push_back(rows.integer(0));
    return claims;
}

// Takes every matching row, including those with CLAIM 0 that belong to the loop itself. Marking a
// row again changes nothing.
void markRows(EngineContext& ctx, const std::string& where, const db::Params& params) {
    ctx.carrierDB().exec("UPDATE " + ctx.workTableName() + " SET EXCLUDED = 1 WHERE " + where, params);
}

// Must run once per excluded claim: three claims out of 10 leave a total of 7.
void lowerClaimTotal(EngineContext& ctx) {
    --ctx.shared.TotalClaimCount;
    showClaimCounter(ctx);
}

// The per-claim steps of a loop-level exclusion.
void excludeClaims(EngineContext& ctx, const std::vector<Id>& claims) {
    for (Id claim : claims) {
        ctx.dataDB().exec("UPDATE HIST_TMP SET EXCLUDED = 1 WHERE UCN = ?", {claim});
        appendErrorLogRow(ctx, LogRowKind::Exclusion, static_cast<long>(claim));
        lowerClaimTotal(ctx);
    }
}

// Both results let the engine continue; the caller tells them apart by `end`.
ExclusionOutcome refuse() { return {ExclusionEnd::Refused, StepResult::Continue}; }
ExclusionOutcome done() { return {ExclusionEnd::Done, StepResult::Continue}; }

// The last step of the climb. It needs another provider with open rows, and tests for one before
// anything is written, so a refusal leaves the tables and the total as they were. With AutoExclude
// on, both the refusal and the success go without a message.
ExclusionOutcome excludeProvider(EngineContext& ctx, const RecordKeys& row, bool autoExclude) {
    const Id prv = row.PRVHL;
    if (!anyRow(ctx, std::string("PRVHL > 0 AND PRVHL <> ? AND ") + kNotExcluded, {prv})) {
        if (!autoExclude) tell(ctx, lastProviderText(), "Stopping the Errorcheck");
        return refuse();
    }
    auto claims = claimsWhere(ctx, "PRVHL = ?", {prv});
    excludeClaims(ctx, claims);
    markRows(ctx, "PRVHL = ?", {prv});
    if (!autoExclude) {
        long n = static_cast<long>(claims.size());
        tell(ctx, providerExcludedText(n), std::to_string(n) + " Claims Excluded");
    }
    return done();
}

ExclusionOutcome excludeSubscriber(EngineContext& ctx, const RecordKeys& row, bool autoExclude) {
    const Id prv = row.PRVHL, sbr = row.SBRHL;
    // Without another open subscriber under this provider, excluding this one would empty the
    // provider, so the provider is excluded instead.
    if (!anyRow(ctx, std::string("SBRHL > 0 AND SBRHL <> ? AND PRVHL = ? AND ") + kNotExcluded, {sbr, prv}))
        return excludeProvider(ctx, row, autoExclude);
    auto claims = claimsWhere(ctx, "SBRHL = ? AND PRVHL = ?", {sbr, prv});
    excludeClaims(ctx, claims);
    markRows(ctx, "SBRHL = ? AND PRVHL = ?", {sbr, prv});
    long n = static_cast<long>(claims.size());
    // One claim is what the user asked for; the message appears only when others went with it.
    if (!autoExclude && n > 1) tell(ctx, subscriberExcludedText(n), "More than one claim was excluded");
    return done();
}

ExclusionOutcome excludePatient(EngineContext& ctx, const RecordKeys& row, bool autoExclude) {
    const Id prv = row.PRVHL, sbr = row.SBRHL, pat = row.PATHL;
    // Rows with PATHL 0 do not count as another patient. If patient 7 is the only one open under
    // subscriber 4, the exclusion passes to subscriber 4, and from there to the provider if that
    // subscriber has no open sibling.
    if (!anyRow(ctx, std::string("SBRHL = ? AND PATHL <> ? AND PATHL > 0 AND ") + kNotExcluded, {sbr, pat}))
        return excludeSubscriber(ctx, row, autoExclude);
    auto claims = claimsWhere(ctx, "SBRHL = ? AND PATHL = ? AND PRVHL = ?", {sbr, pat, prv});
    excludeClaims(ctx, claims);
    markRows(ctx, "PATHL = ? AND SBRHL = ? AND PRVHL = ?", {pat, sbr, prv});
    long n = static_cast<long>(claims.size());
    if (!autoExclude && n > 1) tell(ctx, patientExcludedText(n), std::to_string(n) + " Claims Excluded");
    return done();
}

ExclusionOutcome excludeLoop(EngineContext& ctx, const RecordKeys& row) {
    const bool autoExclude = autoExcludeOn(ctx);
    const std::string refusalTitle = autoExclude ? "Failure in auto-exclude" : "Failure in exclude";
    // The tests run upwards, so each needs only its upper bound: 900 to 2399 is the provider, 2400
    // to 4599 the subscriber, 4600 to 5499 the patient, and from 5500 the footer. Header and
    // footer refusals are shown even with AutoExclude on; only the title differs.
    if (row.SEGINDEX < 900) {
        tell(ctx, headerRefusalText(), refusalTitle);
        return refuse();
    }
    if (row.SEGINDEX < 2400) return excludeProvider(ctx, row, autoExclude);
    if (row.SEGINDEX < 4600) return excludeSubscriber(ctx, row, autoExclude);
    if (row.SEGINDEX < 5500) return excludePatient(ctx, row, autoExclude);
    tell(ctx, footerRefusalText(), refusalTitle);
    return refuse();
}

// Works upwards from the claim. Its own rows have to be marked before the first test below, or the
// claim would be found as still open and no loop would ever count as empty.
ExclusionOutcome excludeClaim(EngineContext& ctx, const RecordKeys& row) {
    const Id claim = row.CLAIM, prv = row.PRVHL, sbr = row.SBRHL, pat = row.PATHL;
    appendErrorLogRow(ctx, LogRowKind::Exclusion, row.CLAIM);
    lowerClaimTotal(ctx);
    ctx.dataDB().exec("UPDATE HIST_TMP SET EXCLUDED = 1 WHERE UCN = ?", {claim});
    ctx.progress.setProcessing("Removing this Claim from your batch");
    markRows(ctx, "CLAIM = ?", {claim});

    const std::string open = std::string(" AND ") + kNotExcluded;
    // PATHL 0 is no patient loop: marking by it would take the rows stored with 0 under this
    // subscriber, while other patients there may still have open claims.
    if (!anyRow(ctx, "CLAIM > 0 AND PATHL = ? AND SBRHL = ? AND PRVHL = ?" + open, {pat, sbr, prv}) && pat != 0) {
        ctx.progress.setProcessing("Removing this Patient from your batch");
        markRows(ctx, "PATHL = ? AND SBRHL = ? AND PRVHL = ?", {pat, sbr, prv});
    }
    // Looks across all patients of the subscriber, so one open claim under another patient keeps
    // the subscriber's rows.
    if (!anyRow(ctx, "CLAIM > 0 AND SBRHL = ? AND PRVHL = ?" + open, {sbr, prv})) {
        ctx.progress.setProcessing("Removing this Subscriber from your batch");
        markRows(ctx, "SBRHL = ? AND PRVHL = ?", {sbr, prv});
    }
    // Without a provider loop there is nothing further to empty, and the test for the carrier's
    // last claim is not made either.
    if (prv == 0) return done();
    if (anyRow(ctx, "CLAIM > 0 AND PRVHL = ?" + open, {prv})) return done();
    ctx.progress.setProcessing("Removing this Provider from your batch");
    markRows(ctx, "PRVHL = ?", {prv});
    if (anyRow(ctx, "CLAIM > 0" + open, {})) return done();

    // The carrier's last claim.
    ctx.progress.setProcessing("No More Claims found in this batch!");
    tell(ctx, kLastClaimText, kLastClaimTitle);
    auto& list = ctx.outbox.list();
    list.remove(intake::outboxKey(ctx.carrierRow().batch));
    ctx.outbox.refresh();
    if (list.empty()) ctx.outbox.unload();
    emptyDescriptor(ctx);
    closeCarrierCursors(ctx);
    // With three carriers to check, index 3 ends the run and index 2 ends only this carrier.
    const bool last = ctx.carrierIndex >= ctx.shared.CarriersToCheck.count();
    return {ExclusionEnd::CarrierEmptied, last ? StepResult::EndRun : StepResult::EndCarrier};
}

}  // namespace

std::string headerRefusalText() {
    return "You chose to exclude a claim based upon an error found in the HEADER of the claim file. This information "
           "is usually pulled from the Quillmark, not from your practice management system. This information is also "
           "required in order to submit ANY claims, so the Quillmark will instead stop checking your claims for this "
           "carrier. Check your Quillmark settings by clicking on Settings|Carrier Setup Options to correct this.";
}

std::string footerRefusalText() {
    return "You chose to exclude a claim based upon an error found in the FOOTER of the claim file. This information "
           "is usually pulled from the Quillmark, not from your practice management system and is required in order "
           "to submit ANY claims, so the Quillmark will instead stop checking your claims for this carrier. Check "
           "your Quillmark settings by clicking on Settings|Carrier Setup Options to correct this.";
}

std::string lastProviderText() {
    return "You chose to exclude a claim based upon an error found in the Provider Section of the claim file. "
           "Further, this was the last provider in the file, thus Quillmark has to exclude ALL CLAIMS. For this "
           "reason, we are, instead of excluding claims, simply choosing to stop processing this file.";
}

// Shown for any count, unlike the subscriber and patient texts, which their callers show only from
// two claims up.
std::string providerExcludedText(long n) {
    return "Upon excluding this provider, we found there were " + std::to_string(n) +
           " claims associated with this provider which also needed to be excluded.";
}

std::string subscriberExcludedText(long n) {
    return "As per your request, Quillmark has excluded this subscriber(Insured person for this claim). Quillmark "
           "found " +
           std::to_string(n) + " claims associated with this subscriber, which also were excluded.";
}

std::string patientExcludedText(long n) {
    return "Upon excluding this patient, we found there were " + std::to_string(n) +
           " claims associated with this patient which also needed to be excluded.";
}

std::string error16110Text() {
    return "Error 16110 Excluding Claim. The claim edit you encountered referred to a record with no billing number "
           "associated with it. In addition, no billing number could be found that is pertinant to this record. "
           "This will usually occur if the missing or incorrect information is at the end of a file. This record "
           "will NOT be excluded.";
}

// The keys are copied because the steps write to the tables while they still need them. A null
// claim number ends as Done, not Refused, with nothing marked or logged.
ExclusionOutcome ExcludeForError(EngineContext& ctx) {
    const RecordKeys row = ctx.record();
    if (row.claimNull) {
        tell(ctx, error16110Text(), kError16110Title);
        return done();
    }
    if (row.CLAIM == 0) return excludeLoop(ctx, row);
    return excludeClaim(ctx, row);
}

}  // namespace qm::validation
