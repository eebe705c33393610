// What a claim run that did not end left of its claim files' working copies,
// settled before the run's claim table is (SettleLeftOverRunClaims) and
// before a new run starts.
//
// Each working copy's list of finished carriers (intake/finished_carriers.h)
// is read: a carrier listed with its finished file in place was finished,
// so the run table's claims of that carrier that are not stamped yet (the
// run ended between putting the file in place and stamping them) are
// stamped with the file's name, batch number and folder, as the finishing
// would have; the settling of the run table then takes them into the
// history and the file into the out-box. An entry whose file is not there
// counts for nothing and goes. A list whose working copy is gone goes
// after its stamps. A working copy that stays holds claims in no finished
// file: Last File takes it up again, passing over its listed carriers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qm::batch {

struct InterruptedClaimFiles {
    std::vector<std::string> stampedFiles;   // finished files whose claims were stamped here (names)
    std::vector<std::string> waitingCopies;  // claim files Last File takes up (*.pef of the folders), full paths
    bool changed = false;                    // the run table or a list was written
};

// The carrier folders (CARRIER's CAR_PATH) and the data folder's Mixed
// folder are looked in. Throws when the run table or a list cannot be
// written.
InterruptedClaimFiles SettleInterruptedClaimFiles(const std::filesystem::path& dataFolder);

// True when a working copy of those folders has a list of finished carriers.
bool AnyFinishedCarrierLists(const std::filesystem::path& dataFolder);

}  // namespace qm::batch
