/*
 * Splits the raw table of a claim file into one work table per installed carrier and queues each
 * for checking. DBFParsebyCarrier takes the abbreviations found in the raw rows one by one: it
 * makes the carrier's table, moves it to the carrier's folder, then adds a row to
 * shared.CarriersToCheck and one to the out-box under the carrier's batch number. Claims that
 * cannot go this way are marked EXCLUDED in HIST_TMP. The count n ties this together: it is the
 * current carrier's row number and, at the end, decides whether there is anything to check.
 */
#include "intake/split.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/tables/run_tables.h"
#include "common/vbformat.h"
#include "intake/batch_number.h"
#include "intake/carrier_work_table.h"
#include "intake/finished_carriers.h"
#include "intake/routing.h"
#include "intake/working_copy.h"
#include "platform/ascii.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::intake {
namespace {

constexpr int kFileAccessError = 75;  // "Path/File access error"

// Numeric values become their CStr text and null an empty one, so callers need not know a column's
// type.
std::string textOf(const db::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return common::CStr(*i);
    if (const auto* d = std::get_if<double>(&v)) return common::CStr(*d);
    return {};
}

// Compares the folders themselves, so two spellings of one path, or a link to it, count as the
// same. A path that cannot be examined counts as different.
bool sameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

std::string folderMissingText(const std::string& name, const std::string& abbr, const std::string& folder,
                              const std::string& claimFile) {
    return "The folder of carrier " + name + " (" + abbr + "), '" + folder +
           "', does not exist, so its claims cannot be split from the claim file.\r\n"
           "These claims were not processed and stay in the claim file '" + claimFile +
           "'. Please correct the carrier's folder in the carrier setup and process the file again.";
}

const char* const kNoPayersText =
    "Error: We were unable to locate any electronic payers in this particular claims file. This will occur if "
    "you have not placed any receiver ID numbers (also known as Payer ID numbers), or have placed incorrect "
    "receiver ID numbers in your Lytec program under Lists\\Insurance Companies\\Identification\\Commercial ID. "
    "Please check this field and try to generate a batch again from your Lytec program.";

struct Format {
    RawFormat raw;
    std::string suffix;  // ANSI or NSF
    std::string x12;     // "Y" or "N"
};

// Any format text other than "ANSI", an empty one included, is handled as NSF.
Format formatOf(const common::SharedValues& shared) {
    if (shared.ClaimFileFormat == "ANSI") return {RawFormat::X12, "ANSI", "Y"};
    return {RawFormat::Nsf, "NSF", "N"};
}

// The claims of a carrier: the claim numbers (other than 0) on its raw rows.
// A file header or trailer of an NSF file carries the number of the claim
// before it, which may belong to another carrier; so only HIST_TMP rows of
// this carrier are touched. Every statement below handles all the carrier's
// claims at once.
std::string claimsOf(const Format& f) {
    return "SELECT CLAIM FROM " + std::string(RawTableOf(f.raw)) + " WHERE CARRIER = ? AND CLAIM <> 0";
}

// The abbreviation is bound twice: for the rows' own CAR_ABBR and for the claim numbers of
// claimsOf. Those come from the raw rows, so this must run while they still carry the
// abbreviation.
void excludeClaimsOf(db::Database& db, const Format& f, const std::string& abbr) {
    db.exec("UPDATE HIST_TMP SET EXCLUDED = 1 WHERE CAR_ABBR = ? AND UCN IN (" + claimsOf(f) + ")", {abbr, abbr});
}

}  // namespace

std::string NotInstalledCarrierText(std::string_view abbr, std::string_view pmsName) {
    const bool altaPoint = pmsName.substr(0, 4) == "Alta";
    const std::string reason =
        altaPoint
            ? "1) If you do not currently have the carrier installed that the Electronic Payer ID refers to. The "
              "Electronic Payer ID is placed in the field called 'Zararudoru Ririvo Payer ID' in your Alta-Point "
              "system under Lists\\Insurance Companies in the Practice ID tab. You should check to make sure this "
              "value is correct in the claims you printed."
            : "1) If you do not currently have the carrier installed that the reciever ID refers to. The receiver "
              "ID (also known as the Payer ID) is placed in the Commercial ID field in Lytec, and you should check "
              "to make sure this value is correct in the claims you printed.";
    return "No Carrier found in the carrier file for the abbreviation " + std::string(abbr) +
           ". This can occur for two possible reasons:\r\n" + reason + "\r\n" + "            or             \r\n" +
           "2) Your support files (specifically the RCVIDS.dbf file) may have been modified incorrectly or "
           "corrupted\r\n" + "These claims will be excluded! ";
}

