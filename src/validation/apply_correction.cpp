#include "validation/apply_correction.h"

#include <algorithm>
#include <cmath>

#include "common/registry_routines.h"
#include "common/vbformat.h"
#include "common/x12_codec.h"
#include "common/x12_text.h"
#include "platform/numbered_error.h"
#include "validation/engine_internals.h"
#include "validation/fills.h"
#include "validation/stop_and_save.h"
#include "validation/value_text.h"

namespace qm::validation {
namespace {

// A slot that must hold a whole number (an element or sub-element number).
int wholeSlot(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) throw NumberedError(13, "Type mismatch");
    std::size_t last = text.find_last_not_of(' ');
    std::string t = text.substr(first, last - first + 1);
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i >= t.size()) throw NumberedError(13, "Type mismatch");
    for (std::size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') throw NumberedError(13, "Type mismatch");
    double value = common::Val(t);
    if (std::fabs(value) > 32767) throw NumberedError(6, "Overflow");
    return static_cast<int>(value);
}

int ruleWidth(const EngineContext& ctx) {
    if (!ctx.rule.Size) return 0;
    double size = *ctx.rule.Size;
    return size > 0 ? static_cast<int>(std::llround(size)) : 0;
}

bool recheckValuesOn(EngineContext& ctx) {
    auto app = common::RegistryRoutines::at(ctx.settings, common::kApplicationSettings);
    auto value = app.GetRegistryValue("RecheckValues", std::int32_t{0});
    return common::Val(common::toText(value)) == 1;
}

// Finds the nearest row of the current claim with the target SEGINDEX and
// leaves the cursor on it. Both searches start at the current record, so a
// second element in the segment being checked is found in that segment.
bool findTarget(db::Recordset& work, long target, long claim, bool forward) {
    while (!work.eof() && !work.bof()) {
        if (wholeNumber(work.get("SEGINDEX")) == target && wholeNumber(work.get("CLAIM")) == claim) return true;
        if (forward)
            work.moveNext();
        else
            work.movePrevious();
    }
    return false;
}

// Puts one pending correction into the record that holds its element; false
// when the claim has no such record.
bool placePending(EngineContext& ctx, const RuleRowValues::PendingPut& put) {
    auto& work = ctx.internals().workRS;
    if (!work || work->eof() || work->bof()) return false;
    const long target = static_cast<long>(common::Val(put.targetSEGINDEX));
    const RecordKeys current = ctx.record();
    const db::Bookmark mark = work->bookmark();
    const bool forward = target > ctx.rule.SEGINDEX;
    bool placed = false;
    if (findTarget(*work, target, current.CLAIM, forward)) {
        if (work->bookmark() == mark) {
            // The record being checked: its text is the working text.
            ctx.workingText = intake::PutFieldValue(ctx.shared, put.targetElement, put.targetSubElement,
                                                    ctx.workingText, put.value, ruleWidth(ctx), ctx.isaFlag);
        } else {
            // The whole segment, so that an element past the 250th
            // character is found and the text stays split at 250.
            std::string text = intake::PutFieldValue(ctx.shared, put.targetElement, put.targetSubElement,
                                                     readWorkingText(*work), put.value, ruleWidth(ctx),
                                                     ctx.isaFlag);
            WorkRowsWrite write(ctx.internals().workRows, WorkRowsWrite::kAnyRow);
            writeWorkText(*work, text);
        }
        placed = true;
    }
    work->setBookmark(mark);
    return placed;
}

}  // namespace

std::string errorFixingRecordText(const std::string& targetSegIndex, const std::string& value) {
    return "Error fixing record:" + targetSegIndex +
           " The expected record could not be found in the table, thus the value " + value +
           " could not be properly placed.";
}

StepResult ApplyCorrection(EngineContext& ctx) {
    auto& d = ctx.shared.ErrorDescriptor;
    // The dialog hands typed text over as Windows-1252: it goes in as the
    // claim file writes its letters (a letter whose fold is a separator of
    // the run, the carrier's own included, stays a letter for the gate to
    // refuse by name).
    const std::string typed = common::windows1252ForFile(
        ctx.shared.ErrorDecision, common::textEncodingFromName(ctx.shared.ClaimFileEncoding), RunSeparators(ctx));
    if (d[19] != "TWO") {
        ctx.row.valueUnderTest = typed;
    } else {
        RuleRowValues::PendingPut put;
        put.targetSEGINDEX = d[14];
        put.targetElement = wholeSlot(d[16]);
        put.targetSubElement = wholeSlot(d[18]);
        put.value = typed;
        // Every element keeps its own correction until the row's checks end;
        // a later reply for the same element replaces the earlier one.
        auto& puts = ctx.row.pendingPuts;
        auto same = std::find_if(puts.begin(), puts.end(), [&](const RuleRowValues::PendingPut& p) {
            return p.targetSEGINDEX == put.targetSEGINDEX && p.targetElement == put.targetElement &&
                   p.targetSubElement == put.targetSubElement;
        });
        if (same != puts.end())
            same->value = put.value;
        else
            puts.push_back(std::move(put));
    }
    if (recheckValuesOn(ctx)) {
        // The next reply of this row must not be taken for entry two again.
        d[19].clear();
        return StepResult::RecheckValue;
    }
    emptyDescriptor(ctx);
    return StepResult::Continue;
}

void PutCorrectedValue(EngineContext& ctx) {
    auto& row = ctx.row;
    if (matrixAtEnd(ctx)) return;  // no rule row: nothing was read, nothing to put
    // The element's own value first, then every correction of a second
    // element: a reply for one never drops a reply for another.
    if (row.valueUnderTest != row.valueAsRead)
        ctx.workingText = intake::PutFieldValue(ctx.shared, static_cast<int>(ctx.rule.ELEMENT),
                                                static_cast<int>(ctx.rule.SUBELEMENT), ctx.workingText,
                                                row.valueUnderTest, ruleWidth(ctx), ctx.isaFlag);
    // Put once: a second put step of the same row finds nothing new.
    row.valueAsRead = row.valueUnderTest;

    const std::vector<RuleRowValues::PendingPut> puts = std::move(row.pendingPuts);
    row.pendingPuts.clear();
    for (const auto& put : puts)
        if (!placePending(ctx, put))
            ctx.prompter.messageBox(errorFixingRecordText(put.targetSEGINDEX, put.value), kEngineAppTitle,
                                    dlg::Buttons::OKOnly, dlg::Icon::None);
}

}  // namespace qm::validation
