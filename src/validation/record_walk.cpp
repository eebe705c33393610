#include "validation/record_walk.h"

#include "common/guarded_step.h"
#include "common/x12_codec.h"
#include "validation/apply_correction.h"
#include "validation/engine_internals.h"
#include "validation/institutional_merge.h"
#include "validation/rule_matching.h"
#include "validation/segment_log.h"
#include "validation/stop_and_save.h"

namespace qm::validation {

using namespace std::string_view_literals;
namespace {

constexpr long kRenderingProvider = 20900;
constexpr long kServiceLine = 16200;

bool walkHandsOver(StepResult r) {
    return r == StepResult::ResumeWalk || r == StepResult::NextRecord || r == StepResult::EndCarrier ||
           r == StepResult::EndRun;
}

// The checks of the current matrix row, then the put step. A RestartRow
// (Cancel on "Save Edits Thus Far?") keeps what the row corrected so far and
// applies the row again.
StepResult applyMatrixRow(EngineContext& ctx) {
    auto& in = ctx.internals();
    for (;;) {
        ctx.beginRuleRow();
        StepResult r = in.applier(ctx);
        if (r == StepResult::RestartRow) {
            PutCorrectedValue(ctx);
            continue;
        }
        if (walkHandsOver(r)) return r;
        PutCorrectedValue(ctx);
        return StepResult::Continue;
    }
}

}  // namespace

StepResult checkRecord(EngineContext& ctx, common::ErrorGuard& guard) {
    auto& in = ctx.internals();
    StepResult result = StepResult::Continue;

    // The rule matrix is brought to the record's first rule row.
    const bool loopChanged = matrixAtEnd(ctx) || ctx.rule.Loop != in.currentLoop;
    common::runGuardedStep(guard, 400, [&] { result = AlignRecord(ctx, loopChanged); });
    if (guard.aborted()) return StepResult::EndRun;
    if (result != StepResult::Continue) return result;
    if (!in.workRS || in.workRS->eof()) return StepResult::NextRecord;
    const long segIndex = ctx.record().SEGINDEX;

    // The rendering provider's ID is remembered; an institutional service
    // line takes in the later lines of the same revenue code.
    if (!matrixAtEnd(ctx) && ctx.rule.SEGINDEX == kRenderingProvider)
        ctx.shared.RenderingProviderID = intake::GetFieldValue(ctx.shared, 9, 0, ctx.workingText, true);
    if (!matrixAtEnd(ctx) && ctx.rule.SEGINDEX == kServiceLine && ctx.shared.ClaimType == "UB92"sv && !ctx.neverBundle) {
        common::runGuardedStep(guard, 600, [&] {
            WorkRowsWrite write(in.workRows, WorkRowsWrite::kAnyRow);
            MergeInstitutionalLines(ctx);
        });
        if (guard.aborted()) return StepResult::EndRun;
    }

    // Every rule row of the segment is applied in turn.
    while (!matrixAtEnd(ctx) && ctx.rule.SEGINDEX == segIndex) {
        // The progress window's Stop (or a stop at a missing segment): the
        // carrier's unfinished claims wait in the claim file, like those of
        // a carrier stopped in the error dialog, and are not recorded.
        if (ctx.shared.CurrentClaimFile == "{STOP}"sv) {
            ExcludeUnfinishedClaims(ctx);
            return EndStoppedCarrier(ctx);
        }
        result = StepResult::Continue;
        common::runGuardedStep(guard, 700, [&] { result = applyMatrixRow(ctx); });
        if (guard.aborted()) return StepResult::EndRun;
        if (walkHandsOver(result)) return result;
        common::runGuardedStep(guard, 710, [&] {
            matrixNext(ctx);
            writeSegmentLogLine(ctx);
        });
        if (guard.aborted()) return StepResult::EndRun;
    }

    // The checked text goes back into the work row.
    common::runGuardedStep(guard, 800, [&] { writeBackCurrentText(ctx); });
    if (guard.aborted()) return StepResult::EndRun;
    return StepResult::Continue;
}

StepResult walkCarrier(EngineContext& ctx, common::ErrorGuard& guard) {
    auto& in = ctx.internals();
    for (;;) {
        if (!in.cursorsOpen || !in.workRS || !in.matrixRS) {
            // A cursor the set-up could not open (the user chose Ignore in
            // the error box): nothing to walk.
            return StepResult::Continue;
        }
        auto& work = *in.workRS;
        if (work.eof()) return StepResult::Continue;  // the whole table is walked

        bool excluded = true;
        common::runGuardedStep(guard, 200, [&] {
            excluded = ctx.record().excluded;  // an excluded row is passed over
            if (!excluded) ctx.workingText = readCurrentText(ctx);  // the text the checks work on
        });
        if (guard.aborted()) return StepResult::EndRun;

        if (!excluded) {
            StepResult r = checkRecord(ctx, guard);
            while (r == StepResult::ResumeWalk) r = checkRecord(ctx, guard);
            if (r == StepResult::EndCarrier || r == StepResult::EndRun) return r;
        }

        // On to the next row, and the progress bar with it.
        common::runGuardedStep(guard, 900, [&] {
            if (!work.eof()) work.moveNext();
            if (in.barValue < in.barMax) ctx.progress.setBarValue(++in.barValue);
        });
        if (guard.aborted()) return StepResult::EndRun;
    }
}

}  // namespace qm::validation
