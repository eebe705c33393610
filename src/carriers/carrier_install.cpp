/*
 * Fills the two lists of carriers, installed and available, and carries out the changes the user
 * made to them. Apply takes the setup lock, reads the CARRIER rows, removes the ones moved to the
 * available list and then installs those of the installed list that have no row. Each piece of
 * work runs as a step of one error guard, so a failure in one carrier is put to the user and need
 * not end the rest. For each carrier the files come before the row, so a row is written only once
 * its files are in place.
 */
#include "carriers/carrier_install.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "batch/claim_run_lock.h"
#include "carriers/carrier_install_files.h"
#include "carriers/carrier_install_master.h"
#include "carriers/carrier_setup.h"
#include "common/default_places.h"
#include "common/error_guard.h"
#include "common/tables/carrier_row.h"
#include "platform/ascii.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::carriers {
namespace {

namespace stdfs = std::filesystem;

constexpr int kProtocolZModem = 5;
constexpr int kEmulationVT100 = 4;
constexpr int kInvalidUseOfNull = 94;
constexpr int kPathNotFound = 76;
constexpr int kPathFileAccess = 75;

// The second comparison forces an exact match, so a row that differs only in letter case does not
// count as this carrier. Both placeholders take the same value.
bool hasExactRow(db::Database& db, const std::string& abbr) {
    auto rows = db.queryAll("SELECT CAR_ABBR FROM CARRIER WHERE CAR_ABBR = ? AND CAR_ABBR = ? COLLATE BINARY",
                            {abbr, abbr});
    return !rows.rows.empty();
}

// Adds one carrier of the master list; nothing when it has a CARRIER row or
// no master row.
void installOne(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                const stdfs::path& placesRoot, const std::string& abbr) {
    db::Database db(shared.DataFolder);
    if (hasExactRow(db, abbr)) return;
    const std::optional<MasterCarrier> master = FindMasterCarrier(db, abbr);
    if (!master) return;
    // Like the folder name test below, this stops the carrier before any folder or row exists, so
    // there is nothing to undo.
    if (!master->path) throw NumberedError(kInvalidUseOfNull, "Invalid use of Null");
    const std::string folderName = MasterFolderName(*master->path);
    // Either name would turn the carrier folder into the data folder itself or its parent, and
    // both the unpacking and its undo would then work there.
    if (folderName == "." || folderName == "..") throw NumberedError(kPathNotFound, "Path not found: " + folderName);
    std::string carPath = fs::EndingSlash(shared.DataFolder) + folderName;
    const std::string medPath = fs::EndingSlash(common::defaultPlace(common::DefaultPlace::DriveRoot, placesRoot));

    common::tables::CarrierRowEdit edit(db);
    // The values are gathered once so that the width check and the later writing go over the same
    // list; a text column added here gets both.
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"CAR_NAME", master->shortName}, {"CONTRACTOR", master->fullName}, {"CAR_ABBR", master->abbr},
        {"CAR_PATH", carPath},           {"MED_PATH", medPath},            {"FILE_IN", master->fileIn},
        {"FILE_IN_EX", master->fileInEx}, {"TEST_PROD", master->testProd}, {"BBSPHONE", master->bbsPhone},
        {"AUTOSEND", master->autoSend},  {"BBSIDISSID", master->bbsIdIsSid}};
    // Values are written whole: one that does not fit stops this carrier
    // before anything of it is made.
    for (const auto& [column, value] : texts) {
        const int width = edit.width(column);
        if (value.size() > static_cast<std::size_t>(width))
            throw NumberedError(db::errorNumberFor(db::ErrorKind::TooWide),
                                "The master list's " + std::string(column) + " of carrier " + abbr + " (" +
                                    master->shortName + ") has " + std::to_string(value.size()) +
                                    " characters; the carrier table holds " + std::to_string(width) +
                                    ". The carrier was not added.");
    }

    // The carrier is installed whole or not at all: what this attempt
    // unpacked is removed again when any part of it fails, so no row stands
    // for a carrier whose files are incomplete, and Apply can try again.
    // What an Apply killed while unpacking into this folder left goes first
    // (the setup lock is held: nothing else unpacks here now).
    if (fs::isFolder(carPath)) removeUnpackLeftovers(carPath);
    // Stands outside the try block so that the catch can reach it, and ahead of the folder's
    // creation and the unpacking that it may have to undo.
    const UnpackedFiles unpacked(carPath);
    try {
        if (!fs::isFolder(carPath)) {
            if (!fs::makeFolders(carPath)) throw NumberedError(kPathNotFound, "Path not found: " + carPath);
        }
        int errors = 0;
        {
            // The unpacking has its own guard, so its failures are first reported under its own
            // name. The throw further down then passes the outcome to the guard of Apply.
            common::ErrorGuard unpack(prompter, "unpackCarrierFiles");
            const bool ran =
                unpack.step(1, [&] { errors = unpackCarrierFiles(shared, store, prompter, placesRoot, carPath, abbr); });
            // When the step fails, `errors` was never assigned and is still 0. Counting at least
            // one keeps a carrier from getting a row after an unpacking that broke off.
            if (!ran) errors = std::max(errors, 1);
        }
        if (errors > 0)
            throw NumberedError(kPathFileAccess,
                                UnpackFailedText("carrier " + abbr + " (" + master->shortName + ")", carPath,
                                                 "choose Retry or Apply again; the carrier was not added"));

        for (const auto& [column, value] : texts) edit.putWhole(column, value);
        edit.putWhole("PROTOCOL", std::int64_t{kProtocolZModem});
        edit.putWhole("EMULATION", std::int64_t{kEmulationVT100});
        edit.putWhole("BLOCK", master->blockOrDefault());
        edit.putWhole("ELEMENT", master->elementOrDefault());
        edit.putWhole("SUBEL", master->subElementOrDefault());
        edit.putWhole("SEGMENT", master->segmentOrDefault());
        // The append comes last: until here the values are only set on the edit, and any failure
        // before it leaves the table without this carrier.
        edit.append();
    } catch (...) {
        // The files go first, then the same error travels on to the step in ApplyCarrierChanges,
        // where the user can choose to try again from a clean start.
        unpacked.removeNew();
        throw;
    }
}

}  // namespace

