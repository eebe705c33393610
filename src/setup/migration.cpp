/*
 * Checks the folder of an older installation, asks for confirmation, moves the files worth keeping
 * into the data folder and deletes the rest, sub-folders first. All checks run before the question
 * and the question before the first change, so a refusal or a No leaves the disk as it was. The
 * moves out of a folder come before the deletion of its files, which would otherwise take them
 * along. The helpers report failure by throwing inside the guard's steps, and once the guard says
 * aborted the run ends early.
 */
#include "setup/migration.h"

#include <cstdio>
#include <set>

#include "common/default_places.h"
#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "platform/fs/fs.h"

namespace qm::setup {
namespace {

namespace stdfs = std::filesystem;

void tell(dlg::Prompter& prompter, const std::string& text) {
    prompter.messageBox(text, "", dlg::Buttons::OKOnly, dlg::Icon::None);
}

// Resolves links and ".." so that two spellings of one folder compare equal; trailing parts that
// do not exist are just normalised. If resolving fails, the path is tidied by its text alone.
stdfs::path realPath(const stdfs::path& path) {
    std::error_code ec;
    stdfs::path result = stdfs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : result;
}


// The library call deletes an empty folder but not a full one, so leftover content ends in the
// exception instead of being wiped. A folder that is already gone counts as removed.
bool removeFolder(const stdfs::path& folder) {
    std::error_code ec;
    stdfs::remove(folder, ec);
    if (ec) throw std::runtime_error("The folder " + folder.string() + " cannot be removed: " + ec.message());
    return true;
}

// Removes the files of `folder` but those in `keep`. A link is removed
// itself, never what it points to, also when it points to a folder.
void deleteFiles(const stdfs::path& folder, const std::set<std::string>& keep = {}) {
    // Both kinds are listed so that a link to a folder is seen too; real sub-folders are passed
    // over.
    for (const fs::Entry& file : fs::list(folder, "*.*", fs::ListKind::Both)) {
        if (keep.count(file.name) || (file.isFolder && !file.isLink)) continue;
        std::string error;
        if (!fs::removeFile(file.path, &error)) throw std::runtime_error(error);
    }
}

}  // namespace

std::optional<common::DateTime> claimDateOf(const std::string& text) {
    int month = 0, day = 0, year = 0;
    char tail = 0;
    // "1/2/2024" has eight characters too, but its year stops at 20 and the tail takes the next 2,
    // which makes four conversions and a refusal.
    if (text.size() != 8 || std::sscanf(text.c_str(), "%2d/%2d/%2d%c", &month, &day, &year, &tail) != 3)
        return std::nullopt;
    // sscanf skips blanks and accepts signs, so " 1/ 2/24" gets this far and is turned down here.
    for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    return common::DateTime::fromParts(year < 30 ? 2000 + year : 1900 + year, month, day);
}

std::vector<ProtectedFolder> protectedFolders(const std::string& dataFolder, const stdfs::path& programFile) {
    std::vector<ProtectedFolder> list{{dataFolder, "the data folder", true}};
    if (!programFile.empty()) list.push_back({programFile.parent_path(), "the program's folder", true});
    // These two leave noInside off: every absolute path lies inside the root, so the flag would
    // refuse any old folder there is. A folder below the home folder may be retired.
    list.push_back({common::defaultPlacesRoot(), "your home folder", false});
    list.push_back({"/", "the root folder", false});
    return list;
}

MigrationEnd migrateOldInstallation(reg::Store& store, dlg::Prompter& prompter, const std::string& dataFolder,
                                    const MigrationChoices& c, const std::vector<ProtectedFolder>& guardList) {
    const std::string old = c.oldFolder;
    if (old.empty() || !fs::isFolder(old)) {
        tell(prompter, "Invalid entry for the location you indicated. The path does not exist. Please try again");
        return MigrationEnd::Refused;
    }
    if (!fs::exists(fs::EndingSlash(old) + "TLB3.exe")) {
        tell(prompter,
             "Invalid entry for the location you indicated. The path indicated does not appear to contain the older "
             "Quillmark or Tallowbright program. Please try again");
        return MigrationEnd::Refused;
    }
    std::optional<common::DateTime> since;
    if (c.move == ClaimMove::NewerThan) {
        since = claimDateOf(c.claimDate);
        if (!since) {
            tell(prompter, "Invalid date selected! Please Try again!");
            return MigrationEnd::Refused;
        }
    }
    const stdfs::path oldPath = realPath(old);
    for (const ProtectedFolder& p : guardList) {
        const stdfs::path protectedPath = realPath(p.folder);
        // With the data folder /q/data, the old folder /q is refused by the first test because it
        // holds the data, and /q/data/old by the second because noInside is set.
        if (fs::isWithin(protectedPath, oldPath) || (p.noInside && fs::isWithin(oldPath, protectedPath))) {
            tell(prompter, "The folder " + old + " cannot be removed by the Migration Wizard: it is, holds or lies "
                               "inside " + p.what + " (" + protectedPath.string() +
                               "). Please enter the folder of the older program.");
            return MigrationEnd::Refused;
        }
    }
    const dlg::UserReply sure = prompter.messageBox(
        "This migration will destroy the entire contents of the folder that the older program was loaded in, as well "
        "as the folder itself. If you have any files you have, for any reason, stored in these folders that you wish "
        "to save, cancel this wizard and remove those files manually. Are you ABSOLUTELY SURE you want to destroy "
        "the " + old + " folder and all of it's contents!",
        "Are you sure you want to destroy the " + old + " folder and all of it's contents!", dlg::Buttons::YesNo,
        dlg::Icon::None, 2);
    if (sure != dlg::UserReply::Yes) return MigrationEnd::Declined;

    common::ErrorGuard guard(prompter, "cmdMigrate_Click");
    const std::string data = fs::EndingSlash(dataFolder);
    // Links are not followed out of the old folder: what they point to is
    // neither moved nor deleted, only the links themselves go.
    for (const char* pattern : {"*.wri", "*.scr"})
        for (const fs::Entry& file : fs::list(old, pattern))
            if (!file.isLink) guard.step(5, [&] {
                std::string error;
                if (!fs::moveFile(file.path, data + file.name, false, &error)) throw std::runtime_error(error);
            });
    if (guard.aborted()) return MigrationEnd::Aborted;

    std::vector<std::string> keptFiles;
    bool oldFolderStays = false;
    for (const fs::Entry& sub : fs::list(old, "*.*", fs::ListKind::Folders)) {
        if (sub.isLink) continue;  // removed with the old folder's files
        std::set<std::string> kept;
        // With None no claim is moved, so the claims go with the other files in the deletion
        // below.
        if (c.move != ClaimMove::None)
            for (const fs::Entry& claim : fs::list(sub.path, "*.F*")) {
                if (claim.isLink) continue;
                if (since) {
                    const auto written = fs::lastWriteTime(claim.path);
                    // Whole days are compared: for 03/15/24 a claim written on that day moves,
                    // while one from 03/14/24 stays behind and is deleted below with the rest.
                    if (!written || common::DateTime::fromTimePoint(*written).days() < since->days()) continue;
                }
                const stdfs::path target = stdfs::path(data) / sub.name;
                fs::makeFolders(target);
                // An empty reason means the claim was moved. A claim that cannot move is noted,
                // not thrown, so the others still get their turn, and its name in `kept` shields
                // it from the deletion below.
                std::string reason;
                if (fs::exists(target / claim.name))
                    reason = "a file of the same name is in the data folder already";
                else if (std::string error; !fs::moveFile(claim.path, target / claim.name, false, &error))
                    reason = error;
                if (!reason.empty()) {
                    kept.insert(claim.name);
                    keptFiles.push_back((sub.path / claim.name).string() + " (" + reason + ")");
                }
            }
        guard.step(82, [&] { deleteFiles(sub.path, kept); });
        // A folder that still holds kept claims cannot be removed, and neither can the old folder
        // above it.
        if (kept.empty())
            guard.step(83, [&] { removeFolder(sub.path); });
        else
            oldFolderStays = true;
        if (guard.aborted()) return MigrationEnd::Aborted;
    }
    guard.step(9, [&] { deleteFiles(old); });
    if (!oldFolderStays) guard.step(10, [&] { removeFolder(old); });
    // After an abort the old program may still be partly there, so its uninstall entry in the
    // registry stays.
    if (guard.aborted()) return MigrationEnd::Aborted;

    common::RegistryRoutines uninstall(store);
    uninstall.setHKey(reg::kLocalMachine);
    uninstall.DeleteKey("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ST6UNST #1");

    if (!keptFiles.empty()) {
        std::string text = "These claim files could not be moved to the data folder, each for the reason given. "
                           "They were kept in the older folder:";
        for (const std::string& file : keptFiles) text += "\r\n" + file;
        prompter.messageBox(text, "Migration Wizard", dlg::Buttons::OKOnly, dlg::Icon::Information);
    }
    return MigrationEnd::Done;
}

}  // namespace qm::setup
