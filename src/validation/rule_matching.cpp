/*
 * Moves the rule matrix and the work table against each other until both stand on the same
 * SEGINDEX, and asks the user when one side has nothing for the other. AlignRecord alternates
 * between a repositioning pass, which counts the claim and settles the loop, and a segment match,
 * which accepts the record, excludes it or passes over rules. Both read ctx.rule, so a search in
 * the matrix must be followed by loadRule before the rule is looked at. Cancel replies end the
 * carrier through StopForMissingSegment or EndStoppedCarrier, while ResumeAfterExclusion finds the
 * next place to check once claims have been taken out.
 */
#include "validation/rule_matching.h"

#include "common/logs.h"
#include "validation/engine_internals.h"
#include "validation/segment_log.h"
#include "validation/stop_and_save.h"

namespace qm::validation {

using namespace std::string_view_literals;
namespace {

// A view into the current rule's texts.
std::string_view usageOf(const EngineContext& ctx) { return DatedUsage(ctx, ctx.rule.reqText(), ctx.rule.typeText()); }

// Gives an empty text when the work table is not open or has no current row, so a message can
// still be put together then.
std::string recordRawData(const EngineContext& ctx) {
    const auto& work = ctx.internals().workRS;
    return work && !work->eof() && !work->bof() ? work->text("RAWDATA") : std::string();
}

// errorlog.txt: "Missing Record-Expected: <SEGINDEX> <ELEMENT_ID>-<name>".
void logMissingRecord(EngineContext& ctx) {
    // WriteErrorFile is handed no text of its own: the message goes in through LastRawRecord,
    // which is emptied afterwards so that it does not linger as if it were a record.
    ctx.shared.LastRawRecord = "Missing Record-Expected: " + std::to_string(ctx.rule.SEGINDEX) + " " +
                               ctx.rule.ELEMENT_ID + "-" + std::string(ctx.rule.name);
    common::WriteErrorFile(ctx.shared, ctx.prompter, "DBFCheckForErrors");
    ctx.shared.LastRawRecord.clear();
}

// The log entry is written before the box opens, so it is there whichever button is pressed.
dlg::UserReply askMissing(EngineContext& ctx, bool loop) {
    logMissingRecord(ctx);
    const std::string name(ctx.rule.name);
    std::string text = loop ? missingLoopText(ctx.rule.ELEMENT_ID, name) : missingSegmentText(ctx.rule.ELEMENT_ID, name);
    return ctx.prompter.messageBox(text, severeErrorTitle(ctx.rule.SEGINDEX, recordRawData(ctx)),
                                   dlg::Buttons::OKCancel, dlg::Icon::Critical);
}

}  // namespace

// The raw data follows the number directly: 200 and "NM1*85" give "Segment 200NM1*85", and empty
// raw data leaves the number last.
std::string severeErrorTitle(long matrixSegIndex, const std::string& rawData) {
    return "SEVERE ERROR!!! Segment " + std::to_string(matrixSegIndex) + rawData;
}

std::string missingLoopText(const std::string& elementId, const std::string& name) {
    return "MISSING LOOP: \"" + elementId + " " + name +
           "\" is a required loop for this destination payer and was not found in your file. This could be an "
           "indicator of a corrupt form file. Please attempt to regenerate the file in your billing program and try "
           "again. If you continue to get this error, contact your dealer for a new form. ";
}

std::string missingSegmentText(const std::string& elementId, const std::string& name) {
    return elementId + "-" + name +
           " was not found in your file. This could be an indicator of a corrupt form file. Please attempt to "
           "regenerate the file and try again. If you continue to get this error, contact your dealer for a new "
           "form. ";
}

std::string noMatchTitle(long recordSegIndex) { return "No match found for " + std::to_string(recordSegIndex); }

std::string noMatchText(const std::string& rawData) {
    return "There was a segment in your file for which we found no match for in the Matrix. This segment will be "
           "sent, but not checked. No match found for " +
           rawData;
}

// Only the claim counted last is remembered, and CLAIM 0 neither counts nor replaces it. Records
// with claims 5, 5, 0, 5, 6 therefore count two claims.
void countClaim(EngineContext& ctx) {
    auto& in = ctx.internals();
    const RecordKeys rec = ctx.record();
    if (rec.CLAIM == in.previousClaim || rec.CLAIM == 0) return;
    in.previousClaim = rec.CLAIM;
    ++in.carrierClaimCount;
    ++ctx.shared.ClaimsCheckedCount;
    if (auto* row = carrierOutboxRow(ctx)) {
        row->field(5) = std::to_string(in.carrierClaimCount);
        ctx.outbox.refresh();
    }
    showClaimCounter(ctx);
}

// Example: the record is at 300, and the matrix at 100 in an optional loop with rows 100 and 200,
// followed by 300 in the next loop. The repositioning pass steps over 100 and 200, the next turn
// takes over the loop of row 300, and the turn after that finds the segments equal and returns
// Continue.
StepResult AlignRecord(EngineContext& ctx, bool loopChanged) {
    auto& in = ctx.internals();
    bool realign = loopChanged;
    for (;;) {
        auto& work = *in.workRS;
        auto& matrix = *in.matrixRS;
        // Read afresh on each turn, because the branches below move either the work table or the
        // matrix before they continue.
        const long r = ctx.record().SEGINDEX;
        const bool atEnd = matrixAtEnd(ctx);
        const long m = ctx.rule.SEGINDEX;

        if (realign) {
            countClaim(ctx);
            if (!atEnd && m < r) {
                if (usageOf(ctx) == "R"sv) {
                    if (askMissing(ctx, true) == dlg::UserReply::Cancel) return StopForMissingSegment(ctx);
                    // OK: the matrix stays; the segment match reports the row.
                } else {
                    // An optional group: the rest of its loop is passed over.
                    in.currentLoop = ctx.rule.Loop;
                    // Ends at the record's own segment or at the first row of another loop,
                    // whichever comes first. Since realign stays true, the row reached is judged
                    // again as a possible missing loop.
                    do {
                        matrixNext(ctx);
                        if (matrixAtEnd(ctx) || ctx.rule.SEGINDEX == r) break;
                        writeSegmentLogLine(ctx);
                    } while (ctx.rule.Loop == in.currentLoop);
                    continue;
                }
            } else if (atEnd || m > r) {
                // The matrix is used up or already past the segment, so it is searched from its
                // index, which can also lead back to an earlier row.
                matrix.findFirst(r);
                loadRule(ctx);
                writeSegmentLogLine(ctx);
                if (matrixAtEnd(ctx) || ctx.rule.SEGINDEX != r) {
                    // No rule for the segment; the failed search left the
                    // matrix where it was.
                    auto reply = ctx.prompter.messageBox(noMatchText(recordRawData(ctx)), noMatchTitle(r),
                                                         dlg::Buttons::OKCancel, dlg::Icon::None);
                    if (reply == dlg::UserReply::Cancel) {
                        // Only this carrier's claims stay out of the history.
                        ExcludeUnfinishedClaims(ctx);
                        ctx.outbox.hide();
                        return EndStoppedCarrier(ctx);
                    }
                    // Sent as it stands; the next record is aligned instead.
                    work.moveNext();
                    // The table ran out, so there is no text to read; the walk sees the end itself
                    // and does not move again.
                    if (work.eof()) return StepResult::NextRecord;
                    // The walk read the text of the row just left, so it must be replaced before
                    // the checks work on the new row.
                    ctx.workingText = readCurrentText(ctx);
                    writeSegmentLogLine(ctx);
                    continue;
                }
            }
            // Reached with the matrix on the record's segment, or on a missing required loop the
            // user accepted with OK. Taking over the loop here and clearing realign sends the next
            // turn to the segment match.
            in.currentLoop = ctx.rule.Loop;
            realign = false;
            continue;
        }

        // The segment match.
        if (!atEnd && m == r) {
            if (usageOf(ctx) == "N"sv) {
                WorkRowsWrite write(in.workRows, work.absolutePosition());
                work.edit();
                work.set("EXCLUDED", true);
                work.update();
                // The segment's rules are passed over along with the record. The comparison uses
                // m, taken before the move, because ctx.rule changes with each step.
                do matrixNext(ctx);
                while (!matrixAtEnd(ctx) && ctx.rule.SEGINDEX == m);
                return StepResult::NextRecord;
            }
            ctx.isaFlag = (r == 10);
            return StepResult::Continue;
        }
        if (!atEnd) {
            // The file lacks the segment this rule describes. Only a required one is asked about;
            // after OK, or for any other usage, its rules are skipped.
            if (usageOf(ctx) == "R"sv && askMissing(ctx, false) == dlg::UserReply::Cancel)
                return StopForMissingSegment(ctx);
            // A segment has one row per element, so all rows with this number are skipped
            // together: from the first of 200, 200, 200, 300 the matrix goes to 300.
            const long s = m;
            do {
                matrixNext(ctx);
                writeSegmentLogLine(ctx);
            } while (!matrixAtEnd(ctx) && ctx.rule.SEGINDEX == s);
        }
        // The matrix may now be in another loop or at its end, so the repositioning pass must run
        // before segments are compared again.
        realign = true;
    }
}

StepResult StopForMissingSegment(EngineContext& ctx) {
    // The edits are saved while CurrentClaimFile still names the claim
    // file's working copy: when they take its name, the rest of the claim
    // file moves apart first, and the carriers after this one, stopped
    // below, keep their claims there.
    try {
        SavePartiallyEditedFile(ctx);
    } catch (...) {
        // A failed save must not cancel the stop: both markers are set before the exception goes
        // on, since checkRecord looks for "{STOP}" before applying each rule row.
        ctx.shared.CurrentClaimFile = "{STOP}";
        ctx.shared.ErrorDecision = "{Stop}";
        throw;
    }
    ctx.shared.CurrentClaimFile = "{STOP}";
    ctx.shared.ErrorDecision = "{Stop}";
    std::string payer;
    if (auto* row = carrierOutboxRow(ctx)) payer = row->field(1);
    // Only rows whose ELEXFXD is null or blank are excluded; those with a value there keep their
    // state.
    ctx.dataDB().exec(
        "UPDATE HIST_TMP SET EXCLUDED = 1 WHERE CARRIER = ? AND (ELEXFXD IS NULL OR Trim(ELEXFXD) = '')", {payer});
    return EndStoppedCarrier(ctx);
}

// Continue means the current record survived the exclusion and its checks can go on. ResumeWalk
// makes walkCarrier call checkRecord again without reading the row, so the working text and the
// rule must both be set here.
StepResult ResumeAfterExclusion(EngineContext& ctx) {
    auto& in = ctx.internals();
    auto& work = *in.workRS;
    if (!ctx.record().excluded) {
        ctx.progress.setProcessing(kCheckingRemaining);
        emptyDescriptor(ctx);
        return StepResult::Continue;
    }
    // Past the excluded rows. A blank EXCLUDED counts as not excluded: the
    // work tables are made with the column blank.
    while (!work.eof() && ctx.record().excluded) work.moveNext();
    // Past the end there is no current row to read, so the walk steps back onto the last one.
    if (work.eof()) work.moveLast();
    ctx.workingText = readCurrentText(ctx);
    const long r = ctx.record().SEGINDEX;
    // A failed search leaves the matrix where it was, and the walk resumes after the message;
    // AlignRecord then deals with the mismatch.
    if (!in.matrixRS->findFirst(r))
        ctx.prompter.messageBox(kNoMatchAfterSkip + std::to_string(r), kEngineAppTitle, dlg::Buttons::OKOnly,
                                dlg::Icon::None);
    loadRule(ctx);
    return StepResult::ResumeWalk;
}

}  // namespace qm::validation