void DBFParsebyCarrier(common::SharedValues& shared, dlg::Prompter& prompter, reg::Store& settings,
                       OutboxView& outbox) {
    // Cleared before anything can fail: each early return below then leaves it false, and only the
    // final check with n of 1 or more sets it.
    shared.ClaimsReadyToCheck = false;
    common::ErrorGuard guard(prompter, "DBFParsebyCarrier");
    const Format f = formatOf(shared);

    std::optional<db::Database> db;
    std::optional<RawTablePlan> plan;  // one reading of the raw table serves every carrier
    std::vector<std::string> abbrs;
    guard.step(10, [&] {
        db.emplace(shared.DataFolder);
        plan.emplace(RawTablePlan::forTable(*db, f.raw));
        if (plan->readable()) {
            abbrs = plan->carriers();
            return;
        }
        // Retry runs this step again, so names gathered by a failed attempt are dropped first.
        abbrs.clear();
        db::RowSet rows = db->queryAll("SELECT DISTINCT CARRIER FROM " + std::string(RawTableOf(f.raw)) +
                                           " WHERE CARRIER IS NOT NULL AND CARRIER <> ?",
                                       {std::string(kNoCarrierAbbr)});
        for (const auto& row : rows.rows) abbrs.push_back(textOf(row[0]));
    });
    if (guard.aborted() || !db) return;

    // The carriers of a working copy taken up again whose finished files a
    // run that did not end had made: their claims are in those files.
    std::vector<FinishedCarrier> made;
    if (!shared.CurrentClaimFile.empty() && shared.CurrentClaimFile != kStopText)
        made = MadeCarriers(shared.CurrentClaimFile);
    int passedOver = 0;

    int n = 0;
    bool folderMissing = false;
    for (const std::string& abbr : abbrs) {
        // Counted up front and taken back for a carrier that gets no check row, so the rows have
        // no gaps: with A, B and C where B is not installed, A takes row 1, B is 2 for a moment,
        // and C takes row 2.
        ++n;
        const bool finished = std::any_of(made.begin(), made.end(), [&](const FinishedCarrier& c) {
            return ascii::equalsCaseBlind(c.carrierAbbr, abbr);
        });
        if (finished) {
            // Excluded so that this run does not process a second time the claims that the
            // finished files already hold.
            guard.step(15, [&] { excludeClaimsOf(*db, f, abbr); });
            ++passedOver;
            --n;
            if (guard.aborted()) return;
            continue;
        }
        std::optional<db::RowSet> carrier;
        guard.step(20, [&] {
            carrier = db->queryAll(
                "SELECT CAR_NAME, CAR_ABBR, CAR_PATH, AUTOSEND, BBSPHONE, PROTOCOL, EMULATION FROM CARRIER"
                " WHERE CAR_ABBR = ?",
                {abbr});
        });
        if (guard.aborted()) return;
        // Only an abbreviation an installed carrier has, and that can name a
        // table, is used in a table or file name.
        const bool installed =
            carrier && !carrier->rows.empty() && IsUsableCarrierAbbr(textOf(carrier->at(0, "CAR_ABBR")));

        if (installed) {
            const std::string name = textOf(carrier->at(0, "CAR_NAME"));
            // The abbreviation as the CARRIER table stores it goes into table and file names, so
            // "AB" with an X12 file gives ABANSI. The text from the raw rows, abbr, stays the one
            // bound in statements on HIST_TMP and the raw table.
            const std::string carAbbr = textOf(carrier->at(0, "CAR_ABBR"));
            const std::string folder = common::EndingSlash(textOf(carrier->at(0, "CAR_PATH")));
            const std::string table = carAbbr + f.suffix;

            if (folder.empty() || !fs::isFolder(folder)) {
                prompter.messageBox(folderMissingText(name, carAbbr, folder, shared.CurrentClaimFile),
                                    std::string(kCarrierFolderMissingTitle), dlg::Buttons::OKOnly,
                                    dlg::Icon::Exclamation);
                // The claims leave this run, and folderMissing keeps the end of the routine from
                // deleting the working copy that still holds them.
                guard.step(25, [&] { excludeClaimsOf(*db, f, abbr); });
                folderMissing = true;
                --n;
                if (guard.aborted()) return;
                continue;
            }

            guard.step(30, [&] {
                if (db->tableExists(table)) db->dropTable(table);
            });
            guard.step(40, [&] {
                if (!plan) plan.emplace(*db, f.raw);
                // A work table of this run: made without a flush to the disk.
                const std::filesystem::path file = db->folder() / (table + ".dbf");
                dbf::keepNextTableAs(file, dbf::Keeping::Work);
                try {
                    MakeCarrierWorkTable(*db, *plan, abbr, table);
                } catch (...) {
                    // A failed make must not leave the work setting waiting for a later table at
                    // this path. The rethrow hands the error to the guard.
                    dbf::keepNextTableAs(file, dbf::Keeping::Durable);
                    throw;
                }
            });
            guard.step(50, [&] {
                const std::filesystem::path made = db->tablePath(table);
                // A work table of this run: the run makes it anew whenever it
                // starts over, so its changes need no flush to the disk.
                if (sameFolder(folder, shared.DataFolder)) {  // made in place
                    dbf::markWorkTable(made);
                    return;
                }
                for (const fs::Entry& old : fs::list(folder, made.filename().string())) {
                    std::string error;
                    if (!fs::removeFile(old.path, &error)) throw NumberedError(kFileAccessError, error);
                }
                std::string error;
                if (!fs::moveWorkFile(made, folder + made.filename().string(), &error))
                    throw NumberedError(kFileAccessError, error);
                dbf::markWorkTable(folder + made.filename().string());
            });
            guard.step(60, [&] {
                shared.CarriersToCheck.resize(n);
                common::CarrierCheckRow& row = shared.CarriersToCheck.row(n);
                row = common::CarrierCheckRow{};
                row.folder = folder;
                row.carrierName = name;
                row.carrierAbbr = carAbbr;
                row.x12 = f.x12;
            });
            guard.step(70, [&] {
                auto app = common::RegistryRoutines::at(settings, common::kApplicationSettings);
                // A number still held by an unsent file or a kept copy is
                // never given again; reaching the list loads the saved out-box.
                const std::int32_t batch =
                    FreeBatchNumber(app.getNumber("BATCHID", 0), outbox.list(), shared.DataFolder);
                // BATCHID is read again for each carrier, so the number is stored before the next
                // carrier asks for one.
                StoreBatchNumber(settings, batch);
                shared.BatchNumber = batch;
                shared.CarriersToCheck.row(n).batch = common::Str(batch);
            });
            guard.step(80, [&] {
                outbox.showIfHidden();
                OutboxRow row;
                row.key = outboxKey(common::Str(shared.BatchNumber));
                row.text() = common::CStr(shared.BatchNumber);
                if (!name.empty()) row.field(1) = name;
                row.field(3) = std::string(kStatusPreFormatting);
                const char* const carrierFields[] = {"AUTOSEND", "BBSPHONE", "PROTOCOL", "EMULATION"};
                // The columns fill fields 7 to 10 in this order: AUTOSEND 7, BBSPHONE 8, PROTOCOL
                // 9, EMULATION 10. An empty value leaves its field as the new row had it.
                for (int i = 0; i < 4; ++i) {
                    const std::string value = textOf(carrier->at(0, carrierFields[i]));
                    if (!value.empty()) row.field(7 + i) = value;
                }
                row.field(2) = carAbbr;
                // The row is moved into the list, so its key is copied first; the stored row is
                // then found by it for the change of status.
                const std::string key = row.key;
                outbox.list().add(std::move(row));
                outbox.refresh();
                if (OutboxRow* added = outbox.list().find(key))
                    added->field(3) = std::string(kStatusReadyToBeChecked);
                // Shown again: an NSF row keeps this status, nothing later repaints it.
                outbox.refresh();
            });
        } else {
            prompter.messageBox(NotInstalledCarrierText(abbr, shared.PMSName), std::string(kIncorrectCarrierTitle),
                                dlg::Buttons::OKOnly, dlg::Icon::None);
            // One ERRORS row per HIST_TMP row of each claim, claim by claim
            // (claim numbers rise through the file), then the exclusions.
            guard.step(90, [&] {
                // With no claim numbers there is nothing to report, and no ERRORS table is created
                // for it.
                if (db->queryAll(claimsOf(f) + " LIMIT 1", {abbr}).rows.empty()) return;  // no claims
                if (!db->tableExists("ERRORS")) common::tables::CreateErrorTable(db->folder());
                // The ? marks are filled in order: code, reason, action, then the abbreviation for
                // HIST_TMP and again for the claim numbers. Without coalesce a null name part
                // would make the whole PTNAME null; with it, a missing FNAME gives "SMITH, ".
                db->exec(
                    "INSERT INTO ERRORS (PTNAME, CHARTNO, DOS1, PROCMOD, CHARGE, PROVIDER, PROV_ID, R_CODE,"
                    " REASON, ACTION) SELECT coalesce(LNAME, '') || ', ' || coalesce(FNAME, ''), CHARTNO, DOS1,"
                    " PROCMOD, CHARGE, PROVIDER, PROV_ID, ?, ?, ? FROM HIST_TMP WHERE CAR_ABBR = ? AND UCN IN (" +
                        claimsOf(f) + ") ORDER BY UCN, rowid",
                    {std::string(kNotConfiguredCode), std::string(kNotConfiguredReason),
                     std::string(kNotConfiguredAction), abbr, abbr});
            });
            guard.step(95, [&] { excludeClaimsOf(*db, f, abbr); });
            guard.step(100, [&] {
                // Must follow steps 90 and 95, which find the claims by this abbreviation in the
                // raw rows. Afterwards the rows carry the abbreviation that the carrier query of
                // step 10 leaves out.
                db->exec("UPDATE " + std::string(RawTableOf(f.raw)) + " SET CARRIER = ? WHERE CARRIER = ?",
                         {std::string(kNoCarrierAbbr), abbr});
            });
            --n;
        }
        if (guard.aborted()) return;
    }

    // Final check.
    if (n >= 1) {
        shared.ClaimsReadyToCheck = true;
        return;
    }
    if (folderMissing) return;  // the working copy keeps the claims that could not be split
    if (passedOver > 0) {
        // Every carrier of the working copy was finished: it has nothing left.
        guard.step(105, [&] {
            // At least one carrier was passed over as finished, and MadeCarriers is asked only
            // when the name is neither empty nor the stop text, so the tests step 110 makes for
            // these are not needed here.
            const std::string& workingCopy = shared.CurrentClaimFile;
            std::string error;
            if (fs::exists(workingCopy) && !fs::removeFile(workingCopy, &error))
                throw NumberedError(kFileAccessError, error);
            // Comes last: if the removal throws, the record of finished carriers is not yet
            // dropped, and a later run on this copy can still pass over them.
            ForgetFinishedCarriers(workingCopy);
        });
        return;
    }
    // Reached when the raw rows named no carrier, or when none of those named is installed.
    prompter.messageBox(kNoPayersText, std::string(kNoPayersTitle), dlg::Buttons::OKOnly, dlg::Icon::None);
    guard.step(110, [&] {
        const std::string& workingCopy = shared.CurrentClaimFile;
        // Having no file to delete is no failure here: the name may be empty, the stop text, or
        // that of a copy already gone.
        if (workingCopy.empty() || workingCopy == kStopText || !fs::exists(workingCopy)) return;
        std::string error;
        if (!fs::removeFile(workingCopy, &error)) throw NumberedError(kFileAccessError, error);
    });
}

}  // namespace qm::intake
