/*
 * Looks for a batch number that neither an out-box row nor a text file in ClaimFiles is using.
 * FreeBatchNumber walks the numbers in the order NextBatchNumber gives them and puts each to
 * BatchNumberHeld. Nothing is reserved here: a number counts as held only once a row or a file
 * shows it.
 */
#include "batch/batch_number.h"

#include <string>

#include "common/error_guard.h"
#include "common/vbformat.h"
#include "errordialogs/trim_blanks.h"
#include "intake/split.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::batch {

bool BatchNumberHeld(std::int32_t batch, const intake::OutboxList& outbox, const std::filesystem::path& dataFolder) {
    const std::string digits = std::to_string(batch);
    // A claim-file run's key has a blank before the digits ("BATCH 7"), an
    // eligibility request's none ("BATCH7").
    const std::string key = intake::outboxKey(common::Str(batch));
    const std::string requestKey = intake::outboxKey(digits);
    for (const intake::OutboxRow& row : outbox.rows())
        if (row.key == key || row.key == requestKey || errordialogs::trimBlanks(row.text()) == digits)
            return true;  // saved rows carry no key: their number tells
    // A missing ClaimFiles folder holds no number. Batch 7 is held by 7.txt in whatever case the
    // name was written.
    if (const auto folder = fs::findCaseBlind(dataFolder, "ClaimFiles"))
        if (fs::findCaseBlind(*folder, digits + ".txt")) return true;
    return false;
}

std::int32_t FreeBatchNumber(std::int64_t stored, const intake::OutboxList& outbox,
                             const std::filesystem::path& dataFolder) {
    std::int32_t batch = intake::NextBatchNumber(stored);
    // The count bounds the search, so a full set of numbers ends in the error below instead of an
    // endless loop.
    for (int tries = 0; tries < intake::kLastBatchNumber; ++tries) {
        if (!BatchNumberHeld(batch, outbox, dataFolder)) return batch;
        batch = intake::NextBatchNumber(batch);
    }
    throw NumberedError(common::kGenericErrorNumber,
                        "Every batch number is held by a file in the out-box or in ClaimFiles.");
}

}  // namespace qm::batch