InstallLists LoadInstallLists(const stdfs::path& dataFolder) {
    InstallLists lists;
    db::Database db(dataFolder);
    std::vector<std::string> installedAbbrs;
    {
        auto rows = db.queryAll("SELECT * FROM CARRIER");
        for (std::size_t i = 0; i < rows.rows.size(); ++i) {
            const std::string abbr = db::valueText(rows.at(i, "CAR_ABBR"));
            // Noted before the mixed-file carrier is skipped, so that a master row with that
            // abbreviation is not offered as available either.
            installedAbbrs.push_back(abbr);
            if (abbr == kMixedFileCarrier) continue;
            InstallListRow row;
            row.name = db::valueText(rows.at(i, "CAR_NAME"));
            row.contractor = db::valueText(rows.at(i, "CONTRACTOR"));
            row.submitterId = db::valueText(rows.at(i, "SUB_ID"));
            row.abbr = abbr;
            lists.installed.push_back(std::move(row));
        }
    }
    // The master carriers no CARRIER row joins (the join compares case-blind).
    for (MasterCarrier& m : ReadMasterCarriers(db)) {
        if (m.abbr.empty()) continue;
        // Letter case is ignored here, whereas Apply compares exactly. With "AB" installed, a
        // master row "ab" is not offered.
        const bool joined = std::any_of(installedAbbrs.begin(), installedAbbrs.end(),
                                        [&](const std::string& a) { return ascii::equalsCaseBlind(a, m.abbr); });
        if (joined) continue;
        InstallListRow row;
        row.name = std::move(m.shortName);
        row.contractor = std::move(m.fullName);
        row.states = std::move(m.availFor);
        row.phone = std::move(m.phone);
        row.bbsPhone = std::move(m.bbsPhone);
        // The abbreviation is moved out only after the join test above has used it; `m` is not
        // read again.
        row.abbr = std::move(m.abbr);
        lists.available.push_back(std::move(row));
    }
    return lists;
}

