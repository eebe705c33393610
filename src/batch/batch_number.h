// Batch numbers for a new file: the number after the stored one (the
// registry value BATCHID) that no file still in use holds.
#pragma once

#include <cstdint>
#include <filesystem>

#include "intake/outbox_row.h"

namespace qm::batch {

// True when `batch` is held: by an out-box row made during a run (its key
// "BATCH <n>", or "BATCH<n>" for an eligibility request), by a row listed
// from the saved out-box (no key, the number as its text), or by a kept copy
// of a finished file (ClaimFiles/<n>.txt in the data folder).
bool BatchNumberHeld(std::int32_t batch, const intake::OutboxList& outbox, const std::filesystem::path& dataFolder);

// The first number after `stored` (wrapping from 9999 to 1) that is not
// held. NumberedError when every number is held.
std::int32_t FreeBatchNumber(std::int64_t stored, const intake::OutboxList& outbox,
                             const std::filesystem::path& dataFolder);

}  // namespace qm::batch
