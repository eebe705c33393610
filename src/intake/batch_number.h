// Batch numbers for a new file: the number after the stored one (the
// registry value BATCHID) that no file still in use holds. Every run that
// numbers a batch takes its number here (the claim-file split, the AltaPoint
// generators, eligibility requests).
#pragma once

#include <cstdint>
#include <filesystem>

#include "intake/outbox_row.h"

namespace qm::reg {
class Store;
}

namespace qm::intake {

// The highest batch number; the one after it is 1.
inline constexpr int kLastBatchNumber = 9999;

// The batch number after `stored` (the registry value BATCHID): stored + 1,
// and 1 after 9999 (or for anything out of 1..9999).
std::int32_t NextBatchNumber(std::int64_t stored);

// True when `batch` is held: by an out-box row made during a run (its key
// "BATCH <n>", or "BATCH<n>" for an eligibility request), by a row listed
// from the saved out-box (no key, the number as its text), or by a kept copy
// of a finished file (ClaimFiles/<n>.txt in the data folder).
bool BatchNumberHeld(std::int32_t batch, const OutboxList& outbox, const std::filesystem::path& dataFolder);

// Takes the number for a new file: the first number after `stored` (wrapping
// from 9999 to 1), or after the number last given in the data folder when
// that is later, that is not held. The folder keeps the number given
// (.BatchNumber), and the whole choice is made under a lock every workstation
// of the folder shares, so two workstations never take one number. A
// NumberedError when every number is held, or when the lock is not had
// within a few seconds.
std::int32_t FreeBatchNumber(std::int64_t stored, const OutboxList& outbox, const std::filesystem::path& dataFolder);

// Stores `batch` as the registry value BATCHID. A NumberedError saying why
// when the store cannot be written (a full disk, a folder the user cannot
// write, no settings key).
void StoreBatchNumber(reg::Store& settings, std::int32_t batch);

// Opens the data folder's .BatchNumber to the folder's group when this
// user's earlier version made it for its owner only (at the start, so a
// second user of the folder is not refused).
void OpenBatchNumberToGroup(const std::filesystem::path& dataFolder);

}  // namespace qm::intake
