#include "batch/interrupted_claim_files.h"

#include "common/routines.h"
#include "intake/finished_carriers.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::batch {

namespace stdfs = std::filesystem;

namespace {

std::vector<stdfs::path> foldersToLookIn(const stdfs::path& data) {
    return intake::WorkingCopyFolders(data);
}

}  // namespace

bool AnyFinishedCarrierLists(const stdfs::path& data) {
    for (const auto& folder : foldersToLookIn(data))
        if (!intake::ListedWorkingCopies(folder).empty())
            return true;
    return false;
}

InterruptedClaimFiles SettleInterruptedClaimFiles(const stdfs::path& data) {
    InterruptedClaimFiles out;
    std::vector<stdfs::path> copies;
    for (const auto& folder : foldersToLookIn(data)) {
        for (auto& copy : intake::ListedWorkingCopies(folder))
            copies.push_back(std::move(copy));
        for (const char* pattern : {"*.pef", "*.wrk"})
            for (const fs::Entry& e : fs::list(folder, pattern, fs::ListKind::Files))
                out.waitingCopies.push_back((folder / e.name).string());
    }
    if (copies.empty())
        return out;
    db::Database db(data);
    const bool runTable = db.tableExists("HIST_TMP");
    for (const auto& copy : copies) {
        const auto entries = intake::ReadFinishedCarriers(copy);
        const auto made = intake::MadeCarriers(copy);
        if (runTable) {
            for (const auto& entry : made) {
                if (intake::IsSavedEdits(entry))
                    continue;  // a carrier's saved edits, not a finished file
                const std::string name = entry.file.filename().string();
                const std::int64_t stamped = db.exec(
                    "UPDATE HIST_TMP SET ELEXFXD = ?, BATCH = ?, CAR_PATH = ? WHERE Upper(Trim(CAR_ABBR)) = "
                    "Upper(?) AND Trim(Coalesce(ELEXFXD, '')) = '' AND Coalesce(EXCLUDED, 0) = 0",
                    {name, entry.batch, common::EndingSlash(entry.file.parent_path().string()), entry.carrierAbbr});
                if (stamped > 0) {
                    out.stampedFiles.push_back(name);
                    out.changed = true;
                }
            }
        }
        if (!fs::exists(copy)) {
            intake::ForgetFinishedCarriers(copy);
            out.changed = true;
            continue;
        }
        if (made.size() == entries.size())
            continue;
        out.changed = true;
        // The entries whose finishing did not end go: their files may later
        // be made for another claim file.
        intake::ForgetFinishedCarriers(copy);
        for (const auto& entry : made)
            intake::AddFinishedCarrier(copy, entry);
    }
    return out;
}

}  // namespace qm::batch
