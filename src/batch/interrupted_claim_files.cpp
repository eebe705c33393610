#include "batch/interrupted_claim_files.h"

#include "common/routines.h"
#include "intake/finished_carriers.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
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
        // A list that cannot be read stays as it is, for a later start.
        const auto entries = intake::ReadFinishedCarrierList(copy);
        if (!entries)
            continue;
        const auto made = intake::MadeCarriers(*entries);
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
        if (made.size() == entries->size())
            continue;
        out.changed = true;
        // The entries whose finishing did not end go: their files may later
        // be made for another claim file. The list is written anew whole, so
        // that a failure leaves the old one and the carriers finished stay
        // listed.
        dbf::flushWrittenTables();
        intake::KeepFinishedCarriers(copy, made);
    }
    return out;
}

}  // namespace qm::batch
