#include "intake/batch_number.h"

#include <string>

#include "common/error_guard.h"
#include "common/vbformat.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "platform/text/blanks.h"

namespace qm::intake {

std::int32_t NextBatchNumber(std::int64_t stored) {
    const std::int64_t next = stored + 1;
    return next < 1 || next > kLastBatchNumber ? 1 : static_cast<std::int32_t>(next);
}

bool BatchNumberHeld(std::int32_t batch, const OutboxList& outbox, const std::filesystem::path& dataFolder) {
    const std::string digits = std::to_string(batch);
    // A claim-file run's key has a blank before the digits ("BATCH 7"), an
    // eligibility request's none ("BATCH7").
    const std::string key = outboxKey(common::Str(batch));
    const std::string requestKey = outboxKey(digits);
    for (const OutboxRow& row : outbox.rows())
        if (row.key == key || row.key == requestKey || text::trimBlanks(row.text()) == digits)
            return true;  // saved rows carry no key: their number tells
    if (const auto folder = fs::findCaseBlind(dataFolder, "ClaimFiles"))
        if (fs::findCaseBlind(*folder, digits + ".txt")) return true;
    return false;
}

std::int32_t FreeBatchNumber(std::int64_t stored, const OutboxList& outbox, const std::filesystem::path& dataFolder) {
    std::int32_t batch = NextBatchNumber(stored);
    for (int tries = 0; tries < kLastBatchNumber; ++tries) {
        if (!BatchNumberHeld(batch, outbox, dataFolder)) return batch;
        batch = NextBatchNumber(batch);
    }
    throw NumberedError(common::kGenericErrorNumber,
                        "Every batch number is held by a file in the out-box or in ClaimFiles.");
}

}  // namespace qm::intake
