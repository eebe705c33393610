/*
 * Carries a failed check from its code to the operator's answer and acts on it.
 * RaiseValidationError fills the shared error descriptor from the rule, the row and the work
 * table, shows the dialog, and hands over to DispatchErrorReply, which reads the answer from
 * ctx.shared.ErrorDecision. The returned StepResult tells the calling check how to go on.
 */
#include "validation/raise_error.h"

#include "validation/apply_correction.h"
#include "validation/engine_internals.h"
#include "validation/error_log_rows.h"
#include "validation/exclusion_cascade.h"
#include "validation/rule_matching.h"
#include "validation/stop_and_save.h"
#include "validation/value_text.h"

namespace qm::validation {
namespace {


// The rule matrix's `name` of the rule for an element; "" when the matrix has
// no row for it. The matrix cursor stays where it was.
std::string ruleNameOf(EngineContext& ctx, long segIndex, long element, long subElement) {
    const auto& matrix = ctx.internals().matrixRS;
    if (!matrix) return {};
    return matrix->nameOf(segIndex, element, subElement);
}

}  // namespace

std::string claimNumberOfRecord(EngineContext& ctx) {
    auto& work = ctx.internals().workRS;
    if (!work || work->eof() || work->bof()) return {};
    // A record with claim number 0 takes the number of the next record that has one, or "" when
    // none follows. The bookmark undoes the search, so the caller's cursor does not move.
    if (std::int64_t claim = wholeNumber(work->get("CLAIM")); claim != 0) return std::to_string(claim);
    const db::Bookmark mark = work->bookmark();
    std::string found;
    for (work->moveNext(); !work->eof(); work->moveNext()) {
        if (std::int64_t claim = wholeNumber(work->get("CLAIM")); claim != 0) {
            found = std::to_string(claim);
            break;
        }
    }
    work->setBookmark(mark);
    return found;
}

StepResult RaiseValidationError(EngineContext& ctx, std::string_view code) {
    auto& d = ctx.shared.ErrorDescriptor;
    d[1] = std::string(code);
    d[10] = ctx.rule.typeText();
    d[9] = claimNumberOfRecord(ctx);
    d[6] = ctx.rule.name;
    d[4] = ctx.row.valueUnderTest;

    const bool segKnown = !matrixAtEnd(ctx) && !dbf::isNull(ctx.matrixField("SEGINDEX"));
    const std::string seg = segKnown ? std::to_string(ctx.rule.SEGINDEX) : std::string();
    d[2] = segKnown && !ctx.rule.ELEMENT_ID.empty() ? seg + "-" + ctx.rule.ELEMENT_ID : std::string();
    // The code grows into a key: "D-" for SEGINDEX 16200 and ELEMENT_ID "3" becomes "D-16200-3",
    // while d[2] holds "16200-3". The first two characters still give the kind below.
    d[1] += seg + "-" + ctx.rule.ELEMENT_ID;

    const std::string kind = d[1].substr(0, 2);
    if (kind == "V-") {
        ctx.shared.ValidValueList = ctx.row.validValueRows;
        // The list gets one empty entry, so it is not left without a row.
        if (ctx.shared.ValidValueList.empty()) ctx.shared.ValidValueList.assign(1, std::string());
    } else if (kind == "C-") {
        d[5] = ctx.row.secondValue;
        if (const ConditionalRule* rule = ctx.row.condit.currentRow()) {
            d[14] = std::to_string(rule->SEGINDEX2);
            d[16] = std::to_string(rule->ELEMENT2);
            d[18] = std::to_string(rule->SUBEL2);
            d[7] = ruleNameOf(ctx, rule->SEGINDEX2, rule->ELEMENT2, rule->SUBEL2);
            // For a conditional error the key also takes both record fields of the rule, after the
            // kind has been read from it.
            d[1] += rule->REC_FLD1 + "-" + rule->REC_FLD2;
        }
    } else if (kind == "X-") {
        d[14] = "10000";
        d[5] = ctx.row.secondValue;
    }

    ErrorDialogRequest request{ctx};
    const DialogClose closed = (kind == "C-" || kind == "X-") ? ctx.dialogs.showFoundConditionalError(request)
                                                              : ctx.dialogs.showFoundError(request);
    // A dialog closed by its close box answers nothing: take it as Ignore
    // rather than acting on an earlier error's reply.
    if (closed == DialogClose::CloseBox) ctx.shared.ErrorDecision = "{Ignore}";
    ctx.prompter.processEvents();
    return DispatchErrorReply(ctx);
}

StepResult DispatchErrorReply(EngineContext& ctx) {
    // A second turn happens only when an exclusion is refused, which changes the answer to
    // "{Stop}".
    for (;;) {
        const std::string decision = ctx.shared.ErrorDecision;
        if (decision == "{Stop}") return StopCarrierCheck(ctx);
        if (decision == "{Ignore}") {
            // The log call receives the error only through ctx, so it has to come before the
            // descriptor is emptied.
            appendErrorLogRow(ctx, LogRowKind::Ignore);
            emptyDescriptor(ctx);
            return StepResult::Continue;
        }
        if (decision == "{Exclude}") {
            ExclusionOutcome outcome;
            {
                // The inner block ends this write scope before the outcome is acted on, so neither
                // the stop nor the resume runs inside it.
                WorkRowsWrite write(ctx.internals().workRows, WorkRowsWrite::kAnyRow);
                outcome = ExcludeForError(ctx);
            }
            if (outcome.end == ExclusionEnd::Refused) {
                ctx.shared.ErrorDecision = "{Stop}";
                continue;
            }
            // With the carrier emptied, the exclusion's own result is passed on and nothing is
            // resumed.
            if (outcome.end == ExclusionEnd::CarrierEmptied) return outcome.result;
            return ResumeAfterExclusion(ctx);
        }
        // Any answer other than the three above is taken as a correction.
        return ApplyCorrection(ctx);
    }
}

}  // namespace qm::validation
