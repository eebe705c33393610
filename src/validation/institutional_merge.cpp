/*
 * Folds later service lines with the revenue code of the current one into it, in two passes over
 * the work table. The first pass adds up the charges and marks the rows of the matching lines as
 * excluded; the second renumbers the LX rows that remain. The cursor must stand on the line's SV2
 * row with its LX row directly before it, and it is put back there on a normal return. The total
 * goes into ctx.workingText and is not written to the row here.
 */
#include "validation/institutional_merge.h"

#include "common/vbformat.h"
#include "common/x12_codec.h"
#include "platform/numbered_error.h"
#include "validation/engine_internals.h"
#include "validation/value_text.h"

namespace qm::validation {
namespace {

constexpr long kLX = 16100;
constexpr long kSV2 = 16200;
constexpr long kLastLineSegment = 23999;

long segIndexOf(const db::Recordset& work) { return static_cast<long>(wholeNumber(work.get("SEGINDEX"))); }

void markExcluded(db::Recordset& work) {
    work.edit();
    work.set("EXCLUDED", true);
    work.update();
}

// The lower bound decides what ends a walk: with kLX the walk runs across lines, with kSV2 the
// next line's LX already counts as outside.
bool outsideLines(long seg, long low) { return seg < low || seg > kLastLineSegment; }

}  // namespace

bool isPlainNumber(std::string_view text) {
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return false;
    std::size_t e = text.find_last_not_of(' ');
    text = text.substr(b, e - b + 1);
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') i = 1;
    bool digit = false, point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    // A sign or point alone is no number. " -12.5 " passes, "1e3" does not.
    return digit;
}

void MergeInstitutionalLines(EngineContext& ctx) {
    auto& work = *ctx.internals().workRS;
    const auto& shared = ctx.shared;
    const db::Bookmark sv2 = work.bookmark();

    const std::string revenue = intake::GetFieldValue(shared, 1, 0, ctx.workingText, true);
    const std::string ownCharge = intake::GetFieldValue(shared, 3, 0, ctx.workingText, true);
    // A charge that is no plain number adds nothing to the total, here and for the later lines.
    double total = isPlainNumber(ownCharge) ? common::Val(ownCharge) : 0;
    bool merged = false;

    // The claim's later service lines; the scan never looks past the first
    // row outside them (the next claim or the trailer).
    work.moveNext();
    while (!work.eof() && !outsideLines(segIndexOf(work), kLX)) {
        if (segIndexOf(work) == kSV2) {
            const std::string raw = readWorkingText(work);
            if (intake::GetFieldValue(shared, 1, 0, raw, true) == revenue) {
                const std::string charge = intake::GetFieldValue(shared, 3, 0, raw, true);
                if (isPlainNumber(charge)) total += common::Val(charge);
                merged = true;
                // The cursor is on the matching SV2, so one step back reaches its LX. The loop
                // below then excludes the SV2 and what follows it up to the next LX.
                work.movePrevious();  // the line's LX
                markExcluded(work);
                work.moveNext();
                do {
                    markExcluded(work);
                    work.moveNext();
                } while (!work.eof() && !outsideLines(segIndexOf(work), kSV2));
                // The cursor already stands on a row not yet tested, so the move at the loop's end
                // must be skipped.
                continue;  // on the next line's LX, or past the lines
            }
        }
        work.moveNext();
    }
    work.setBookmark(sv2);
    if (!merged) return;

    ctx.workingText = intake::PutFieldValue(shared, 3, 0, ctx.workingText, common::Str(total));

    // Consecutive line numbers from the kept line on.
    work.movePrevious();
    // Numbering continues from the kept line's own LX number, which therefore has to be numeric.
    const std::string own = intake::GetFieldValue(shared, 1, 0, readWorkingText(work), true);
    if (!isPlainNumber(own)) throw NumberedError(13, "Type mismatch");
    long line = static_cast<long>(common::CLng(common::Val(own)));
    work.moveNext();
    while (!work.eof()) {
        if (segIndexOf(work) == kLX && !truthOf(work.get("EXCLUDED"))) {
            ++line;
            writeWorkText(work, intake::PutFieldValue(shared, 1, 0, readWorkingText(work), std::to_string(line)));
        }
        work.moveNext();
        if (work.eof() || outsideLines(segIndexOf(work), kLX)) break;
    }
    work.setBookmark(sv2);
}

}  // namespace qm::validation
