#include "validation/apply_correction.h"

#include <cmath>

#include "common/registry_routines.h"
#include "common/vbformat.h"
#include "common/x12_codec.h"
#include "platform/numbered_error.h"
#include "validation/engine_internals.h"
#include "validation/stop_and_save.h"
#include "validation/value_text.h"

namespace qm::validation {
namespace {

constexpr std::size_t kRawWidth = 250;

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
// leaves the cursor on it; the current row counts on a forward search.
bool findTarget(db::Recordset& work, long target, long claim, bool forward) {
    if (!forward) {
        work.movePrevious();
    }
    while (!work.eof() && !work.bof()) {
        if (wholeNumber(work.get("SEGINDEX")) == target && wholeNumber(work.get("CLAIM")) == claim) return true;
        if (forward)
            work.moveNext();
        else
            work.movePrevious();
    }
    return false;
}

}  // namespace

std::string errorFixingRecordText(const std::string& targetSegIndex, const std::string& value) {
    return "Error fixing record:" + targetSegIndex +
           " The expected record could not be found in the table, thus the value " + value +
           " could not be properly placed.";
}

StepResult ApplyCorrection(EngineContext& ctx) {
    auto& d = ctx.shared.ErrorDescriptor;
    if (d[19] != "TWO") {
        ctx.row.valueUnderTest = ctx.shared.ErrorDecision;
    } else {
        ctx.row.targetSEGINDEX = d[14];
        ctx.row.targetElement = wholeSlot(d[16]);
        ctx.row.targetSubElement = wholeSlot(d[18]);
        ctx.row.pendingSecondValue = ctx.shared.ErrorDecision;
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
    if (row.targetSEGINDEX.empty()) {
        if (row.valueUnderTest != row.valueAsRead)
            ctx.workingText = intake::PutFieldValue(ctx.shared, static_cast<int>(ctx.rule.ELEMENT),
                                                    static_cast<int>(ctx.rule.SUBELEMENT), ctx.workingText,
                                                    row.valueUnderTest, ruleWidth(ctx), ctx.isaFlag);
        // Put once: a second put step of the same row finds nothing new.
        row.valueAsRead = row.valueUnderTest;
        return;
    }

    auto& work = ctx.internals().workRS;
    const long target = static_cast<long>(common::Val(row.targetSEGINDEX));
    const RecordKeys current = ctx.record();
    bool placed = false;
    if (work && !work->eof() && !work->bof()) {
        const db::Bookmark mark = work->bookmark();
        const bool forward = target > ctx.rule.SEGINDEX;
        if (findTarget(*work, target, current.CLAIM, forward)) {
            if (work->bookmark() == mark) {
                // The record being checked: its text is the working text.
                ctx.workingText = intake::PutFieldValue(ctx.shared, row.targetElement, row.targetSubElement,
                                                        ctx.workingText, row.pendingSecondValue, ruleWidth(ctx),
                                                        ctx.isaFlag);
            } else {
                // The whole segment, so that an element past the 250th
                // character is found and the text stays split at 250.
                std::string text = intake::PutFieldValue(ctx.shared, row.targetElement, row.targetSubElement,
                                                         readWorkingText(*work), row.pendingSecondValue,
                                                         ruleWidth(ctx), ctx.isaFlag);
                WorkRowsWrite write(ctx.internals().workRows, WorkRowsWrite::kAnyRow);
                work->edit();
                work->set("RAWDATA", text.substr(0, std::min(text.size(), kRawWidth)));
                work->set("RAWDATA2", text.size() > kRawWidth ? text.substr(kRawWidth) : std::string());
                work->update();
            }
            placed = true;
        }
        work->setBookmark(mark);
    }
    if (!placed)
        ctx.prompter.messageBox(errorFixingRecordText(row.targetSEGINDEX, row.pendingSecondValue), kEngineAppTitle,
                                dlg::Buttons::OKOnly, dlg::Icon::None);
    row.pendingSecondValue.clear();
    row.targetSEGINDEX.clear();
    row.targetElement = 0;
    row.targetSubElement = 0;
}

}  // namespace qm::validation