std::string RemoveWarning(const std::string& carrierName) {
    return "You have requested to remove " + carrierName +
           " from your list of available carriers. This means that all information for this carrier will be "
           "deleted, including submitter ID. Are you sure you want to remove this carrier?";
}

// Removals come before installations, so an abbreviation in both lists whose removal is confirmed
// loses its row and is then installed afresh from the master list. Aborted does not mean
// unchanged: carriers removed or installed before the stop stay that way.
ApplyOutcome ApplyCarrierChanges(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                                 const stdfs::path& placesRoot, const std::vector<std::string>& installed,
                                 const std::vector<std::string>& available) {
    // One setup of the data folder at a time: two Applies would unpack into
    // the same carrier folder, and one's undo would take the other's files.
    std::string holder;
    // The hold is a local of the whole function, so the lock covers the removals and every
    // installation until the return.
    const batch::ClaimRunHold hold = batch::TakePracticeLock(shared.DataFolder, std::string(kSetupLockName), &holder);
    if (!hold.held()) {
        // An empty holder means the lock could not be made at all; a name means someone else has
        // it. Only the second case is worth waiting for, so the texts differ.
        prompter.messageBox(holder.empty() ? "The data folder " + shared.DataFolder +
                                                 " cannot be locked to add or remove carriers (its lock file cannot "
                                                 "be made there); nothing was changed."
                                           : "The data folder " + shared.DataFolder + " is being set up by " + holder +
                                                 "; nothing was changed. Press Apply again once that has finished.",
                            "Add or Remove Carriers", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return ApplyOutcome::Aborted;
    }
    common::ErrorGuard guard(prompter, "cmdApply_Click");
    std::vector<std::pair<std::string, std::string>> rows;  // CAR_ABBR, CAR_NAME in table order
    guard.step(1, [&] {
        db::Database db(shared.DataFolder);
        auto all = db.queryAll("SELECT CAR_ABBR, CAR_NAME FROM CARRIER");
        // A retry runs this step again from the top; without the clear, rows read before the
        // failure would be listed twice.
        rows.clear();
        for (std::size_t i = 0; i < all.rows.size(); ++i)
            rows.emplace_back(db::valueText(all.at(i, "CAR_ABBR")), db::valueText(all.at(i, "CAR_NAME")));
    });
    if (guard.aborted()) return ApplyOutcome::Aborted;

    for (const auto& row : rows) {
        const std::string& abbr = row.first;
        const std::string& name = row.second;
        // Rows with a blank abbreviation are never removed, even if the list holds a blank entry.
        // The comparison is exact, as in the DELETE below.
        if (abbr.empty() || std::find(available.begin(), available.end(), abbr) == available.end()) continue;
        guard.step(2, [&] {
            if (prompter.messageBox(RemoveWarning(name), std::string(kRemoveWarningTitle), dlg::Buttons::YesNo,
                                    dlg::Icon::None, 1) != dlg::UserReply::Yes)
                return;
            // Opened only after the answer, so no connection is held while the question waits on
            // the screen. Only the CARRIER row is deleted here; the carrier's folder is not
            // touched.
            db::Database db(shared.DataFolder);
            db.exec("DELETE FROM CARRIER WHERE CAR_ABBR = ? AND CAR_ABBR = ? COLLATE BINARY", {abbr, abbr});
        });
        if (guard.aborted()) return ApplyOutcome::Aborted;
    }

    bool complete = true;
    for (const std::string& abbr : installed) {
        // A step that did not succeed marks the outcome and, unless the user aborted, the loop
        // goes on with the next carrier. Carriers that already have a row return at once from
        // installOne, so Apply can be repeated after an Incomplete outcome.
        if (!guard.step(3, [&] { installOne(shared, store, prompter, placesRoot, abbr); })) complete = false;
        if (guard.aborted()) return ApplyOutcome::Aborted;
    }
    return complete ? ApplyOutcome::Done : ApplyOutcome::Incomplete;
}

}  // namespace qm::carriers
